// Alignment assembly and block steps: concatenation of alignments, groups
// of rows collapsed or written out, blocks of columns, annotation merging.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_concat.h"
#include "alnutil/aln_convert.h"
#include "alnutil/aln_residues.h"
#include "alnutil/aln_similarity.h"
#include "alnutil/aln_unalign.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/residue_filters.h"
#include "formats/aln_readers.h"
#include "alphabet/matrices.h"
#include "formats/format_identify.h"
#include "reformat/block_realign.h"
#include "reformat/reformat_steps.h"
#include "reformat/step_support.h"
#include "msa/aln_graph.h"
#include "msa/child_aln.h"
#include "msa/seq_chain.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_scan.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/arrays.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// Joins alignments, cuts rows or columns out of them and realigns or shifts parts of the target.
// Steps enter through assembly_step, which compares the step's name and either calls a helper
// above it or hands the target to a library routine. A new alignment goes into s->target->A,
// through replace_target_aln when the old record has to be released, and several steps then derive
// the sequence set from it. Steps whose result is printed end the run instead of returning.
bool is(const Reformat_step *s, const char *name) { return strcmp(s->name, name) == 0; }

// An alignment file read whole (free with release_aln); an unreadable file
// ends the run.
Alignment *read_aln_file(const Reformat_step *s, const char *file)
{
  Alignment *B = main_read_aln(file, nullptr);
  if (!B) step_fail(s, "could not read the alignment file %s", file);
  return B;
}

// free_aln hands back the sequence set that was attached to the alignment, and the set is freed
// separately. Use this only for an alignment that owns its set, such as one from read_aln_file; a
// set shared with a data set must not go through here.
void release_aln(Alignment *B)
{
  Sequence *S = free_aln(B);
  free_sequence(S, -1);
}

// The pieces come from one of three places: the second data set's alignment when no word follows
// the step name, the files named by the words, or the files named by the target's own rows. With
// rows f1, f2 and f3, f1 is copied, f2 is joined to it, and f3 is joined to that result.
void cat_aln(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  if (s->other && s->other->A && s->n < 2) {
    Alignment *R = concatenate_aln(A, s->other->A, nullptr);
    // A join that comes back without a set borrows the target's. This path returns before the
    // rebuild at the end, so the target keeps its present sequences.
    if (!R->S) R->S = s->target->S;
    replace_target_aln(s, R);
    return;
  }
  Alignment *R = nullptr;
  // Only word 1 is tested. If it is an alignment, every word is read as a file and an unreadable
  // one ends the run; if not, word 1 is the spacer put between files named by the rows.
  if (s->n > 1 && is_aln(s->words[1])) {
    R = copy_aln(A, nullptr);
    for (int k = 1; k < s->n; k++) {
      Alignment *B = read_aln_file(s, s->words[k]);
      Alignment *C = concatenate_aln(R, B, nullptr);
      free_aln(R);
      release_aln(B);
      R = C;
    }
  } else {
    // the target's rows name the files to join
    const char *spacer = step_word(s, 1);
    for (int i = 0; i < A->nseq; i++) {
      Alignment *B = read_aln_file(s, A->name[i]);
      if (!R) {
        R = copy_aln(B, nullptr);
        // B's set is freed by release_aln at the end of this pass, so the copy must not keep a
        // pointer to it.
        R->S = nullptr;
      } else {
        Alignment *C = concatenate_aln(R, B, spacer);
        free_aln(R);
        R = C;
      }
      release_aln(B);
    }
    if (!R) step_fail(s, "the alignment names no alignment file");
  }
  // No existing set describes the joined rows. The pointer is cleared, the join becomes the
  // target, and only then can rebuild_target_seq read it to make the matching set.
  R->S = nullptr;
  replace_target_aln(s, R);
  rebuild_target_seq(s);
}

// Every listed file is read twice, once for each side, and the pairs are visited in the same
// order, so the two printed records match piece by piece. With three rows all within the limits,
// the pairs are 0-1, 0-2 and 1-2: record A gets rows 0, 0, 1 and record B gets rows 1, 2, 2.
void msalist2cat_pwaln(Reformat_step *s)
{
  int min = 0, max = 100;
  // The limits are read only when both are given; otherwise 0..100 stands. Both ends are
  // inclusive.
  if (s->n == 3) {
    min = step_checked_int(s, 1, "the minimum identity", 0, 100);
    max = step_checked_int(s, 2, "the maximum identity", 0, 100);
  }
  Sequence *S = s->target->S;
  if (!S) step_fail(s, "needs a list of alignment files as sequence names");
  fprintf(stdout, ">A\n");
  for (int side = 0; side < 2; side++) {
    if (side == 1) fprintf(stdout, "\n>B\n");
    for (int k = 0; k < S->nseq; k++) {
      HERE("process %s", S->name[k]);
      Alignment *B = read_aln_file(s, S->name[k]);
      for (int i = 0; i < B->nseq - 1; i++)
        for (int j = i + 1; j < B->nseq; j++) {
          int id = get_seq_sim(B->seq_al[i], B->seq_al[j], "-", "");
          if (min <= id && id <= max) fprintf(stdout, "xxx%s", B->seq_al[side == 0 ? i : j]);
        }
      release_aln(B);
    }
  }
  fprintf(stdout, "\n");
  myexit(0);
}

