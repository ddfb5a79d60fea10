// quorix team.
#include "team.h"

namespace quorix {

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
  const uint64_t mine = generation_;
  cv_.wait(lock, [&] { return generation_ != mine; });
}

void Team::fail(std::exception_ptr e) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!error_) error_ = e;
  failed_.store(true, std::memory_order_release);
}

}  // namespace quorix
