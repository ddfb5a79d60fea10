/*
 * Resolves a mode name or an engine pointer to a row of one table and runs that engine on two
 * groups of alignment rows. pair_wise gets the engine from lookup, sends empty groups to
 * empty_pair_wise, and puts a Merge_check around the engines that must leave aligned rows. The
 * questions asked before a progressive run go through the same find_row, so their answer concerns
 * the row that pair_wise would use. add_seq2aln grows an alignment one sequence at a time on top
 * of pair_wise and keeps a name counter across calls.
 */
#include "msa/pair_dispatch.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "msa/master_pair.h"
#include "msa/outside_profile_pair.h"
#include "pairwise/banded_modes.h"
#include "pairwise/banded_pair.h"
#include "pairwise/collapse_pair.h"
#include "pairwise/domain_pair.h"
#include "pairwise/biphasic_pair.h"
#include "pairwise/gorbel_pair.h"
#include "pairwise/gotoh_pair.h"
#include "pairwise/idscore_pair.h"
#include "pairwise/kbest_local.h"
#include "pairwise/ktup.h"
#include "pairwise/lgp_pair.h"
#include "pairwise/linked_pair.h"
#include "pairwise/myers_miller.h"
#include "pairhmm/pair_hmm_posteriors.h"
#include "pairhmm/pair_viterbi.h"
#include "pairwise/subop_pair.h"
#include "pairwise/sw_pair.h"
#include "pairhmm/viterbi_aligners.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "base/strings.h"