// The residues of row r counted to the end.
int residue_count(Alignment *A, int r)
{
  int k = 0;
  for (int c = 0; c < A->len_aln; c++) k += !is_gap(A->seq_al[r][c]);
  return k;
}

// The cut is made on a copy, and the result is then copied back into the target's own record, so
// pointers to that record stay valid. The target's sequence set is not rebuilt here.
void extract_block(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  Alignment *X;
  Alignment *B = copy_aln(A, nullptr);
  // An existing file wins over a row of the same name.
  if (s->n > 1 && check_file_exists(s->words[1])) {
    X = extract_aln3(B, s->words[1]);
  } else {
    const char *name = s->words[1];
    const bool cons = !strcmp(name, "cons");
    const int row = cons ? -1 : name_is_in_list(name, A->name, A->nseq, 100);
    if (!cons && row < 0) step_fail(s, "%s is neither a row of the alignment nor \"cons\"", name);
    // Positions count residues for a named row and columns for "cons". A row with 50 residues
    // takes a start of 0..49 and an end of 0..50; "cons" over 80 columns takes 0..80 and 0..81. A
    // row of gaps alone has no valid start, so the run ends.
    const int last = cons ? A->len_aln : residue_count(A, row);
    const int start = step_checked_int(s, 2, "the block start", 0, cons ? last : last - 1);
    const int end = step_checked_int(s, 3, "the block end", 0, cons ? last + 1 : last);
    // An end of 0 is exempt from the order check and is passed on as it stands.
    if (end != 0 && end <= start) step_fail(s, "the block end %d is not after its start %d", end, start);
    X = extract_aln2(B, start, end, name);
  }
  copy_aln(X, A);
  // The extraction may return B itself, which must then be freed only once.
  if (X != B) free_aln(X);
  free_aln(B);
}

void extract_pos_list(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  if (s->n < 2) step_fail(s, "needs column positions, ranges or a file of them");
  // a word that is no column number nor range is refused; an illegal range
  // or column is warned about by the selection, which then keeps the
  // alignment unchanged or skips the column
  if (!check_file_exists(s->words[1]))
    for (int k = 1; k < s->n; k++) {
      // Any word with a dash counts as a range here, so "5-20" and "12" pass while "abc" ends the
      // run.
      const char *w = s->words[k];
      if (!strchr(w, '-') && !is_number(w)) step_fail(s, "%s is neither a column number nor a range", w);
    }
  Alignment *R = alnpos_list2block(A, s->n - 1, s->words + 1);
  if (R != A) replace_target_aln(s, R);
}

// A sequence word: a 1-based row number or a row name.
int forced_row(const Reformat_step *s, Alignment *A, const char *w)
{
  // A numeric word is taken as a row number, so "3" means index 2 even if some row is named "3".
  const int row = is_number(w) ? atoi(w) - 1 : name_is_in_list(w, A->name, A->nseq, 100);
  if (row < 0 || row >= A->nseq) step_fail(s, "wrong sequence index: %s is not a row of the alignment", w);
  return row;
}

// Turns a 1-based residue word into a 0-based index, counting without gaps. In a row of 7 residues
// "7" gives 6 and "8" ends the run.
int forced_residue(const Reformat_step *s, Alignment *A, int row, const char *w)
{
  const int n = residue_count(A, row);
  if (!is_number(w) || atoi(w) < 1 || atoi(w) > n)
    step_fail(s, "residue %s of %s is outside 1..%d", w, A->name[row], n);
  return atoi(w) - 1;
}

// The pairs are collected first, from a library file or from four words, and then applied one
// after another. Each call works on the alignment the previous one returned, which is why pairs
// are given as residues and not as columns that may have moved.
void force_aln(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  std::vector<std::vector<std::string>> pairs;
  if (s->n == 2) {
    if (!token_is_in_file(s->words[1], "ZV_LIB_FORMAT_02")) {
      fprintf(stderr, "\nERROR: force_aln requires files in ZV_LIB_FORMAT_02 [FATAL:%s]", PROGRAM);
      myexit(1);
    }
    char ***lines = file2list(s->words[1], " \t\n\r");
    for (int l = 1; lines && lines[l]; l++) {
      char **w = lines[l];
      if (atoi(w[0]) == -1) break;
      // Entry 0 holds the number of entries in the line, itself included, so 7 is the least that
      // makes w[6] readable.
      if (atoi(w[0]) < 7) step_fail(s, "line %d of %s does not hold a residue pair", l + 1, s->words[1]);
      // The words are copied into strings because the lines are freed before the pairs are used.
      pairs.push_back({w[1], w[3], w[4], w[6]});
    }
    for (int l = 0; lines && lines[l]; l++) free_char(lines[l], -1);
    vfree(lines);
  } else {
    pairs.push_back({s->words[1], s->words[2], s->words[3], s->words[4]});
  }
  for (const auto &p : pairs) {
    fprintf(stderr, "\nFORCE: %s %s %s %s", p[0].c_str(), p[1].c_str(), p[2].c_str(), p[3].c_str());
    const int r1 = forced_row(s, A, p[0].c_str()), r2 = forced_row(s, A, p[2].c_str());
    const int x1 = forced_residue(s, A, r1, p[1].c_str()), x2 = forced_residue(s, A, r2, p[3].c_str());
    A = add_constraint2aln(A, r1, x1, r2, x2);
  }
  fprintf(stderr, "\n");
  s->target->A = A;
}

