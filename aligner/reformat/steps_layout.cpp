// Alignment layout and order steps: residue numbers, line length, gap and
// lower-case removal, row and column order, transposition, inversion,
// resampling, random alignments, residue cutting and name clean-up.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_concat.h"
#include "alnutil/aln_convert.h"
#include "alnutil/aln_random.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/gap_trim.h"
#include "alnutil/residue_filters.h"
#include "formats/aln_writers.h"
#include "reformat/reformat_steps.h"
#include "reformat/step_support.h"
#include "formats/seq_readers.h"
#include "trees/newick_trees.h"
#include "trees/tree_builders.h"
#include "pairwise/ssec_model.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "system/tmp_files.h"

namespace {

// Reorders, turns, resamples, shortens or renames the target alignment. layout_step picks the work
// by the step's name; in-place edits of residues are mostly followed by rebuild_target_seq, while
// newly made alignments enter through replace_target_aln. Orders given by a tree, by another
// alignment or by inversion are first turned into a list of names, which reorder_by_names applies.
const char *const AMINO_ACIDS = "acdefghiklmnpqrstvwy";

bool is(const Reformat_step *s, const char *name) { return strcmp(s->name, name) == 0; }

// A row order given as names (reorder_aln keeps only the rows named).
void reorder_by_names(Alignment *A, const std::vector<std::string> &names)
{
  // reorder_aln takes writable char pointers, so the names are copied and the list points into the
  // copies. The copy must not be resized once the pointers are taken, and it has to outlive the
  // call.
  std::vector<char *> list;
  std::vector<std::string> copy = names;
  for (std::string &n : copy) list.push_back(&n[0]);
  reorder_aln(A, list.data(), (int)list.size());
}

void reorder(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  // The word counts only when it is the sole one. With no word, several words or an unknown one,
  // the order comes from the second input's alignment.
  const char *mode = s->n == 2 ? s->words[1] : "";
  if (!strcmp(mode, "random")) {
    aln2random_order(A);
  } else if (!strcmp(mode, "invert")) {
    std::vector<std::string> names;
    // Rows a, b, c are listed as c, b, a. All of them stay, so the set is not rebuilt.
    for (int i = A->nseq - 1; i >= 0; i--) names.emplace_back(A->name[i]);
    reorder_by_names(A, names);
  } else if (!strcmp(mode, "scramble")) {
    aln2scramble_seq(A);
  } else if (!strcmp(mode, "tree")) {
    if (!s->other || !s->other->T) step_fail(s, "the order \"tree\" needs a tree in the second input");
    Sequence *leaves = tree2seq(s->other->T, nullptr);
    std::vector<std::string> names;
    // Rows that are not leaves of the tree are dropped by the reordering, so the sequence set has
    // to be rebuilt afterwards to hold the same rows.
    for (int i = 0; leaves && i < leaves->nseq; i++) names.emplace_back(leaves->name[i]);
    free_sequence(leaves, -1);
    reorder_by_names(A, names);
    rebuild_target_seq(s);
  } else {
    // the order of the other data set's rows, keeping the rows both share
    Alignment *B = step_other_aln(s);
    Sequence *kept = trim_aln_seq_name(B, A);
    std::vector<std::string> names;
    for (int i = 0; kept && i < kept->nseq; i++) names.emplace_back(kept->name[i]);
    free_sequence(kept, -1);
    reorder_by_names(A, names);
    rebuild_target_seq(s);
  }
}

// Columns are moved by turning the alignment so that they become rows, reordering those rows and
// turning it back. A mode other than "tree" or "random" leaves the column order as it was.
void reorder_column(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  const char *mode = step_word(s, 1) ? s->words[1] : "";
  Alignment *R = rotate_aln(A, nullptr);
  if (!strcmp(mode, "tree")) {
    // the columns in the order of the leaves of a tree of the columns
    tnode *T = tree_compute(R, s->n - 2, s->words + 2);
    // step_fail does not return, so the turned copy is released first.
    if (!T) {
      free_aln(R);
      step_fail(s, "no tree of the columns came from the tree words");
    }
    // The tree of the columns stays with the target as its new tree, so the old one is freed and T
    // is not.
    if (s->target->T) free_tree(s->target->T);
    s->target->T = T;
    Sequence *leaves = tree2seq(T, nullptr);
    std::vector<std::string> names;
    for (int i = 0; leaves && i < leaves->nseq; i++) names.emplace_back(leaves->name[i]);
    free_sequence(leaves, -1);
    reorder_by_names(R, names);
  } else if (!strcmp(mode, "random")) {
    aln2random_order(R);
  }
  Alignment *R2 = rotate_aln(R, nullptr);
  free_aln(R);
  // Turning twice loses the row names. Only columns have moved, so row i is still row i and takes
  // its name from A. This must come before replace_target_aln, which may free A.
  for (int i = 0; i < R2->nseq && i < A->nseq; i++) strcpy(R2->name[i], A->name[i]);
  replace_target_aln(s, R2);
  rebuild_target_seq(s);
}

// The words are the position, the length to cut, the number of cuts and a random flag. Position 0
// asks for a random place, and only then can the cut be repeated.
void remove_aa(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  int pos = atoi(s->words[1]), len = atoi(s->words[2]), cycles = atoi(s->words[3]);
  const int random = atoi(s->words[4]);
  if (pos < 0 || pos > A->len_aln) step_fail(s, "position %d is outside the alignment (1..%d)", pos, A->len_aln);
  if (len < 0) step_fail(s, "the length %d is negative", len);
  // With a length of 10, 30 columns are refused and 31 are enough.
  if (pos == 0 && A->len_aln <= 3 * len)
    step_fail(s, "a random position needs an alignment longer than three times the length %d", len);
  // The sign of the length carries the random flag to probabilistic_rm_aa. The checks above need
  // the plain length, so the sign changes only after them.
  if (random == 1) len = -len;
  if (pos != 0 && cycles > 1) {
    fprintf(stderr,
            "\nWARNING: rm_aa, position (pos) and iteration number (n) simulatneously defined. Iteration number reset "
            "to 1 [%s]\n",
            PROGRAM);
    // A fixed position is cut once: position 12 with 5 cycles makes a single cut.
    cycles = 1;
  }
  // Zero or negative cycles leave the target untouched.
  if (cycles <= 0) return;
  // each cut frees the set it replaces: start from none so that the data
  // set's own sequences are released only through replace_target_seq
  Sequence *before = A->S;
  A->S = nullptr;
  // Each cut starts from the alignment that the previous one returned.
  for (int c = 0; c < cycles; c++) A = probabilistic_rm_aa(A, pos, len);
  Sequence *cut = A->S;
  // The old set goes back first, so that replace_target_seq can release it if no data set still
  // uses it and then attach the new one.
  A->S = before;
  replace_target_seq(s, cut);
}

// Cuts each row name at its first underscore: "abc_X_1" becomes "abc". The scan starts at index 1,
// so a name beginning with an underscore keeps just that character and is never emptied. The names
// in the sequence set are not changed here.
void rm_target_pdb(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  for (int i = 0; i < A->nseq; i++) {
    char *name = A->name[i];
    for (int k = 1; name[k]; k++)
      if (name[k] == '_' || name[k - 1] == '_') {
        name[k] = '\0';
        break;
      }
  }
}

// The renaming is done by an outside script on a temporary FASTA copy, so the new names come back
// as a sequence set. That set is installed first, because rebuild_target_aln makes the alignment
// from the target's sequences.
void name2unique_name(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  std::string in = vtmpnam(nullptr), out = vtmpnam(nullptr);
  output_fasta_aln(in.c_str(), A);
  // Both paths are quoted because the command passes through a shell, which also handles the
  // redirection.
  std::string command = "fasta_aln2fasta_aln_unique_name.pl " + shell_quote_text(in.c_str()) + " >" +
                        shell_quote_text(out.c_str());
  if (my_system(command.c_str()) != 0) step_fail(s, "the renaming script failed");
  Sequence *S = get_fasta_sequence(out.c_str(), nullptr);
  if (!S) step_fail(s, "the renaming script gave no sequences");
  replace_target_seq(s, S);
  rebuild_target_aln(s, 1);
}

void random_aln(Reformat_step *s)
{
  // No word gives one sequence of length 0, one word gives that many sequences of length 100, and
  // two words give both numbers.
  int count = 1, len = 0;
  if (s->n == 2) {
    count = step_checked_int(s, 1, "the number of sequences", 0, INT_MAX);
    len = 100;
  } else if (s->n > 2) {
    count = step_checked_int(s, 1, "the number of sequences", 0, INT_MAX);
    len = step_checked_int(s, 2, "the length", 0, INT_MAX);
  }
  replace_target_aln(s, make_random_aln(nullptr, count, len, AMINO_ACIDS));
  rebuild_target_seq(s);
}

void layout_step(Reformat_step *s)
{
  if (is(s, "landscape")) {
    set_landscape_msa(step_int(s, 1, 0));
    return;
  }
  if (is(s, "random")) return random_aln(s);
  // The two steps above work without an alignment; all the others end the run here if the target
  // has none.
  Alignment *A = step_aln(s);
  if (is(s, "seqnos")) {
    A->output_res_num = 1;
  } else if (is(s, "original_seqnos")) {
    A->output_res_num = 2;
  } else if (is(s, "add_scale")) {
    s->target->A = aln2scale(A, step_word(s, 1));
  } else if (is(s, "ungap")) {
    // The alignment is made again from the set, so a target without sequences gets them from its
    // rows first.
    if (!s->target->S) rebuild_target_seq(s);
    s->target->A = seq2aln(s->target->S, A, 1);
  } else if (is(s, "rmgap") || is(s, "rm_gap")) {
    ungap_aln_n(A, step_int(s, 1, 100));
    rebuild_target_seq(s);
  } else if (is(s, "rmgap_col")) {
    // remove_gap_column works on this local copy of at most 99 characters, which leaves the step's
    // word unchanged.
    char rows[100];
    snprintf(rows, sizeof rows, "%s", s->words[1]);
    remove_gap_column(A, rows);
  } else if (is(s, "rmlower") || is(s, "rm_lower")) {
    RmLowerInAln(A, step_word(s, 1));
    rebuild_target_seq(s);
  } else if (is(s, "reorder")) {
    reorder(s);
  } else if (is(s, "reorder_column")) {
    reorder_column(s);
  } else if (is(s, "rotate")) {
    replace_target_aln(s, rotate_aln(A, s->words[1]));
    rebuild_target_seq(s);
  } else if (is(s, "invert")) {
    invert_aln(A);
    rebuild_target_seq(s);
  } else if (is(s, "aln2random_aln")) {
    aln2random_aln(A, step_word(s, 1));
    rebuild_target_seq(s);
  } else if (is(s, "aln2sample")) {
    // Without a word the column count passed is 0.
    aln2sample(A, s->n > 1 ? step_checked_int(s, 1, "the number of columns", 0, INT_MAX) : 0);
    rebuild_target_seq(s);
  } else if (is(s, "aln2bootstrap")) {
    aln2bootstrap(A, s->n > 1 ? step_checked_int(s, 1, "the number of columns", 0, INT_MAX) : 0);
    rebuild_target_seq(s);
  } else if (is(s, "aln2replicate")) {
    // The number is checked here, but aln2N_replicate receives the word as text.
    if (s->n > 1) step_checked_int(s, 1, "the number of replicates", 0, INT_MAX);
    aln2N_replicate(A, step_word(s, 1), step_word(s, 2));
  } else if (is(s, "remove_aa")) {
    remove_aa(s);
  } else if (is(s, "aln2short_aln")) {
    aln2short_aln(A, s->words[1], s->words[2], atoi(s->words[3]));
    rebuild_target_seq(s);
  } else if (is(s, "rm_target_pdb")) {
    rm_target_pdb(s);
  } else if (is(s, "name2unique_name")) {
    name2unique_name(s);
  } else if (is(s, "clean_maln")) {
    if (!s->score || !s->score->A) {
      fprintf(stderr, "\n[You Need an evaluation File: Change the output format][FATAL:%s]\n", PROGRAM);
      myexit(1);
    }
    // The score alignment is converted to numbers before clean_maln compares against it, and it
    // stays converted for later steps.
    s->score->A = aln2number(s->score->A);
    s->target->A = clean_maln(A, s->score->A, step_int(s, 1, 1), step_int(s, 2, 1));
  }
}

}  // namespace

void connect_layout_steps()
{
  set_reformat_step_family(REFORMAT_LAYOUT, [](Reformat_step *s) { run_keeping_case(s, layout_step); });
}