namespace {

// What an engine leaves in the rows: MERGE aligns every row of both groups
// (the contract of pair_wise); PAIR aligns the first row of each group only;
// the others leave no merged rows (LOCAL a local segment, DOMAIN the domains
// of the local-domain mode, SCORE and LIBRARY only a score or library
// entries, DIAGNOSTIC prints a model and ends the run, REPORT reports the
// top local alignments of the two groups instead of merging them).
enum Role { MERGE, PAIR, LOCAL, DOMAIN, SCORE, LIBRARY, DIAGNOSTIC, REPORT };

// kind goes out to callers and steers empty_pair_wise, while role stays in this file and decides
// whether the rows are checked and whether a progressive run is refused. They are independent:
// gotoh_pair_wise and idscore_pair_wise are both kind 2, yet one is MERGE and the other SCORE.
struct Row {
  const char *name;
  Pair_wise_func engine;
  int kind;
  Role role;
};

// Order matters, because find_row stops at the first match and an engine may stand in two rows.
// gotoh_pair_wise also serves ssec_pair_wise, and myers_miller_pair_wise also serves default, so a
// lookup by engine alone reports the earlier name. An alias belongs below the row whose name
// should be reported.
const Row rows[] = {
    {"fasta_cdna_pair_wise", fasta_cdna_pair_wise, 2, PAIR},
    {"cfasta_cdna_pair_wise", cfasta_cdna_pair_wise, 2, PAIR},
    {"idscore_pair_wise", idscore_pair_wise, 2, SCORE},
    {"gotoh_pair_wise", gotoh_pair_wise, 2, MERGE},
    {"gotoh_pair_wise_lgp", gotoh_pair_wise_lgp, 2, MERGE},
    {"proba_pair_wise", proba_pair_wise, 2, LIBRARY},
    {"biphasic_pair_wise", biphasic_pair_wise, 2, MERGE},
    {"subop1_pair_wise", subop1_pair_wise, 2, LIBRARY},
    {"subop2_pair_wise", subop2_pair_wise, 2, LIBRARY},
    {"myers_miller_pair_wise", myers_miller_pair_wise, 2, MERGE},
    {"test_pair_wise", test_pair_wise, 2, MERGE},
    {"fasta_pair_wise", fasta_gotoh_pair_wise, 2, MERGE},
    {"cfasta_pair_wise", cfasta_gotoh_pair_wise, 2, MERGE},
    {"very_fast_pair_wise", very_fast_gotoh_pair_wise, 2, MERGE},
    {"gotoh_pair_wise_sw", gotoh_pair_wise_sw, 1, LOCAL},
    {"cfasta_sw_pair_wise", cfasta_gotoh_pair_wise_sw, 1, LOCAL},
    {"gotoh_pair_wise_lalign", gotoh_pair_wise_lalign, 3, REPORT},
    {"sim_pair_wise_lalign", sim_pair_wise_lalign, 3, REPORT},
    {"domain_pair_wise", domain_pair_wise, 4, DOMAIN},
    {"ssec_pair_wise", gotoh_pair_wise, 2, MERGE},
    {"ktup_pair_wise", ktup_pair_wise, 1, SCORE},
    {"precomputed_pair_wise", precomputed_pair_wise, 2, SCORE},
    {"default", myers_miller_pair_wise, 2, MERGE},
    {"viterbi_pair_wise", viterbi_pair_wise, 2, MERGE},
    {"viterbiL_pair_wise", viterbiL_pair_wise, 2, MERGE},
    {"viterbiD_pair_wise", viterbiD_pair_wise, 2, MERGE},
    {"seq_viterbi_pair_wise", seq_viterbi_pair_wise, 2, DIAGNOSTIC},
    {"gorbel_pair_wise", gorbel_pair_wise, 2, PAIR},
    {"glocal_pair_wise", glocal_pair_wise, 2, MERGE},
    {"linked_pair_wise", linked_pair_wise, 2, MERGE},
    {"razurodir_pair_wise", razurodir_pair_wise, 2, MERGE},
    {"linked_pair_wise_collapse", linked_pair_wise_collapse, 2, MERGE},
    {"hh_pair_wise", hh_pair_wise, 2, MERGE},
    {"co_pair_wise", co_pair_wise, 2, MERGE},
};
const int npw = (int)(sizeof rows / sizeof rows[0]);

// The buffer must hold the longest table name with its terminator; linked_pair_wise_collapse takes
// 26 bytes.
void copy_name(char *buffer, const char *name) {
  if (!buffer) return;
  const size_t n = strlen(name);
  memcpy(buffer, name, n + 1);
}

// The row of a mode: the first whose name matches or, failing that at a
// row, whose engine matches; -1 when none does. by_name tells which.
int find_row(Pair_wise_func engine, const char *dp_mode, bool *by_name) {
  // Name and engine are both tried at a row before the next one, so an engine match higher up
  // beats a name match further down: ssec_pair_wise together with the engine gotoh_pair_wise
  // yields the gotoh_pair_wise row. With a null engine only the name can match.
  for (int r = 0; r < npw; r++) {
    if (!dp_mode) {
      if (rows[r].engine == engine) return *by_name = false, r;
    } else if (vstrcmp(rows[r].name, dp_mode) == 0) {
      return *by_name = true, r;
    } else if (engine && rows[r].engine == engine) {
      return *by_name = false, r;
    }
  }
  return -1;
}

// Rewrites dp_mode in place, so a mode found by its engine goes on under the table's name, and
// later messages print that name. dp_mode and kind may be null, found may not.
const Row *lookup(Pair_wise_func engine, char *dp_mode, int *kind, Pair_wise_func *found) {
  bool by_name = false;
  const int r = find_row(engine, dp_mode, &by_name);
  if (r < 0) {
    fprintf(stderr, "\n[%s] is an unknown mode for dp_mode[FATAL]\n", dp_mode ? dp_mode : "");
    crash("\n");
    return nullptr;
  }
  if (dp_mode) copy_name(dp_mode, rows[r].name);
  if (kind) *kind = rows[r].kind;
  *found = by_name ? rows[r].engine : engine;
  return &rows[r];
}

// The residues of every row of both groups before a merge, checked after it:
// same residues in the same order (case aside), rows of one length.
class Merge_check {
 public:
  // Must be built before the engine runs, since the engine rewrites the rows in place; the saved
  // strings are copies.
  Merge_check(Alignment *A, int *ns, int **ls) {
    for (int g = 0; g < 2; g++)
      for (int k = 0; k < ns[g]; k++) residues_.push_back(residues(A->seq_al[ls[g][k]]));
  }
  // Walks the groups in the constructor's order, so that n pairs each row with its saved copy; ns
  // and ls must therefore be unchanged since then. The rows are read again through A, which lets
  // an engine move their storage.
  void verify(Alignment *A, int *ns, int **ls, const char *dp_mode) const {
    const int first = ls[0][0];
    const size_t width = strlen(A->seq_al[first]);
    size_t n = 0;
    for (int g = 0; g < 2; g++)
      for (int k = 0; k < ns[g]; k++) {
        const int row = ls[g][k];
        if (residues(A->seq_al[row]) != residues_[n++])
          printf_exit(EXIT_FAILURE, stderr,
                      "\ndp_mode %s lost or changed residues of the row %s while merging two groups "
                      "[FATAL:%s]\n",
                      dp_mode, A->name[row], PROGRAM);
        // This covers PAIR engines too: further members of a group, left at another width than the
        // first row, end the run here.
        if (strlen(A->seq_al[row]) != width)
          printf_exit(EXIT_FAILURE, stderr,
                      "\ndp_mode %s left rows of unequal length (%s: %d, %s: %d) while merging two groups "
                      "[FATAL:%s]\n",
                      dp_mode, A->name[first], (int)width, A->name[row], (int)strlen(A->seq_al[row]), PROGRAM);
      }
  }

