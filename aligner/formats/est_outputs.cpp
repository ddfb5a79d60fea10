// EST profile, exon and cache outputs.
#include "formats/est_outputs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "formats/seq_writers.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/small_records.h"

namespace {

const char *kBuildDate = "07 Mar 2019 - 10:41";

// The four nucleotide counts and the internal gaps of a column.
bool column_counts(Alignment *A, int c, int counts[5])
{
  // False when there is no profile or c lies beyond it. The callers test this in their loop
  // condition, so a profile shorter than the alignment ends their loop early and leaves the later
  // columns alone.
  Profile *P = A->P;
  if (!P || !P->count || c >= P->max_len) return false;
  for (int k = 0; k < 5; k++) counts[k] = P->count[k][c];
  return true;
}

}  // namespace

int output_est_prf(const char *file, Alignment *A)
{
  if (!A->P || !A->P->count) {
    fprintf(stderr, "\nFormat output_est_prf Impossible: No profile\n");
    myexit(1);
    return 0;
  }
  FILE *fp = vfopen(file, "w");
  fprintf(fp, "Consensus Sequence\nReconstructed with %s (%s,%s)\n", PROGRAM, "Tesmir Brolvane ", kBuildDate);
  fprintf(fp, "%4c %4c %4c %4c %15s    Consensus\n", 'A', 'G', 'C', 'T', "Internal Gaps");
  int k[5];
  for (int c = 0; c < A->len_aln && column_counts(A, c, k); c++)
    fprintf(fp, "%4d %4d %4d %4d %15d %c\n", k[0], k[1], k[2], k[3], k[4], A->seq_al[0][c]);
  vfclose(fp);
  return 1;
}

Alignment *clean_est(Alignment *A)
{
  if (!A->P || !A->P->count)
    printf_exit(1, stderr, "\nERROR: clean_est needs the EST profile of the alignment [FATAL:%s]\n", PROGRAM);
  int k[5];
  for (int c = 0; c < A->len_aln && column_counts(A, c, k); c++) {
    // Gaps are left out of total, so the gap percentage below is relative to the nucleotides and
    // can exceed 100. A zero total is handled first because it would be a divisor.
    const int total = k[0] + k[1] + k[2] + k[3];
    char &cons = A->seq_al[0][c];
    if (total == 0) {
      fprintf(stderr, "\nWARNING: POSITION WITH NO INFORMATION [clean_est:%s]", PROGRAM);
      cons = '-';
      continue;
    }
    // With counts 6 2 1 1 and 3 gaps, total is 10: 30 is not above 30 and 60 is not below 50, so
    // the residue stays. A fourth gap makes it '-'. With 4 3 2 1 and no gaps, 40 gives 'n'.
    // Including the gaps in best changes nothing, as a gap share that gets this far is below 50
    // anyway.
    int best = 0;
    for (int n = 0; n < 5; n++) best = std::max(best, k[n]);
    if (100 * k[4] / total > 30) cons = '-';
    else if (100 * best / total < 50) cons = 'n';
  }
  return A;
}

int output_wexons(const char *file, Alignment *A)
{
  FILE *fp = open_output_or_null(file);
  if (!fp) return 0;
  const int written = write_wexons(fp, A);
  vfclose(fp);
  return written;
}

// Scores are indexed by residue, not by column: gaps and 'f' or 'F' take none. Row "A-fG" with
// scores 7 9 lists A 7, f -1, G 9. A row without scores prints 0.
int write_wexons(FILE *fp, const Alignment *A)
{
  if (!A->score_res) return 0;
  for (int i = 0; i < A->nseq; i++) {
    fprintf(fp, ">%s\n", A->name[i]);
    int next = 0;
    for (const char *p = A->seq_al[i]; *p; p++) {
      if (is_gap(*p)) continue;
      if (*p == 'f' || *p == 'F') fprintf(fp, "%c -1 ", *p);
      else fprintf(fp, " %c %d ", *p, A->score_res[i] ? A->score_res[i][next++] : 0);
    }
    fprintf(fp, "\n");
  }
  return 1;
}

// Marks residues 'h' in columns without a gap and 'x' elsewhere, then trims each inner run of 'h'
// by one at both ends. "xhhhx" becomes "xbhbx" and then "xxhxx". The temporary 'b' counts as kept,
// otherwise the left-to-right pass would eat the whole run. The first and last columns are never
// trimmed.
Alignment *cache_id(Alignment *A)
{
  for (int c = 0; c < A->len_aln; c++) {
    bool full = true;
    for (int i = 0; i < A->nseq && full; i++) full = !is_gap(A->seq_al[i][c]);
    for (int i = 0; i < A->nseq; i++)
      if (!is_gap(A->seq_al[i][c])) A->seq_al[i][c] = full ? 'h' : 'x';
  }
  if (A->len_aln > 2)
    for (int i = 0; i < A->nseq; i++) {
      char *r = A->seq_al[i];
      auto kept = [](char c) { return c == 'h' || c == 'b'; };
      for (int c = 1; c < A->len_aln - 1; c++)
        if (r[c] == 'h' && (!kept(r[c - 1]) || !kept(r[c + 1]))) r[c] = 'b';
      for (int c = 1; c < A->len_aln - 1; c++)
        if (r[c] == 'b') r[c] = 'x';
    }
  return A;
}

// "MK" becomes "MooKoo". The extra byte of the allocation is the terminator.
char *thread_aa_seq_on_dna_seq(const char *s)
{
  const size_t n = strlen(s);
  char *out = static_cast<char *>(vcalloc(3 * n + 1, 1));
  for (size_t k = 0; k < n; k++) {
    out[3 * k] = s[k];
    out[3 * k + 1] = 'o';
    out[3 * k + 2] = 'o';
  }
  return out;
}

// One such letter in one row is enough, and null rows are skipped. The 'o' filler of
// thread_aa_seq_on_dna_seq also counts.
int type_is_exon_boundaries(char **seq, int n)
{
  for (int i = 0; i < n; i++)
    if (seq[i] && strpbrk(seq[i], "bojBOJ")) return 1;
  return 0;
}
