// or_sar on a generated family: 500 sequences of 1,000 columns and 500
// compounds (or the sizes given: rows columns compounds), in mode "self"
// with a two-step greedy column scan per compound (2 x 1,000 candidate
// columns scored per compound). Prints the time, the combined score and the
// peak resident size; the analysis report goes to /dev/null.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "activity/sar_inputs.h"
#include "activity/sar_or.h"
#include "records/alignment.h"

int main(int argc, char **argv)
{
  int rows = argc > 1 ? atoi(argv[1]) : 500, cols = argc > 2 ? atoi(argv[2]) : 1000;
  int compounds = argc > 3 ? atoi(argv[3]) : 500;
  std::mt19937 rng(57u);
  const char residues[] = "ACDEFGHIKLMNPQRSTVWY";
  std::vector<std::string> names, seqs, acts;
  // every compound follows one column: active where that column holds one
  // of the first five residues, with 5% noise
  std::vector<int> driver((size_t)compounds);
  for (int &d : driver) d = (int)(rng() % (unsigned)cols);
  for (int i = 0; i < rows; i++) {
    std::string s;
    for (int c = 0; c < cols; c++) s += residues[rng() % 20];
    std::string a;
    for (int k = 0; k < compounds; k++) {
      bool on = s[(size_t)driver[(size_t)k]] <= 'E' && s[(size_t)driver[(size_t)k]] != 'D';
      if (rng() % 20 == 0) on = !on;
      a += on ? 'I' : 'O';
    }
    names.push_back("s" + std::to_string(i));
    seqs.push_back(s);
    acts.push_back(a);
  }
  Alignment *A = sar_rows2aln(rows, names.data(), seqs.data());
  Alignment *M = sar_rows2aln(rows, names.data(), acts.data());
  const int figures = dup(1);  // the report itself goes to /dev/null
  if (figures < 0) return 1;
  FILE *report = freopen("/dev/null", "w", stdout);
  if (!report) return 1;
  FILE *err = freopen("/dev/null", "w", stderr);
  if (!err) return 1;
  const auto t0 = std::chrono::steady_clock::now();
  or_sar(A, M, "_MODE_self__NPOS_2", 34);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  dprintf(figures, "or_sar _MODE_self__NPOS_2 on %d x %d, %d compounds: %.1f s, score %d, peak RSS %.1f MB\n", rows,
          cols, compounds, s, A->score_aln, ru.ru_maxrss / 1024.0);
  close(figures);
  free_aln(A);
  free_aln(M);
  return 0;
}