 private:
  // AC-g and A-CG both reduce to acg and compare equal, while a swapped, lost or added residue
  // does not. The cast keeps tolower defined for characters with a negative value.
  static std::string residues(const char *row) {
    std::string r;
    for (const char *c = row; *c; c++)
      if (!is_gap(*c)) r += (char)tolower((unsigned char)*c);
    return r;
  }
  std::vector<std::string> residues_;
};

// Null stands for MERGE, DIAGNOSTIC and REPORT. A new text has to read on from the mode's name, as
// these do.
const char *refusal_text(Role role) {
  switch (role) {
    case PAIR: return "aligns two single sequences only";
    case LOCAL: return "keeps only a local segment of each sequence";
    case DOMAIN: return "aligns the domains of the local-domain mode only";
    case SCORE: return "only scores the two groups and leaves them unaligned";
    case LIBRARY: return "only adds residue pairs to the library and leaves the groups unaligned";
    default: return nullptr;
  }
}

}  // namespace

Pair_wise_func get_pair_wise_function(Pair_wise_func engine, char *dp_mode, int *kind) {
  Pair_wise_func found = nullptr;
  lookup(engine, dp_mode, kind, &found);
  return found;
}

// vcalloc zeroes the entries, and with size_count 3 a zero third entry already asks pair_wise for
// the master-sequence call. A plain call must set ns[2] to -1 itself.
Pair_call::Pair_call(int n, int size_count) {
  ns = static_cast<int *>(vcalloc((size_t)size_count, sizeof(int)));
  ls = static_cast<int **>(vcalloc(2, sizeof(int *)));
  for (int g = 0; g < 2; g++) ls[g] = static_cast<int *>(vcalloc((size_t)n + 1, sizeof(int)));
}

// Frees whatever ns points to by then, so a caller that replaces ns must leave a block that vfree
// accepts.
Pair_call::~Pair_call() {
  for (int g = 0; g < 2; g++) vfree(ls[g]);
  vfree(ls);
  vfree(ns);
}

int pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  // The entry count is read back from the memory block, so ns must come from vcalloc and not be a
  // local array. A two-entry ns takes the plain route. The master route leaves before the tag, the
  // parameter test and the check below.
  if (read_size_int(ns, sizeof(int)) == 3 && ns[2] != -1) return pair_wise_ms(A, ns, ls, CL);
  update_aln_random_tag(A);
  if (!CL->pw_parameters_set) {
    fprintf(stderr, "\nERROR pw_parameters_set must be set in pair_wise [FATAL]\n");
    crash("");
  }
  int kind = 0;
  Pair_wise_func engine = nullptr;
  const Row *row = lookup(CL->pair_wise, CL->dp_mode, &kind, &engine);
  if (!CL->get_dp_cost) CL->get_dp_cost = get_dp_cost;
  // Only the first character of each group's first row is tested, so a row made of gaps counts as
  // filled. The test follows lookup because it needs kind.
  if (!A->seq_al[ls[0][0]][0] || !A->seq_al[ls[1][0]][0]) return empty_pair_wise(A, ns, ls, CL, kind);
  // These roles leave no merged rows, so the residue and width check would stop a correct run.
  if (row->role != MERGE && row->role != PAIR) return engine(A, ns, ls, CL);
  const Merge_check check(A, ns, ls);
  const int score = engine(A, ns, ls, CL);
  check.verify(A, ns, ls, CL->dp_mode);
  return score;
}

const char *progressive_engine_refusal(const Constraint_list *CL, int nseq) {
  bool by_name = false;
  const int r = find_row(CL->pair_wise, CL->dp_mode, &by_name);
  if (r < 0) return "is an unknown mode for dp_mode";
  // With two sequences each group is a single row, which is all a PAIR engine aligns; a third
  // sequence would bring a group of two.
  if (rows[r].role == PAIR && nseq <= 2) return nullptr;
  return refusal_text(rows[r].role);
}

void check_progressive_engine(const Constraint_list *CL, int nseq) {
  bool by_name = false;
  if (find_row(CL->pair_wise, CL->dp_mode, &by_name) < 0)
    printf_exit(EXIT_FAILURE, stderr, "\n[%s] is an unknown mode for dp_mode (-dp_mode) [FATAL:%s]\n", CL->dp_mode,
                PROGRAM);
  const char *why = progressive_engine_refusal(CL, nseq);
  if (why)
    printf_exit(EXIT_FAILURE, stderr, "\n-dp_mode %s %s: it cannot build a progressive alignment [FATAL:%s]\n",
                CL->dp_mode, why, PROGRAM);
}

