// Work shared among the threads of this process.
#include "system/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/settings_guard.h"
#include "base/timing.h"

namespace {

// One call's items: the next one to hand out, the number finished, and the
// pool threads seated in it (seated and running are read under the pool's
// lock).
struct Section {
  size_t n;
  const std::function<void(size_t item, int worker)> &work;
  const std::function<void(size_t done)> &progress;
  std::atomic<size_t> next{0}, done{0};
  int seats = 0, seated = 0, running = 0;
  Section(size_t n_, const std::function<void(size_t, int)> &w, const std::function<void(size_t)> &p)
      : n(n_), work(w), progress(p) {}
};

// Above zero while this thread runs items: a call made from inside an item
// runs its own items in that thread.
thread_local int in_items = 0;

void run_items(Section &s, int worker) {
  struct Depth {
    Depth() {
      in_items++;
      settings_guard_enter_items();
    }
    ~Depth() {
      settings_guard_leave_items();
      in_items--;
    }
  } depth;
  for (size_t item; (item = s.next.fetch_add(1)) < s.n;) {
    s.work(item, worker);
    const size_t finished = s.done.fetch_add(1) + 1;
    if (worker == 0 && s.progress) s.progress(finished);
  }
}

// A thread that the system refuses to start (a limit on processes or on
// address space) leaves its items to the threads that did start, the
// calling one at least: said once per process.
std::atomic<bool> refusal_told{false};

void tell_threads_refused(int started, int asked, const std::system_error &e) {
  if (refusal_told.exchange(true)) return;
  add_warning(stderr,
              "only %d of %d threads could be started (%s; a limit on processes, ulimit -u, or on address space, "
              "ulimit -v): the work goes on with %d",
              started + 1, asked + 1, strerror(e.code().value()), started + 1);
}

// The threads of the old way, started and joined for one call (used where
// the pool is busy with another caller's items or belongs to a parent
// process).
void run_with_own_threads(Section &s, int workers) {
  std::vector<std::thread> team;
  try {
    for (int w = 1; w < workers; w++)
      team.emplace_back(
          [&s](int worker) {
            sigset_t before;
            hold_ending_signals(&before);
            run_items(s, worker);
          },
          w);
  } catch (const std::system_error &e) {
    tell_threads_refused((int)team.size(), workers - 1, e);
  }
  run_items(s, 0);
  for (std::thread &t : team) t.join();
}

// Threads started once, as many as the largest call asked for, asleep
// between calls; one call at a time seats some of them. The pool belongs to
// the process that started it: a forked child has none of its threads.
struct Pool {
  const pid_t owner = getpid();
  std::mutex lock;
  std::condition_variable wake, left;
  std::vector<std::thread> threads;
  Section *section = nullptr;
  unsigned long generation = 0;
  size_t started = 0;
  bool stopping = false;

  void serve() {
    sigset_t before;
    hold_ending_signals(&before);
    unsigned long seen = 0;
    std::unique_lock<std::mutex> hold(lock);
    started++;
    left.notify_all();
    for (;;) {
      wake.wait(hold, [&] { return stopping || (section && generation != seen); });
      if (stopping) return;
      seen = generation;
      Section &s = *section;
      if (s.seated >= s.seats) continue;
      const int worker = ++s.seated;
      s.running++;
      // each seated thread wakes the next one, so that the calling thread
      // wakes a single one and starts on its items
      if (s.seated < s.seats) wake.notify_one();
      hold.unlock();
      run_items(s, worker);
      hold.lock();
      if (--s.running == 0) left.notify_all();
    }
  }

