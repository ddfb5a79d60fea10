// zv_bench_colors DIR NSEQ LEN: writes the reliability score view of a
// random NSEQ x LEN alignment (residues and score digits drawn with a fixed
// seed) as HTML and PDF in DIR; prints "format seconds bytes" per output.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "formats/color_outputs.h"
#include "records/alignment.h"
#include "base/errors.h"

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: zv_bench_colors DIR NSEQ LEN\n");
    return 1;
  }
  const std::string dir = argv[1];
  const int n = atoi(argv[2]), len = atoi(argv[3]);
  std::mt19937 rng(7);
  const char *residues = "ACDEFGHIKLMNPQRSTVWY";
  Alignment *A = declare_aln2(n + 1, len + 1);
  Alignment *S = declare_aln2(n + 1, len + 1);
  for (int i = 0; i <= n; i++) {
    snprintf(A->name[i], 100, "seq%d", i);
    snprintf(S->name[i], 100, i < n ? "seq%d" : "cons", i);
    for (int c = 0; c < len; c++) {
      const bool gap = rng() % 10 == 0;
      A->seq_al[i][c] = gap ? '-' : residues[rng() % 20];
      S->seq_al[i][c] = gap ? '-' : (char)('0' + rng() % 10);
    }
  }
  A->nseq = S->nseq = n;
  A->len_aln = S->len_aln = len;
  S->score_aln = 55;
  for (int i = 0; i < n; i++) S->score_seq[i] = 50;
  struct Output {
    const char *format;
    int (*write)(Alignment *, Alignment *, const char *);
  } outputs[] = {{"html", output_reliability_html}, {"pdf", output_reliability_pdf}};
  for (const Output &o : outputs) {
    const std::string file = dir + "/score." + o.format;
    const auto start = std::chrono::steady_clock::now();
    o.write(A, S, file.c_str());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    struct stat st {};
    stat(file.c_str(), &st);
    printf("%s %.3f %lld\n", o.format, took.count(), (long long)st.st_size);
  }
  A->nseq = S->nseq = n + 1;
  free_aln(A);
  free_aln(S);
  return myexit(0);
}
