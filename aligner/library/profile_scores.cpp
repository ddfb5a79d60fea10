// Profile-profile scores.
#include "library/profile_scores.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "alnutil/idscore.h"
#include "alnutil/profiles.h"
#include "library/constraint_list.h"
#include "base/errors.h"
#include "base/strings.h"

namespace {

int letter_score(Constraint_list *CL, int a, int b) { return matrix_score(CL->matrix, a, b, 'A'); }

struct Profile_row {
  char name[100];
  Profile_func f;
};

// Filled on the first call only. Row order matters to get_profile_mode_function, which stops at
// the first row that matches.
std::vector<Profile_row> &profile_table()
{
  static std::vector<Profile_row> table;
  if (table.empty()) {
    table.reserve(100);
    table.push_back({"cw_profile_profile", cw_profile_profile});
    table.push_back({"muscle_profile_profile", muscle_profile_profile});
    table.push_back({"channel_profile_profile", channel_profile_profile});
  }
  return table;
}

// A column record for one ungapped residue: the bound 5 lets a loop from position 3 in steps of 3
// run once, over a letter with count 1 and percent 100. The letter at position 3 is overwritten
// before each use.
int single_residue[10] = {1, 5, 0, 0, 1, 100, 0, 0, 0, 0};

Alignment *blast_profile(Constraint_list *CL, int s)
{
  (void)CL;
  (void)s;
  return nullptr;  // no template carries the "_RB_" tag
}

}  // namespace

// Mean matrix score over all letter pairs, weighted by the product of their counts, times 10 and
// cut to an integer. Counts 3 and 1 against a single letter of count 2 weigh 6 and 2; with scores
// 4 and -1 this gives (24 - 2) * 10 / 8 = 27.
int cw_profile_profile(int *c1, int *c2, Constraint_list *CL)
{
  if (c1[1] <= 3) return 0;
  double score = 0;
  int total = 0;
  for (int a = 3; a < c1[1]; a += 3)
    for (int b = 3; b < c2[1]; b += 3) {
      int w = c1[a + 1] * c2[b + 1];
      total += w;
      score += (double)w * letter_score(CL, c1[a], c2[b]);
    }
  // If the second column has no entries, total is 0 and so is score; the test avoids the division.
  return total ? (int)(score * 10 / total) : (int)(score * 10);
}

int cw_profile_profile_ref(int *c1, int *c2, Constraint_list *CL) { return cw_profile_profile(c1, c2, CL); }
int cw_profile_profile_old(int *c1, int *c2, Constraint_list *CL) { return cw_profile_profile(c1, c2, CL); }
int cw_profile_profile_count(int *c1, int *c2, Constraint_list *CL) { return cw_profile_profile(c1, c2, CL); }

int muscle_profile_profile(int *c1, int *c2, Constraint_list *CL)
{
  // Exponentials of the whole scores -1000 to 999, with score v held at index v + 1000.
  static std::vector<double> e;
  if (e.empty()) {
    e.resize(2000);
    for (int v = -1000; v < 1000; v++) e[v + 1000] = exp((double)v);
  }
  if (c1[1] <= 3) return 0;
  double sum = 0;
  for (int a = 3; a < c1[1]; a += 3)
    for (int b = 3; b < c2[1]; b += 3) {
      int m = letter_score(CL, c1[a], c2[b]);
      // Keeps the index m + 1000 within the table's 0 to 1999.
      m = m < -1000 ? -1000 : m > 999 ? 999 : m;
      sum += (double)c1[a + 2] / 100 * e[m + 1000] * c2[b + 2] / 100;
    }
  // The logarithm of 0 is not finite, so a column pair that adds nothing scores 0.
  if (sum == 0) return 0;
  // Each side's gap percentage scales the log down: a log of 4 with 50 percent gaps on one side
  // gives about 20.
  return (int)((1 - (double)c1[2] / 100) * log(sum) * (1 - (double)c2[2] / 100) * 10);
}

int channel_profile_profile(int *c1, int *c2, Constraint_list *CL)
{
  // The channel block starts at the bound, right after the triples: a channel count, then one
  // letter per channel. The count is read from the first record alone, so the second must hold at
  // least as many channels.
  const int *B1 = c1 + c1[1], *B2 = c2 + c2[1];
  int n = B1[0], count = 0, sum = 0;
  for (int j = 0; j < n; j++) {
    int a = B1[j + 1], b = B2[j + 1];
    // A channel without a letter on either side is left out of the mean's divisor too.
    if (a < 1 || b < 1) continue;
    count++;
    sum += letter_score(CL, a, b);
  }
  return count ? sum * 10 / count : 0;
}

Profile_func get_profile_mode_function(char *name, Profile_func f)
{
  for (Profile_row &row : profile_table()) {
    // With a non-empty name, a row matches by name or by function, whichever row comes first;
    // otherwise the function alone decides.
    if (name && name[0] ? (strcmp(row.name, name) == 0 || (f && row.f == f)) : row.f == f) {
      if (name) snprintf(name, 100, "%s", row.name);
      return row.f;
    }
  }
  fprintf(stderr, "\n[%s] is an unknown profile_profile function[FATAL:%s]\n", name ? name : "", "ZORVAK");
  crash("\n");
  return nullptr;
}

int generic_evaluate_profile_score(Constraint_list *CL, Alignment *P1, int s1, int r1, Alignment *P2, int s2, int r2,
                                   Profile_func f)
{
  if (r1 < 1 || r2 < 1) return 0;
  int *c1 = P1 && P1->P ? P1->P->count2[r1 - 1] : nullptr;
  int *c2 = P2 && P2->P ? P2->P->count2[r2 - 1] : nullptr;
  if (!c1) {
    single_residue[3] = CL->S->seq[s1][r1 - 1];
    c1 = single_residue;
  } else if (!c2) {
    // Reached only when the first side has its own column, so the shared record never stands for
    // both sides.
    single_residue[3] = CL->S->seq[s2][r2 - 1];
    c2 = single_residue;
  }
  if (!c2) return 0;  // neither sequence has a profile: nothing to compare
  return (f ? f : cw_profile_profile)(c1, c2, CL);
}

int evaluate_profile_score(Constraint_list *CL, Alignment *P1, int s1, int r1, Alignment *P2, int s2, int r2)
{
  return generic_evaluate_profile_score(CL, P1, s1, r1, P2, s2, r2, CL->profile_mode);
}

int seq_has_profile(Constraint_list *CL, int s)
{
  return CL->S && seq2R_template_profile(CL->S, s) ? 1 : 0;
}

int evaluate_aln_profile_score(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  return generic_evaluate_profile_score(CL, seq2R_template_profile(CL->S, s1), s1, r1,
                                        seq2R_template_profile(CL->S, s2), s2, r2, CL->profile_mode);
}

int evaluate_blast_profile_score(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  Alignment *P1 = blast_profile(CL, s1), *P2 = blast_profile(CL, s2);
  if (!P1 && !P2) {
    // Neither side has a profile: the plain matrix value of the residues.
    if (r1 < 1 || r2 < 1) return 0;
    // Times 10 to match the scale of the profile functions: a matrix value of 4 gives 40.
    return letter_score(CL, CL->S->seq[s1][r1 - 1], CL->S->seq[s2][r2 - 1]) * 10;
  }
  return generic_evaluate_profile_score(CL, P1, s1, r1, P2, s2, r2, CL->profile_mode);
}
