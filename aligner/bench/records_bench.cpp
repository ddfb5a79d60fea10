// Alignment records: declare/free cycles with the frees in LIFO and FIFO
// order over a window of live alignments, and copy_aln of a large alignment.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>

#include "records/alignment.h"
#include "base/memory.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Keeps window alignments live: each cycle adds one at the back, then frees either that same one
// (LIFO) or the oldest (FIFO), so the two orders differ only in the age of the record freed.
void cycles(const char *label, bool lifo, int n_cycles, int window) {
  std::deque<Alignment *> live;
  auto t0 = Clock::now();
  for (int i = 0; i < window; i++) live.push_back(declare_aln2(2, 10));
  for (int i = 0; i < n_cycles; i++) {
    live.push_back(declare_aln2(2, 10));
    if (lifo) {
      free_aln(live.back());
      live.pop_back();
    } else {
      free_aln(live.front());
      live.pop_front();
    }
  }
  // Frees the rest of the window, from the back in both orders. The clock covers this and the
  // filling, while the printed time per cycle divides by n_cycles only.
  while (!live.empty()) {
    free_aln(live.back());
    live.pop_back();
  }
  double t = seconds_since(t0);
  printf("%-52s %8.3f s  %6.2f us/cycle\n", label, t, t / n_cycles * 1e6);
  print_mem_usage(stdout, "declare/free");
}

void copy_large(int rows, int cols) {
  Alignment *A = declare_aln2(rows, cols);
  for (int i = 0; i < rows; i++) {
    // Rows get the letters A to T in turn (i % 20), so row 20 starts again at A.
    memset(A->seq_al[i], 'A' + i % 20, (size_t)cols);
    snprintf(A->name[i], 101, "seq%d", i);
  }
  // Set by hand, as the rows were filled directly.
  A->nseq = rows;
  A->len_aln = cols;
  auto t0 = Clock::now();
  Alignment *B = copy_aln(A, nullptr);
  double t = seconds_since(t0);
  printf("copy_aln %d rows x %d columns                        %8.3f s\n", rows, cols, t);
  print_mem_usage(stdout, "copy_aln");
  free_aln(B);
  free_aln(A);
}

}  // namespace

int main() {
  copy_large(10000, 1000);
  cycles("100000 declare/free cycles, LIFO, 10000 live", true, 100000, 10000);
  cycles("100000 declare/free cycles, FIFO, 10000 live", false, 100000, 10000);
  return 0;
}
