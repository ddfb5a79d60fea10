// Benchmark of the all-pairs similarity matrix of an alignment (n rows of
// len columns, random residues with 10% gaps): the identity matrix by
// column counting ("idmat"), the grouped measure ("sim") and the identity
// distance, each against plain identity loops over the same pairs. Prints
// the times, their ratios and the peak accounted memory and resident size.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_similarity.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

Alignment *random_alignment(int n, int len) {
  Alignment *A = declare_aln2(n, len + 1);
  const char *aa = "ACDEFGHIKLMNPQRSTVWY";
  unsigned x = 12345;
  for (int i = 0; i < n; i++) {
    snprintf(A->name[i], 100, "seq%d", i);
    for (int k = 0; k < len; k++) {
      x = x * 1103515245u + 12345u;
      unsigned r = (x >> 16) % 200;
      A->seq_al[i][k] = r < 20 ? '-' : aa[r % 20];
    }
    A->seq_al[i][len] = '\0';
  }
  A->nseq = n;
  A->len_aln = len;
  return A;
}

// The reference: identical residues over aligned columns, every pair a < b.
long long plain_identity(Alignment *A, int **out) {
  long long check = 0;
  for (int a = 0; a < A->nseq; a++)
    for (int b = a + 1; b < A->nseq; b++) {
      const char *p = A->seq_al[a], *q = A->seq_al[b];
      int aligned = 0, same = 0;
      for (int c = 0; c < A->len_aln; c++) {
        if (p[c] == '-' || q[c] == '-') continue;
        aligned++;
        same += p[c] == q[c];
      }
      out[a][b] = out[b][a] = aligned ? same * 100 / aligned : 0;
      check += out[a][b];
    }
  return check;
}

long long matrix_sum(int **M, int n) {
  long long s = 0;
  for (int a = 0; a < n; a++)
    for (int b = a + 1; b < n; b++) s += M[a][b];
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  int n = argc > 1 ? atoi(argv[1]) : 1000;
  int len = argc > 2 ? atoi(argv[2]) : 300;
  Alignment *A = random_alignment(n, len);
  int **ref = declare_int(n, n);

  plain_identity(A, ref);  // warm-up
  auto t0 = std::chrono::steady_clock::now();
  long long ref_sum = plain_identity(A, ref);
  double plain = ms_since(t0);
  printf("all pairs of %d rows x %d columns (%lld pairs)\n", n, len, (long long)n * (n - 1) / 2);
  printf("plain identity loops        %9.1f ms\n", plain);

  struct Step {
    const char *label;
    int **(*run)(Alignment *, const char *);
    const char *mode;
    long long expected;  // sum of the upper half: the plain loops' (distances: 100 minus it)
  } steps[] = {
      {"aln2sim_mat idmat (counts)", aln2sim_mat, "idmat", ref_sum},
      {"aln2sim_mat sim (groups)  ", aln2sim_mat, "sim", ref_sum},
      {"aln2dist_mat              ", [](Alignment *X, const char *) { return aln2dist_mat(X); }, nullptr,
       100LL * n * (n - 1) / 2 - ref_sum},
  };
  for (const Step &s : steps) {
    t0 = std::chrono::steady_clock::now();
    int **M = s.run(A, s.mode);
    double t = ms_since(t0);
    long long sum = matrix_sum(M, n);
    printf("%s  %9.1f ms  ratio %5.2f  %s\n", s.label, t, plain > 0 ? t / plain : 0,
           sum == s.expected ? "same values" : "VALUES DIFFER");
    free_int(M, -1);
  }
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  printf("peak accounted memory %.1f MB, peak resident %.1f MB\n", get_tot_mem() / 1e6, ru.ru_maxrss / 1024.0);
  free_int(ref, -1);
  free_aln(A);
  return 0;
}