int pair_wise_reports(const Constraint_list *CL) {
  bool by_name = false;
  const int r = find_row(CL->pair_wise, CL->dp_mode, &by_name);
  return r >= 0 && (rows[r].role == DIAGNOSTIC || rows[r].role == REPORT);
}

int empty_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *, int kind) {
  // The group whose first row is empty is padded to the other's length: with l1 = 0 and l2 = 5, g
  // is 0 and its rows become five dashes. If both are empty nothing changes. Kinds 1 and 4 match
  // neither branch and leave the rows alone.
  if (kind == 2) {
    const int l1 = (int)strlen(A->seq_al[ls[0][0]]), l2 = (int)strlen(A->seq_al[ls[1][0]]);
    const int l = l1 > l2 ? l1 : l2;
    if (l == 0) return 0;
    const int g = l1 == 0 ? 0 : 1;
    // A row needs l characters and a terminator, so a declared_len equal to l is one short.
    if (A->declared_len <= l) realloc_aln2(A, A->max_n_seq, l + 1);
    for (int k = 0; k < ns[g]; k++) {
      char *row = A->seq_al[ls[g][k]];
      memset(row, '-', (size_t)l);
      row[l] = '\0';
    }
    A->score = A->score_aln = 0;
    A->len_aln = l;
  } else if (kind == 3) {
    // The multiple local result hangs on A->next, so an empty alignment takes the place of the
    // earlier one, which is freed first.
    Alignment *B = declare_aln(A->S);
    B->len_aln = B->score = B->score_aln = 0;
    free_aln(A->next);
    A->next = B;
    for (int g = 0; g < 2; g++)
      for (int k = 0; k < ns[g]; k++) A->seq_al[ls[g][k]][0] = '\0';
  }
  return 0;
}

namespace {
// A new alignment uses the value before the increment and appended rows the value after it: the
// first alignment's opening row ends in _0_1, a row appended next in _1_2.
int series = 0;
}

// CL may be null only while A is null, since appending hands it to pair_wise.
Alignment *add_seq2aln(Constraint_list *CL, Alignment *A, Sequence *seqs) {
  if (!seqs || seqs->nseq <= 0) return A;
  const int s = CL && CL->packed_seq_index ? seqs->nseq - 1 : 0;
  const char *seq = seqs->seq[s];
  const int len = (int)strlen(seq);
  if (!A) {
    A = declare_aln2(1, len + 1);
    A->S = seqs;
    snprintf(A->name[0], 101, "%s_%d_1", seqs->name[s], series++);
    snprintf(A->seq_al[0], (size_t)len + 1, "%s", seq);
    A->order[0][0] = s;
    A->order[0][1] = 0;
    A->nseq = 1;
    A->len_aln = len;
    return A;
  }
  const int row = A->nseq;
  // Room for the longer of the two plus a terminator: len_aln 40 and len 55 give 56.
  A = realloc_aln2(A, row + 1, std::max(A->len_aln, len) + 1);
  snprintf(A->name[row], 101, "%s_%d_%d", seqs->name[s], series, row + 1);
  snprintf(A->seq_al[row], (size_t)len + 1, "%s", seq);
  A->order[row][0] = s;
  A->order[row][1] = 0;
  A->nseq = row + 1;
  // Two entries, so pair_wise cannot take the master route.
  int *ns = static_cast<int *>(vcalloc(2, sizeof(int)));
  int **ls = declare_int(2, row + 1);
  ns[0] = row;
  ns[1] = 1;
  for (int i = 0; i < row; i++) ls[0][i] = i;
  ls[1][0] = row;
  pair_wise(A, ns, ls, CL);
  vfree(ns);
  free_int(ls, -1);
  return A;
}

// Row i is compared with sequence i without a look at A->order, so the rows must stand in the
// set's order. Unlike in Merge_check, case counts, and only the first 100000 residues are
// compared. A null set passes.
int check_integrity(Alignment *A, Constraint_list *CL) {
  const Sequence *S = CL->S;
  for (int i = 0; S && i < S->nseq && i < A->nseq; i++) {
    std::string row = A->seq_al[i];
    std::string ungapped;
    for (char c : row)
      if (!is_gap(c)) ungapped += c;
    if (ungapped.size() > 100000) ungapped.resize(100000);
    std::string seq = S->seq[i];
    if (seq.size() > 100000) seq.resize(100000);
    if (ungapped != seq) {
      HERE("***** Integrity loss:%s\n%s\n\n%s\n%s *****", A->name[i], ungapped.c_str(), S->name[i], seq.c_str());
      myexit(0);
    }
  }
  return 1;
}
