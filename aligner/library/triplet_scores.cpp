// Triplet consistency scores.
#include "library/triplet_scores.h"

#include <algorithm>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "formats/list_files.h"
#include "library/constraint_list.h"
#include "library/lib_file.h"
#include "library/relaxation.h"
#include "library/residue_pairs.h"
#include "base/arrays.h"
#include "base/array_stats.h"
#include "records/alignment.h"

namespace {

// A mark table of nseq x (longest length + 1) cells.
struct Marks {
  // The shape starts at values no sequence set has, so the first fit has to size the table.
  int nseq = -1, width = -1;
  std::vector<int> cell;
  int *row(int s) { return cell.data() + (size_t)s * width; }
  void fit(const Sequence *S)
  {
    // When the shape has changed, the table is made anew with every cell 0, so no mark outlives
    // its sequence set. Residues count from 1, which is why a row needs one cell more than the
    // longest sequence.
    if (refit_residue_slots(S, &nseq, &width, S->max_len + 1)) cell.assign((size_t)nseq * width, 0);
  }
  int &at(int s, int r) { return cell[(size_t)s * width + r]; }
};

// The scorers share this one table, so each must take its marks back before another runs. A mark
// left behind would look like a shared partner to the next pair.
Marks marks;

// row[0] is the index just past the last entry and the entries start at index 1, ENTRY_FIELDS ints
// each. A row[0] of 1 therefore means that the residue has no partners.
const int *row_of(Constraint_list *CL, int s, int r) { return CL->residue_index[s][r]; }

// Marks (s1, r1) with mark and its partners with their weights; returns the
// summed weights.
double fill(Constraint_list *CL, int s1, int r1, int mark, int field = WE)
{
  marks.fit(CL->S);
  // This mark lets a later walk over the partners of (s2, r2) recognise a direct link back to (s1,
  // r1).
  marks.at(s1, r1) = mark;
  double total = 0;
  const int *row = row_of(CL, s1, r1);
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
    // The mark takes its weight from field, while the total is summed from WE whatever field is.
    // If a partner is listed twice, its last weight stays in the table but both count in the
    // total.
    marks.at(row[g + SEQ2], row[g + R2]) = row[g + field];
    total += row[g + WE];
  }
  return total;
}

void clear(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  // Walking the row that fill walked keeps the cost to the number of partners instead of the whole
  // table. The row must not change between the two calls, or marks would stay behind.
  const int *row = row_of(CL, s1, r1);
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) marks.at(row[g + SEQ2], row[g + R2]) = 0;
  marks.at(s2, r2) = 0;
  marks.at(s1, r1) = 0;
}

// The partners of (s2, r2) that carry a mark: their min(mark, weight), summed.
double marked_overlap(Constraint_list *CL, int s2, int r2)
{
  double sum = 0;
  const int *row = row_of(CL, s2, r2);
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
    int t = marks.at(row[g + SEQ2], row[g + R2]);
    // A partner marked 80 with weight 60 adds 60. For a direct link the mark is the large constant
    // given to fill, so the link's own weight decides.
    if (t) sum += std::min(t, row[g + WE]);
  }
  return sum;
}

}  // namespace

int mark_tables_are_clear(void)
{
  // Before the first fit there are no cells, and an empty table counts as clear.
  for (int v : marks.cell)
    if (v) return 0;
  return 1;
}

// Divides the weight that supports the pair by the weight of all partners of both residues. Take
// r1 with partners r2 (100), x (80) and y (30), and r2 with partners r1 (100), x (60) and z (40).
// The score is 100 for the direct link plus min(80, 60), so 160. The maximum starts at 210, gains
// 100 and 40, loses 20 for x and then the 100 of the direct link, which both rows hold: 230. With
// a normalise of 100 the result is 100 * 160 / 230 * 10, cut to 695.
int residue_pair_extended_list(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (r1 < 1 || r2 < 1) return 0;
  double max_score = fill(CL, s1, r1, UNDEFINED), score = 0, best = 0;
  const int *row = row_of(CL, s2, r2);
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
    int t = marks.at(row[g + SEQ2], row[g + R2]), w2 = row[g + WE];
    if (t == 0) {
      max_score += w2;
    } else if (t == UNDEFINED) {
      score += w2;
      max_score += w2;
    } else {
      double m = std::min(t, w2);
      score += m;
      best = std::max(best, m);
      // The starting total already holds t for this partner; adding m - t leaves the smaller
      // weight in its place.
      max_score += m - t;
    }
  }
  // This has to be read before clear sets the cell to 0. The cell still holds UNDEFINED when both
  // residues are the same one, and then there is no link to take off.
  int direct = marks.at(s2, r2);
  if (direct != UNDEFINED) max_score -= direct;
  clear(CL, s1, r1, s2, r2);
  if (max_score == 0) return 0;
  double N = CL->normalise;
  // Without a normalise value the plain sum is returned, without the factor of 10.
  if (N == 0) return (int)score;
  double v = N * score / max_score * 10;
  // A shared partner stronger than N raises the result in proportion: with N 100 and best 150 it
  // grows by half. Direct links do not count towards best.
  if (best > N) v = best / N * v;
  return (int)v;
}

