// quorix team.
#include "team.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace quorix {

// Measures how many threads can start, and lets a team's members wait for each other and record a
// failure. The count starts real threads and keeps them blocked until the last is counted. Barrier
// and failure share one mutex, and only the first exception is kept.
void note_fewer_threads(int wanted, int started, int error) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  std::fprintf(stderr, "quorix: only %d of %d threads could start (%s); going on with fewer threads\n", started, wanted,
               std::strerror(error));
}

namespace {
void *wait_for_release(void *arg) {
  std::mutex *release = static_cast<std::mutex *>(arg);
  release->lock();
  release->unlock();
  return nullptr;
}
}  // namespace

int threads_that_start(int wanted) {
  if (wanted <= 1) return 1;
  // Threads that wait until all are counted, as a team's do.
  std::mutex release;
  std::vector<pthread_t> started;
  int error = 0;
  // Held before the first thread starts: one that ended early would free its place under the limit
  // and make the count too high.
  release.lock();
  while (int(started.size()) < wanted - 1) {
    pthread_t t;
    error = pthread_create(&t, nullptr, wait_for_release, &release);
    if (error != 0) break;
    started.push_back(t);
  }
  release.unlock();
  for (pthread_t t : started) pthread_join(t, nullptr);
  const int n = int(started.size()) + 1;
  if (n < wanted) note_fewer_threads(wanted, n, error);
  return n;
}

void Team::barrier() {
  std::unique_lock<std::mutex> lock(mu_);
  if (++arrived_ == size_) {
    // The last one in resets the shared loop counter for the next loop.
    arrived_ = 0;
    next_.store(0, std::memory_order_relaxed);
    ++generation_;
    cv_.notify_all();
    return;
  }
  // arrived_ is back at 0 when waiters wake, so the generation tells them their round is over:
  // with three members the third raises 0 to 1 and the two holding 0 leave.
  const uint64_t mine = generation_;
  cv_.wait(lock, [&] { return generation_ != mine; });
}

void Team::fail(std::exception_ptr e) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!error_) error_ = e;
  failed_.store(true, std::memory_order_release);
}

}  // namespace quorix