  // Runs s on the calling thread and workers - 1 pool threads; false, with
  // nothing run, when another caller holds the pool.
  bool run(Section &s, int workers) {
    {
      std::unique_lock<std::mutex> hold(lock);
      if (section || stopping) return false;
      // new threads are waited for until they run here: a fork made later
      // then never copies a thread half started (holding allocator locks)
      if ((int)threads.size() < workers - 1) {
        try {
          while ((int)threads.size() < workers - 1) threads.emplace_back(&Pool::serve, this);
        } catch (const std::system_error &e) {
          tell_threads_refused((int)threads.size(), workers - 1, e);
        }
        left.wait(hold, [&] { return started == threads.size(); });
      }
      s.seats = std::min(workers - 1, (int)threads.size());
      section = &s;
      generation++;
    }
    wake.notify_one();
    // the section is closed only once every seated thread has left it, even
    // when an item of the calling thread throws
    struct Close {
      Pool &pool;
      Section &s;
      ~Close() {
        std::unique_lock<std::mutex> hold(pool.lock);
        pool.left.wait(hold, [&] { return s.running == 0; });
        pool.section = nullptr;
      }
    } close{*this, s};
    run_items(s, 0);
    return true;
  }

  // Ends and joins the threads when no call runs, so that a fork made next
  // copies none of them; the next call starts them again.
  void retire() {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (section || stopping || threads.empty()) return;
      stopping = true;
    }
    wake.notify_all();
    for (std::thread &t : threads) t.join();
    std::lock_guard<std::mutex> hold(lock);
    threads.clear();
    started = 0;
    stopping = false;
  }

  // Stops and joins the threads.
  void stop() {
    {
      std::lock_guard<std::mutex> hold(lock);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread &t : threads) t.join();
  }
};

// The process's pool, started on first use. At process end its threads are
// stopped and joined, unless the exit comes from inside items or while a
// call runs (they then end with the process), or in a forked child, which
// has none of them and leaves the copy alone.
struct Pool_holder {
  Pool *pool = new Pool;
  ~Pool_holder() {
    if (pool->owner != getpid() || in_items > 0) return;
    {
      std::lock_guard<std::mutex> hold(pool->lock);
      if (pool->section) return;
    }
    pool->stop();
    delete pool;
    pool = nullptr;
  }
};

Pool *process_pool();

// Before a fork of the pool's process (not from inside items): a child then
// holds no copy of a thread that does not run in it (the sanitizers' leak
// check in such a child reports each one).
void retire_before_fork() {
  if (in_items > 0) return;
  if (Pool *pool = process_pool()) pool->retire();
}

// The process's pool (null in a forked child of the process that started it).
Pool *process_pool() {
  static Pool_holder holder;
  static const bool watched = pthread_atfork(retire_before_fork, nullptr, nullptr) == 0;
  (void)watched;
  return holder.pool && holder.pool->owner == getpid() ? holder.pool : nullptr;
}

}  // namespace

void run_threads(int workers, size_t n, const std::function<void(size_t item, int worker)> &work,
                 const std::function<void(size_t done)> &progress) {
  workers = (int)std::max<size_t>(1, std::min<size_t>((size_t)std::max(workers, 1), n));
  Section s(n, work, progress);
  if (workers == 1 || in_items > 0) {
    run_items(s, 0);
    return;
  }
  // no setting changes while the workers run (checked in debug builds)
  struct Busy {
    Busy() { settings_guard_workers_started(); }
    ~Busy() { settings_guard_workers_ended(); }
  } busy;
  Pool *pool = process_pool();
  if (!pool || !pool->run(s, workers)) run_with_own_threads(s, workers);
}

void run_threads_reporting(int workers, size_t n, const std::function<void(size_t item, int worker)> &work,
                           FILE *stream, const char *label) {
  if (!stream || n == 0) {
    run_threads(workers, n, work);
    return;
  }
  size_t shown = 0;
  output_completion(stream, 0, (int)n, 1, label);
  auto show = [&](size_t done) {
    for (; shown + 1 < done; shown++) output_completion(stream, (int)shown + 1, (int)n, 1, label);
  };
  run_threads(workers, n, work, show);
  show(n);
}