// Adds up the same support as residue_pair_extended_list, but returns it without dividing by a
// maximum and without the factor of 10.
int residue_pair_extended_list_raw(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (r1 < 1 || r2 < 1) return 0;
  fill(CL, s1, r1, UNDEFINED);
  double sum = 0;
  const int *row = row_of(CL, s2, r2);
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
    int t = marks.at(row[g + SEQ2], row[g + R2]), w2 = row[g + WE];
    if (t == UNDEFINED)
      sum += w2;
    else if (t)
      sum += std::min(t, w2);
  }
  clear(CL, s1, r1, s2, r2);
  return (int)sum;
}

int residue_pair_test_function(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  // This changes CL itself, even for a pair that then scores 0, and the setting remains after the
  // call for scorers that read weight_field.
  CL->weight_field = WE;
  if (r1 < 1 || r2 < 1) return 0;
  fill(CL, s1, r1, 1000);
  double sum = marked_overlap(CL, s2, r2);
  clear(CL, s1, r1, s2, r2);
  // The divisor is held at 1 or more, so an unset max_ext_value cannot divide by 0. A sum of 160
  // with normalise 1000 and max_ext_value 400 becomes 400, and 4000 after the factor of 10.
  if (CL->normalise) sum = sum * CL->normalise / std::max(CL->max_ext_value, 1);
  return (int)(sum * 10);
}

// Compares twice the shared weight with the weight of both rows together. With rows r2 (100), x
// (80), y (30) and r1 (100), x (60), z (40), the total is 210 + 200 = 410 and rel is 2 * (100 +
// 60) = 320. A normalise of 100 gives 32000 / 410 = 78 in whole numbers, then 780, so results move
// in steps of 10.
int residue_pair_relative_extended_list(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (r1 < 1 || r2 < 1) return 0;
  long total = (long)fill(CL, s1, r1, 100000), rel = 0;
  const int *row = row_of(CL, s2, r2);
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
    int t = marks.at(row[g + SEQ2], row[g + R2]), w2 = row[g + WE];
    total += w2;
    if (t) rel += 2L * std::min(t, w2);
  }
  clear(CL, s1, r1, s2, r2);
  rel *= CL->normalise;
  return total ? (int)(rel / total * 10) : 0;
}

namespace {

// Gives the mean support in thousandths. Without gp a shared partner counts its smaller weight and
// the divisor is the shorter partner list; with gp it counts the larger weight and the divisor is
// the number of sequences. For partners r2 (100), x (80), y (30) against r1 (100), x (60), z (40),
// the first form gives 0.16 / 3, so 53, and the second 0.18 / 7 for seven sequences, so 25.
int percentage(Constraint_list *CL, int s1, int r1, int s2, int r2, bool gp)
{
  if (r1 < 1 || r2 < 1) return 0;
  fill(CL, s1, r1, UNDEFINED);
  int c1 = (row_of(CL, s1, r1)[0] - 1) / ENTRY_FIELDS, c2 = 0;
  double sum = 0;
  const int *row = row_of(CL, s2, r2);
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS, c2++) {
    int t = marks.at(row[g + SEQ2], row[g + R2]);
    float w2 = (float)row[g + WE] / 1000;
    if (t == UNDEFINED)
      sum += w2;
    else if (t)
      sum += gp ? std::max((float)t / 1000, w2) : std::min((float)t / 1000, w2);
  }
  clear(CL, s1, r1, s2, r2);
  double d = gp ? CL->S->nseq : std::min(c1, c2);
  // The divisor is 0 when one of the residues has no partners and gp is off.
  return d ? (int)(sum / d * 1000) : 0;
}

}  // namespace

