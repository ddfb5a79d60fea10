// quorix team: the threads of one parallel region sharing loops and waiting
// for each other by sleeping, not spinning. One long region with a few waits
// costs far less on a busy machine than one region per loop, whose idle
// threads spin between regions.
//
// A `Team` lives for one call of Team::run and owns its lock and counters;
// nothing here hands out memory the caller must free.
#pragma once

#include <omp.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <future>
#include <mutex>
#include <system_error>

namespace quorix {

// How many threads, of `wanted`, can run at once now (the caller's counted,
// so at least 1): a limit on processes or on memory may refuse the others.
// The first time fewer than wanted can, says so on standard error.
int threads_that_start(int wanted);

// Says once that only `started` of `wanted` threads could start, and why.
void note_fewer_threads(int wanted, int started, int error);

// fn on a thread of its own, or, when no thread can start, on the caller's
// when the result is asked for (saying so once, as above).
template <class Fn>
auto start_task(Fn fn) {
  try {
    return std::async(std::launch::async, fn);
  } catch (const std::system_error &e) {
    note_fewer_threads(2, 1, e.code().value());
    return std::async(std::launch::deferred, fn);
  }
}

class Team {
 public:
  // Runs body(team) on up to `threads` threads (at least one) of one parallel
  // region, then rethrows the first exception a shared loop or a single part
  // raised. The body's code outside for_each and single must not throw, and
  // every member must make the same sequence of collective calls.
  template <class Body>
  static void run(int threads, Body body) {
    Team team;
    team.size_ = threads_that_start(threads < 1 ? 1 : threads);
#pragma omp parallel num_threads(team.size_)
    {
#pragma omp single
      team.size_ = omp_get_num_threads();
      body(team);
    }
    if (team.error_) std::rethrow_exception(team.error_);
  }

  int size() const { return size_; }
  // This member's index, 0 to size() - 1.
  static int me() { return omp_get_thread_num(); }

  // Collective: returns once every member has called it.
  void barrier();

  // Collective: fn(i) for every i in [0, n), the indexes shared out one at a
  // time to whichever member is free; returns when all are done. After a
  // failure the indexes not yet started are skipped.
  template <class Fn>
  void for_each(size_t n, Fn fn) {
    for (size_t i; !failed() && (i = next_.fetch_add(1, std::memory_order_relaxed)) < n;) {
      try {
        fn(i);
      } catch (...) {
        fail(std::current_exception());
      }
    }
    barrier();
  }

  // Collective: member 0 runs fn while the others wait.
  template <class Fn>
  void single(Fn fn) {
    if (me() == 0 && !failed()) {
      try {
        fn();
      } catch (...) {
        fail(std::current_exception());
      }
    }
    barrier();
  }

  // True once a shared loop or single part has thrown; the same for every
  // member after a barrier.
  bool failed() const { return failed_.load(std::memory_order_acquire); }

 private:
  Team() = default;
  void fail(std::exception_ptr e);

  int size_ = 1;
  std::mutex mu_;
  std::condition_variable cv_;
  int arrived_ = 0;
  uint64_t generation_ = 0;
  std::atomic<size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::exception_ptr error_;
};

}  // namespace quorix
