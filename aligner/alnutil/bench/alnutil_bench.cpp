// Benchmark of the name-keyed passes of the alignment utilities over 50,000
// rows: reconciliation of an alignment with its sequences (fix_aln_seq),
// unique names, reordering and name look-ups. Prints milliseconds per pass
// and the peak accounted memory.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/reconcile.h"
#include "alnutil/seq_names.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

Sequence *make_set(int n, int len) {
  Sequence *S = declare_sequence(len, len, n);
  const char *aa = "ACDEFGHIKLMNPQRSTVWY";
  unsigned x = 12345;
  for (int i = 0; i < n; i++) {
    snprintf(S->name[i], 101, "sp|P%06d|PROT_%d", i, i);
    for (int k = 0; k < len; k++) {
      x = x * 1103515245u + 12345u;
      S->seq[i][k] = aa[(x >> 16) % 20];
    }
    S->len[i] = len;
  }
  return S;
}

}  // namespace

int main(int argc, char **argv) {
  int n = argc > 1 ? atoi(argv[1]) : 50000;
  int len = 60;
  Sequence *S = make_set(n, len);
  Alignment *A = seq2aln(S, nullptr, 1);
  // Rows in reverse order, lower case, a few shortened by one residue.
  char **names = declare_char(n, 101);
  for (int i = 0; i < n; i++) strcpy(names[i], S->name[n - 1 - i]);
  reorder_aln(A, names, n);
  for (int i = 0; i < n; i++) {
    for (char *p = A->seq_al[i]; *p; p++) *p = (char)(*p | 32);
    if (i % 1000 == 0) A->seq_al[i][0] = '-';
  }

  auto t0 = std::chrono::steady_clock::now();
  fix_aln_seq(A, S);
  printf("fix_aln_seq          rows=%d  %9.1f ms\n", n, ms_since(t0));

  t0 = std::chrono::steady_clock::now();
  reorder_aln(A, names, n);
  printf("reorder_aln          rows=%d  %9.1f ms\n", n, ms_since(t0));

  for (int i = 0; i < n; i++) snprintf(names[i], 101, "seq%d", i % (n / 10 > 0 ? n / 10 : 1));
  t0 = std::chrono::steady_clock::now();
  int first = name_list2unique_name_list(n, names);
  printf("unique names         rows=%d  %9.1f ms  (first duplicate %d)\n", n, ms_since(t0), first);

  t0 = std::chrono::steady_clock::now();
  int *idx = get_name_index(A->name, A->nseq, S->name, S->nseq);
  printf("get_name_index       rows=%d  %9.1f ms\n", n, ms_since(t0));
  vfree(idx);

  printf("peak accounted memory %.1f MB\n", get_tot_mem() / 1e6);
  free_char(names, -1);
  free_aln(A);
  free_sequence(S, -1);
  return 0;
}
