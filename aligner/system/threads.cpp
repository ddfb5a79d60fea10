// Work shared among the threads of this process.
#include "system/threads.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "base/timing.h"

void run_threads(int workers, size_t n, const std::function<void(size_t item, int worker)> &work,
                 const std::function<void(size_t done)> &progress) {
  workers = (int)std::max<size_t>(1, std::min<size_t>((size_t)std::max(workers, 1), n));
  std::atomic<size_t> next{0}, done{0};
  auto run = [&](int worker) {
    for (size_t item; (item = next.fetch_add(1)) < n;) {
      work(item, worker);
      const size_t finished = done.fetch_add(1) + 1;
      if (worker == 0 && progress) progress(finished);
    }
  };
  std::vector<std::thread> team;
  for (int w = 1; w < workers; w++) team.emplace_back(run, w);
  run(0);
  for (std::thread &t : team) t.join();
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