void assembly_step(Reformat_step *s)
{
  // This step needs only a list of names, so it is handled before step_aln demands an alignment.
  if (is(s, "msalist2cat_pwaln")) return msalist2cat_pwaln(s);
  Alignment *A = step_aln(s);
  if (is(s, "cat_aln")) {
    cat_aln(s);
  } else if (is(s, "paralogous_cat")) {
    if (!s->other || !s->other->S) step_fail(s, "needs the set of names as a second input (-in2)");
    const char *mode = step_word(s, 1);
    if (!(mode && !strcmp(mode, "voronoi")) && !s->other->S->weights)
      step_fail(s, "the second input carries no weights: use the mode voronoi");
    Alignment *R = orthologous_concatenate_aln(A, s->other->S, mode);
    if (R != A) replace_target_aln(s, R);
  } else if (is(s, "collapse_aln")) {
    if (s->n < 2) step_fail(s, "needs a group file, or a group name followed by row names");
    // aln2collapsed_aln frees A and gives its result a new set
    if (s->target->A == A) s->target->A = nullptr;
    Alignment *R = aln2collapsed_aln(A, s->n - 1, s->words + 1);
    s->target->A = R;
    // The result must already be the target's alignment, because replace_target_seq also points
    // that alignment at the new set.
    replace_target_seq(s, R->S);
  } else if (is(s, "extract_aln")) {
    if (s->n < 2) step_fail(s, "needs a group file or group name lists");
    aln2sub_aln_file(A, s->n - 1, s->words + 1);
    myexit(0);
  } else if (is(s, "extract_block")) {
    extract_block(s);
  } else if (is(s, "extract_pos_list")) {
    extract_pos_list(s);
  } else if (is(s, "merge_annotation")) {
    Alignment *annotation = s->score ? s->score->A : nullptr;
    const char *name = step_word(s, 1);
    if (name && name_is_in_list(name, A->name, A->nseq, 100) < 0)
      step_fail(s, "%s is not a row of the alignment", name);
    merge_annotation(A, annotation, name);
    rebuild_target_seq(s);
  } else if (is(s, "realign_block")) {
    const int first = step_checked_int(s, 1, "the first column", 0, A->len_aln);
    const int last = step_checked_int(s, 2, "the last column", 1, A->len_aln + 1);
    if (last <= first) step_fail(s, "the last column %d is not after the first %d", last, first);
    const char *program = s->n == 4 ? s->words[3] : nullptr;
    if (!realign_block(A, first, last, program))
      step_fail(s, "the aligner %s gave no alignment", program ? program : "(this program)");
  } else if (is(s, "seq2msa")) {
    if (!s->target->S) rebuild_target_seq(s);
    Sequence *S = s->target->S;
    if (!S || S->nseq < 2) step_fail(s, "needs at least two sequences");
    // The matrix is loaded only to prove that the name is known and is freed at once; the aligner
    // receives the name. An empty word skips the test.
    if (s->words[1][0]) {
      int **m = probe_matrice(s->words[1]);
      if (!m) step_fail(s, "%s is not a substitution matrix", s->words[1]);
      free_int(m, -1);
    }
    replace_target_aln(s, simple_progressive_aln(S, nullptr, nullptr, s->words[1]));
  } else if (is(s, "force_aln")) {
    force_aln(s);
  } else if (is(s, "aln2unalign")) {
    Alignment *copy = copy_aln(A, nullptr);
    // This private set serves only the threading of the copy and is freed before unalign_aln reads
    // the copy.
    Sequence *own = aln2seq(A);
    copy = thread_seq_struc2aln(copy, own);
    free_sequence(own, -1);
    A = unalign_aln(A, copy, step_int(s, 1, 0));
    free_aln(copy);
    s->target->A = A;
    rebuild_target_seq(s);
  } else if (is(s, "unalign_groups")) {
    s->target->A = unalign_aln_2(A, nullptr, 0);
  } else if (is(s, "chain")) {
    Alignment *interest = step_other_aln(s);
    replace_target_aln(s, seq2seq_chain(A, interest, s->n > 2 ? s->words[2] : nullptr));
  }
}

}  // namespace

void connect_assembly_steps()
{
  set_reformat_step_family(REFORMAT_ASSEMBLY, [](Reformat_step *s) { run_keeping_case(s, assembly_step); });
}
