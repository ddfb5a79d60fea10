// Library store benchmark: entries added per second and accounted bytes per
// stored pair when all residue pairs of a random alignment go into the
// library, for 100, 200 and 400 sequences of 300 residues; then dump and
// undump speed against writing the same integers with fwrite.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "library/aln2lib.h"
#include "library/bench/bench_alignments.h"
#include "library/constraint_list.h"
#include "library/lib_dump.h"
#include "library/residue_pairs.h"
#include "records/alignment.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/bench/bench_support.h"

namespace {

using zv_bench::random_aln;
using zv_bench::ungapped;

// The steady clock never runs backwards, so a change of the system time can't spoil a difference
// of two readings.
double now()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string temp_name()
{
  // mkstemp replaces the X's in place and creates the file; the descriptor is closed because the
  // users open the file by name. The caller removes it.
  char name[] = "/tmp/zv_bench_library_XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  return name;
}

long file_size(const std::string &p)
{
  FILE *fp = fopen(p.c_str(), "r");
  if (!fp) return 0;
  fseek(fp, 0, SEEK_END);
  long n = ftell(fp);
  fclose(fp);
  return n;
}

void dump_speed(Constraint_list *CL)
{
  std::string p = temp_name();
  // Best of three for the writes, which share the disk with everything else.
  double t0, t_dump = 1e9;
  int n = 0;
  for (int k = 0; k < 3; k++) {
    t0 = now();
    n = dump_constraint_list(CL, p.c_str(), "w");
    t_dump = std::min(t_dump, now() - t0);
  }
  double mb = file_size(p) / 1e6;

  // The text is read back into a new list over the same sequences, and the check compares the
  // entry counts, not the entries.
  Constraint_list *R = declare_constraint_list_simple(CL->S);
  t0 = now();
  undump_constraint_list(R, p.c_str());
  double t_undump = now() - t0;
  bool same = R->ne == CL->ne;
  free_constraint_list(R);

  // The same integers written raw.
  std::vector<int> ints;
  // Seven integers an entry: the five stored in the row, then the sequence and the residue that
  // own the row.
  ints.reserve((size_t)n * 7);
  for (int s = 0; s < CL->S->nseq; s++)
    for (int r = 1; r <= CL->S->len[s]; r++) {
      const int *row = CL->residue_index[s][r];
      // row[0] is the end of the used part and entries start at 1, so a row[0] of 11 means entries
      // at 1 and 6.
      for (int g = 1; g < row[0]; g += 5) {
        ints.insert(ints.end(), row + g, row + g + 5);
        ints.push_back(s);
        ints.push_back(r);
      }
    }
  std::string q = temp_name();
  double t_raw = 1e9;
  for (int k = 0; k < 3; k++) {
    t0 = now();
    FILE *fp = fopen(q.c_str(), "w");
    fwrite(ints.data(), sizeof(int), ints.size(), fp);
    fclose(fp);
    t_raw = std::min(t_raw, now() - t0);
  }
  double raw_mb = ints.size() * sizeof(int) / 1e6;
  remove(q.c_str());
  remove(p.c_str());
  printf("dump:   %d entries, %.1f MB text in %.3f s = %.1f MB/s, %.2f M entries/s\n", n, mb, t_dump, mb / t_dump,
         n / t_dump / 1e6);
  printf("undump: %.1f MB in %.3f s = %.1f MB/s, %.2f M entries/s (restored all: %s)\n", mb, t_undump, mb / t_undump,
         n / t_undump / 1e6, same ? "yes" : "NO");
  printf("fwrite: %.1f MB of binary ints in %.3f s = %.1f MB/s, %.2f M entries/s; the dump takes %.2f times as long\n",
         raw_mb, t_raw, raw_mb / t_raw, n / t_raw / 1e6, t_dump / t_raw);
}

}  // namespace

int main(int argc, char **argv)
{
  const std::vector<int> sizes = bench_sizes(argc, argv, {100, 200, 400});
  std::mt19937 rng(11);
  printf("library store: all residue pairs of a random alignment, 300 residues per sequence\n");
  for (size_t k = 0; k < sizes.size(); k++) {
    int n = sizes[k];
    Alignment *A = random_aln(n, 300, rng);
    Sequence *S = ungapped(A);
    // Read after the alignment and the sequences exist, so that the difference covers the list and
    // its entries without them.
    double m0 = get_alloc_mem();
    Constraint_list *CL = declare_constraint_list_simple(S);
    double t0 = now();
    // The "cons" mode gives a constant weight, which keeps similarity computations out of the
    // measured time.
    aln2constraint_list_full(A, CL, "cons");
    double t = now() - t0;
    double bytes = get_alloc_mem() - m0;
    // The figure per pair is twice the one per entry, as a residue pair is counted as two entries.
    printf("%4d sequences: %11d entries in %7.2f s = %6.2f M entries/s; %.1f bytes per entry, %.1f per pair\n", n,
           CL->ne, t, CL->ne / t / 1e6, bytes / CL->ne, 2 * bytes / CL->ne);
    fflush(stdout);
    // The dump is timed for the first size alone, while its list still exists.
    if (k == 0) dump_speed(CL);
    // The list goes before the sequences it was declared on.
    free_constraint_list(CL);
    free_sequence(S, -1);
    free_aln(A);
  }
  return 0;
}