int residue_pair_extended_list_pc(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  return percentage(CL, s1, r1, s2, r2, false);
}

int residue_pair_extended_list_4gp(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  return percentage(CL, s1, r1, s2, r2, true);
}

// Keeps the single strongest support instead of a sum, so many weak partners cannot outweigh one
// strong one. A direct link of 100 beside a shared partner worth 60 gives 100 * 10.
int residue_pair_extended_list_g_zorvak(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (r1 < 1 || r2 < 1) return 0;
  fill(CL, s1, r1, 100000, CL->weight_field);
  int best = 0;
  if (CL->weight_field == WE) {
    const int *row = row_of(CL, s2, r2);
    for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
      int t = marks.at(row[g + SEQ2], row[g + R2]);
      if (t) best = std::max(best, std::min(t, row[g + WE]));
    }
  }
  clear(CL, s1, r1, s2, r2);
  return best * 10;
}

namespace {

int *lookup(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  // Only the four key fields are set here; static storage starts the others at 0.
  static int e[8];
  e[SEQ2] = s2;
  e[R2] = r2;
  e[SEQ1] = s1;
  e[R1] = r1;
  return main_search_in_list_constraint(e, nullptr, 0, CL);
}

}  // namespace

int residue_pair_non_extended_list(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (r1 < 1 || r2 < 1) return 0;
  if (CL->extend_jit) return UNDEFINED;
  // A residue paired with itself is not a library pair. Callers must tell UNDEFINED from the 0
  // that a pair without an entry gets.
  if (s1 == s2 && r1 == r2) return UNDEFINED;
  int *hit = lookup(CL, s1, r1, s2, r2);
  return hit ? hit[CL->weight_field] * 10 : 0;
}

// Picks one of three sources: the substitution matrix when there is no residue index, the stored
// weight of the pair when extend_jit is off, and otherwise the triplet sum worked out on the spot.
int extend_residue_pair(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (r1 < 1 || r2 < 1) return 0;
  if (!CL->residue_index && CL->matrix) {
    // Residues count from 1 but the text from 0. The unsigned type keeps characters above 127 from
    // turning into negative indices.
    unsigned char a = (unsigned char)CL->S->seq[s1][r1 - 1], b = (unsigned char)CL->S->seq[s2][r2 - 1];
    // Characters below 'A', such as a gap sign, score 0. 'C' reads index 2 and 'c' index 34, so
    // the matrix has to cover the letter case in use.
    return a >= 'A' && b >= 'A' ? CL->matrix[a - 'A'][b - 'A'] * 10 : 0;
  }
  if (!CL->extend_jit) {
    int *hit = lookup(CL, s1, r1, s2, r2);
    return hit ? hit[CL->weight_field] : 0;
  }
  fill(CL, s1, r1, 100000);
  double sum = CL->weight_field == WE ? marked_overlap(CL, s2, r2) : 0;
  clear(CL, s1, r1, s2, r2);
  if (CL->normalise) sum = sum * CL->normalise / std::max(CL->max_ext_value, 1);
  return (int)(sum * 10);
}

namespace {

// Without a list of flags every sequence may take part.
bool quad_flag(Constraint_list *CL, int s) { return !CL->seq_for_quadruplet || CL->seq_for_quadruplet[s]; }

// Marks the second-level partners of (s1, r1) through flagged sequences with
// the smaller weight of the path (first-level weight from field).
void fill_two_steps(Constraint_list *CL, int s1, int r1, int field)
{
  marks.fit(CL->S);
  marks.at(s1, r1) = 100000;
  const int *row = row_of(CL, s1, r1);
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
    int a = row[g + SEQ2], ra = row[g + R2], w1 = row[g + field];
    if (!quad_flag(CL, a)) continue;
    const int *row2 = row_of(CL, a, ra);
    // A residue reached along several paths keeps the weight of the last one written. That
    // includes (s1, r1) itself when a path leads back to it.
    for (int h = 1; h < row2[0]; h += ENTRY_FIELDS)
      if (quad_flag(CL, row2[h + SEQ2])) marks.at(row2[h + SEQ2], row2[h + R2]) = std::min(w1, row2[h + WE]);
  }
}

