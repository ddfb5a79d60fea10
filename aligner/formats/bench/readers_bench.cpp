// zv_bench_readers seq|aln FILE: reads FILE with main_read_seq or
// main_read_aln and prints "seconds peak_kb count" (peak resident size of
// the process and of its converter children, in kilobytes).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "formats/aln_readers.h"
#include "formats/seq_input.h"
#include "formats/seq_readers.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "records/sequence.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: zv_bench_readers seq|aln FILE\n");
    return 1;
  }
  int ac = 1;
  free_char(standard_initialisation(argv, &ac), -1);
  auto t0 = std::chrono::steady_clock::now();
  int count = 0;
  if (strcmp(argv[1], "seq") == 0) {
    Sequence *S = main_read_seq(argv[2]);
    count = S ? S->nseq : 0;
    free_sequence(S, -1);
  } else {
    Alignment *A = main_read_aln(argv[2], nullptr);
    count = A ? A->nseq : 0;
    if (A) free_sequence(free_aln(A), -1);
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  long peak = self.ru_maxrss > children.ru_maxrss ? self.ru_maxrss : children.ru_maxrss;
  printf("%.3f %ld %d\n", s, peak, count);
  return 0;
}