void clear_two_steps(Constraint_list *CL, int s1, int r1)
{
  const int *row = row_of(CL, s1, r1);
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
    if (!quad_flag(CL, row[g + SEQ2])) continue;
    const int *row2 = row_of(CL, row[g + SEQ2], row[g + R2]);
    // The second-level flag is not tested here, so this sets to 0 at least every cell that
    // fill_two_steps wrote.
    for (int h = 1; h < row2[0]; h += ENTRY_FIELDS) marks.at(row2[h + SEQ2], row2[h + R2]) = 0;
  }
  marks.at(s1, r1) = 0;
}

}  // namespace

int residue_pair_extended_list_quadruplet(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (r1 < 1 || r2 < 1) return 0;
  fill_two_steps(CL, s1, r1, WE);
  double sum = 0;
  const int *row = row_of(CL, s2, r2);
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
    int c = row[g + SEQ2], w3 = row[g + WE];
    if (!quad_flag(CL, c)) continue;
    const int *row2 = row_of(CL, c, row[g + R2]);
    for (int h = 1; h < row2[0]; h += ENTRY_FIELDS) {
      if (!quad_flag(CL, row2[h + SEQ2])) continue;
      int t = marks.at(row2[h + SEQ2], row2[h + R2]);
      // Each path through two intermediate sequences counts as much as its weakest link. First
      // links of 90 and 70 leave a mark of 70; with 80 and 50 on the other side the path adds 50.
      if (t) sum += std::min(t, std::min(w3, row2[h + WE]));
    }
  }
  if (CL->normalise) sum = sum * CL->normalise / std::max(CL->max_ext_value, 1);
  clear_two_steps(CL, s1, r1);
  return (int)(sum * 10);
}

// Uses the two-step marks like the quadruplet score, but keeps the best path instead of the sum
// and applies no normalisation.
int residue_pair_extended_list_g_zorvak_quadruplet(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (r1 < 1 || r2 < 1) return 0;
  int field = CL->weight_field;
  fill_two_steps(CL, s1, r1, field);
  int best = 0;
  const int *row = row_of(CL, s2, r2);
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
    if (!quad_flag(CL, row[g + SEQ2])) continue;
    const int *row2 = row_of(CL, row[g + SEQ2], row[g + R2]);
    for (int h = 1; h < row2[0]; h += ENTRY_FIELDS) {
      if (!quad_flag(CL, row2[h + SEQ2])) continue;
      int t = marks.at(row2[h + SEQ2], row2[h + R2]);
      if (t) best = std::max(best, std::min(t, std::min(row2[h + WE], row2[h + field])));
    }
  }
  clear_two_steps(CL, s1, r1);
  return best * 10;
}

int residue_pair_extended_list_mixt(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  // The two calls use the shared table one after the other, each clearing it first. The factor of
  // 10 here comes on top of the scaling inside them.
  return (residue_pair_extended_list_quadruplet(CL, s1, r1, s2, r2) +
          residue_pair_extended_list(CL, s1, r1, s2, r2)) *
         10;
}

namespace {

// Up to 99 partner residue numbers of (s, r) in the contact library R.
std::vector<int> rna_partners(Constraint_list *R, int s, int r)
{
  std::vector<int> v;
  // An empty list makes the caller fall back on the plain triplet score.
  if (!R || !R->residue_index || s >= R->S->nseq || r > R->S->len[s]) return v;
  const int *row = R->residue_index[s][r];
  for (int g = 1; g < row[0] && v.size() < 99; g += ENTRY_FIELDS) v.push_back(row[g + R2]);
  return v;
}

// These libraries come from the list passed on the first call that needs them and are then used
// for later calls, whatever list those pass. The flags are separate from the pointers because a
// loaded library and a library already added to CL are two different states.
struct Rna_state {
  Constraint_list *R = nullptr;  // shared by "rna2" and "rna4"
  Constraint_list *R1 = nullptr, *R3 = nullptr, *Rref = nullptr;
  bool extended2 = false, extended3 = false, folded = false;
} rna;

Constraint_list *load_contacts(Constraint_list *CL)
{
  return read_contact_lib(CL->S, CL->rna_lib, nullptr);
}

// The contacts R, loaded on first need and added to CL's library once.
Constraint_list *extended_contacts(Constraint_list *CL, Constraint_list *&R, bool &extended)
{
  if (!R) R = load_contacts(CL);
  if (!extended) {
    extended = true;
    rna_lib_extension(CL, R);
  }
  return R;
}

}  // namespace

int residue_pair_extended_list4rna(Constraint_list *CL, Constraint_list *R, int s1, int r1, int s2, int r2)
{
  if (r1 < 0 || r2 < 0) return 0;
  int score = residue_pair_extended_list(CL, s1, r1, s2, r2);
  std::vector<int> p1 = rna_partners(R, s1, r1), p2 = rna_partners(R, s2, r2);
  if (p1.empty() || p2.empty()) return score;
  int best = 0;
  for (int u : p1)
    for (int v : p2) best = std::max(best, residue_pair_extended_list(CL, s1, u, s2, v));
  // Tries every partner of one residue against every partner of the other, and the best of these
  // can only raise the pair's own score. Each try is a full triplet score, so long partner lists
  // are costly.
  return std::max(score, best);
}

int residue_pair_extended_list4rna1(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (!rna.R1) rna.R1 = load_contacts(CL);
  return residue_pair_extended_list4rna(CL, rna.R1, s1, r1, s2, r2);
}

int residue_pair_extended_list4rna2(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  return residue_pair_extended_list4rna(CL, extended_contacts(CL, rna.R, rna.extended2), s1, r1, s2, r2);
}

int residue_pair_extended_list4rna3(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  // The contacts act only through what they add to CL's library; the score itself is the plain
  // one.
  extended_contacts(CL, rna.R3, rna.extended3);
  return residue_pair_extended_list(CL, s1, r1, s2, r2);
}

int residue_pair_extended_list4rna4(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (!rna.folded) {
    rna.folded = true;
    // Folding has to come before the first load of the contacts, since they are read from the path
    // stored here. If "rna2" has already loaded them, the new path no longer changes them. A null
    // result keeps the path as it was.
    char *list = seq2rna_lib(CL->S, nullptr);
    if (list) snprintf(CL->rna_lib, sizeof CL->rna_lib, "%s", list);
  }
  return residue_pair_extended_list4rna2(CL, s1, r1, s2, r2);
}

int residue_pair_extended_list4rna_ref(Constraint_list *CL, int s1, int r1, int s2, int r2)
{
  if (!rna.Rref) {
    rna.Rref = declare_constraint_list_simple(CL->S);
    int n = 0;
    char **names = read_lib_list(CL->rna_lib, &n);
    // All listed libraries are read into the same list, so a pair is judged against their contacts
    // together.
    for (int i = 0; i < n; i++) read_constraint_list_file(rna.Rref, names[i]);
    free_char(names, -1);
  }
  return residue_pair_extended_list4rna(CL, rna.Rref, s1, r1, s2, r2);
}

// Whole-alignment sums of the percentage score.

namespace {

int ecl_raw_sum(Alignment *A, Constraint_list *CL, const std::vector<int> &rows, int factor)
{
  // The row number is passed on as the sequence number of CL, so the rows must be in CL's order
  // before positions are computed.
  if (CL->S) reorder_aln(A, CL->S->name, CL->S->nseq);
  int **pos = aln2pos_simple(A, A->nseq);
  long sum = 0;
  for (int c = 0; c < A->len_aln; c++)
    for (size_t a = 0; a < rows.size(); a++) {
      const int j = rows[a], pj = pos[j][c];
      // A position of 0 or less means that the row has no residue in this column.
      if (pj <= 0) continue;
      for (size_t b = a + 1; b < rows.size(); b++) {
        const int k = rows[b], pk = pos[k][c];
        if (pk > 0) sum += (long)factor * residue_pair_extended_list_pc(CL, j, pj, k, pk);
      }
    }
  free_int(pos, -1);
  return (int)sum;
}

}  // namespace

int aln2ecl_raw_score(Alignment *A, Constraint_list *CL)
{
  if (!A || !CL || !CL->residue_index) return 0;
  std::vector<int> rows((size_t)A->nseq);
  for (int i = 0; i < A->nseq; i++) rows[(size_t)i] = i;
  return ecl_raw_sum(A, CL, rows, 1);
}

int sub_aln2ecl_raw_score(Alignment *A, Constraint_list *CL, int n, const int *list)
{
  // The row numbers in list refer to A after it has been put in the order of CL's set.
  if (!A || !CL || !CL->residue_index || n <= 0 || !list) return 0;
  return ecl_raw_sum(A, CL, std::vector<int>(list, list + n), 10);
}
