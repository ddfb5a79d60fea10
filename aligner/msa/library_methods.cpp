/*
 * Runs one alignment job and turns its result into constraint-list entries. seq2list chooses by
 * method name or template: most pair methods go through fast_pair, which aligns two sequences with
 * settings that method2pw_cl derives from a table and caches in the method. The best-pair
 * selectors swap another method into the job and call seq2list again, while profile2list swaps in
 * a set of profile members, calls it for each member pair and maps the results to profile columns.
 * These nested calls change the job, the list or the templates temporarily, so whatever was
 * replaced must be put back before returning.
 */
#include "msa/library_methods.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "alnutil/idscore.h"
#include "alnutil/profiles.h"
#include "alnutil/templates.h"
#include "alphabet/dinucleotides.h"
#include "alphabet/matrix_scores.h"
#include "alphabet/seq_type.h"
#include "library/aln2lib.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "library/extension_modes.h"
#include "library/lib_jobs.h"
#include "library/master_lib.h"
#include "library/matrix_scores.h"
#include "library/matrix_utils.h"
#include "library/method_log.h"
#include "library/residue_pairs.h"
#include "methods/method_file.h"
#include "methods/method_table.h"
#include "library/profile_scores.h"
#include "library/triplet_scores.h"
#include "msa/pair_dispatch.h"
#include "pairwise/cdna_pair.h"
#include "pairwise/gotoh_pair.h"
#include "pairwise/kbest_local.h"
#include "pairwise/ktup.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/var_store.h"

namespace {

// ---------------------------------------------------------------------------
// The pairwise settings of the internal methods
// ---------------------------------------------------------------------------

enum Cost { COST_KEPT, COST_SLOW, COST_PROFILE, COST_PLAIN };
// The KEPT values leave the function copied from the run's list in place.
enum Scorer { SCORE_KEPT, SCORE_MATRIX, SCORE_BLAST_PROFILE, SCORE_EXTENDED, SCORE_DIAA, SCORE_TM, SCORE_MONOAA,
              SCORE_CDNA };

// One row of settings may serve several method names; smaller differences between those names are
// applied later in method2pw_cl.
struct Pw_row {
  // Unfilled places are null, and row_has skips them.
  const char *names[3];
  const char *dp_mode;   // null: the engine below is set directly
  Pair_wise_func engine;
  bool group;            // sim_matrix receives the type's group name
  bool no_library;       // residue_index set to none
  Cost cost;
  Scorer scorer;
  int extend_jit;        // -1: kept
};

// The last two rows are also addressed by position, as n_pw_rows - 2 and n_pw_rows - 1, so new
// rows must go in front of them.
const Pw_row pw_rows[] = {
    {{"fast_pair"}, "fasta_pair_wise", nullptr, true, true, COST_SLOW, SCORE_MATRIX, 0},
    {{"ifast_pair"}, "fasta_pair_wise", nullptr, true, false, COST_KEPT, SCORE_KEPT, -1},
    {{"diag_fast_pair", "idiag_fast_pair"}, "fasta_pair_wise", nullptr, true, true, COST_SLOW, SCORE_MATRIX, 0},
    {{"blast_pair"}, nullptr, gotoh_pair_wise, true, true, COST_KEPT, SCORE_BLAST_PROFILE, 0},
    {{"lalign_blast_pair"}, nullptr, sim_pair_wise_lalign, true, true, COST_KEPT, SCORE_BLAST_PROFILE, 0},
    {{"viterbi_pair"}, "viterbi_pair_wise", nullptr, false, true, COST_SLOW, SCORE_MATRIX, 0},
    {{"glocal_pair"}, "glocal_pair_wise", nullptr, true, true, COST_SLOW, SCORE_MATRIX, 0},
    {{"test_pair"}, "test_pair_wise", nullptr, false, false, COST_KEPT, SCORE_KEPT, -1},
    {{"sticky_pair"}, "gotoh_pair_wise_lgp_sticky", nullptr, true, true, COST_PROFILE, SCORE_MATRIX, 0},
    {{"slow_pair"}, "myers_miller_pair_wise", nullptr, true, true, COST_PROFILE, SCORE_MATRIX, 0},
    {{"islow_pair"}, "myers_miller_pair_wise", nullptr, true, false, COST_SLOW, SCORE_EXTENDED, 1},
    {{"subop1_pair"}, "subop1_pair_wise", nullptr, true, true, COST_SLOW, SCORE_MATRIX, 0},
    {{"biphasic_pair"}, "biphasic_pair_wise", nullptr, true, true, COST_PROFILE, SCORE_MATRIX, 0},
    {{"proba_pair"}, "proba_pair_wise", nullptr, true, true, COST_SLOW, SCORE_MATRIX, 0},
    {{"diaa_slow_pair"}, "gotoh_pair_wise_lgp", nullptr, true, true, COST_SLOW, SCORE_DIAA, 0},
    {{"r_slow_pair"}, "gotoh_pair_wise_lgp", nullptr, true, true, COST_SLOW, SCORE_MATRIX, 0},
    {{"tm_slow_pair"}, "myers_miller_pair_wise", nullptr, true, true, COST_SLOW, SCORE_TM, 0},
    {{"monoaa_slow_pair"}, "gotoh_pair_wise_lgp", nullptr, true, true, COST_SLOW, SCORE_MONOAA, 0},
    {{"subop2_pair"}, "subop2_pair_wise", nullptr, true, true, COST_SLOW, SCORE_MATRIX, 0},
    {{"exon2_pair", "exon3_pair", "exon_pair"}, "myers_miller_pair_wise", nullptr, true, true, COST_KEPT,
     SCORE_MATRIX, 0},
    {{"lalign_len_pair", "lalign_id_pair"}, nullptr, sim_pair_wise_lalign, true, true, COST_SLOW, SCORE_MATRIX, 0},
    {{"tm_lalign_id_pair"}, nullptr, sim_pair_wise_lalign, true, true, COST_SLOW, SCORE_TM, 0},
    {{"cdna_cfast_pair"}, "cfasta_cdna_pair_wise", nullptr, false, true, COST_PLAIN, SCORE_CDNA, 0},
    {{"cdna_fast_pair"}, "fasta_cdna_pair_wise", nullptr, false, true, COST_PLAIN, SCORE_CDNA, 0},
};
const int n_pw_rows = (int)(sizeof pw_rows / sizeof pw_rows[0]);

bool row_has(const Pw_row &r, const char *name) {
  for (const char *n : r.names)
    if (n && strcmp(n, name) == 0) return true;
  return false;
}

// The row of a method name, or -1; the last row also takes any name that
// begins with "cdna_fast_pair".
int pw_row_of(const char *name) {
  // Exact names are tried over the whole table before the prefix rule, so a longer name such as
  // "cdna_fast_pair_x" reaches the last row only when no row lists it.
  for (int r = 0; r < n_pw_rows; r++)
    if (row_has(pw_rows[r], name)) return r;
  if (strncmp(name, "cdna_fast_pair", 14) == 0) return n_pw_rows - 1;
  return -1;
}

[[noreturn]] void not_available(const char *what, const char *method) {
  printf_exit(EXIT_FAILURE, stderr, "\nERROR: %s of the method %s is not available in this build [FATAL:%s]\n", what,
              method, PROGRAM);
  // Keeps the noreturn promise even if the compiler cannot tell that printf_exit ends the run.
  abort();
}

// An unset type becomes an empty string, so callers can pass the result to strcmp without a null
// test.
const char *type_of(Constraint_list *CL) { return CL->S && CL->S->type ? CL->S->type : ""; }

bool nucleic(const char *type) { return strcmp(type, "DNA") == 0 || strcmp(type, "RNA") == 0; }

void set_text(char *field, size_t size, const char *value) { snprintf(field, size, "%s", value); }
// The size is taken with sizeof, so the field must be a character array; a pointer would give the
// pointer's own size.
#define SET_TEXT(field, value) set_text(field, sizeof(field), value)

// ---------------------------------------------------------------------------
// The job's sequences
// ---------------------------------------------------------------------------

std::vector<int> seq_c2list(const char *seq_c) {
  // The text is a count followed by indexes: "2 0 5" gives {0, 5}. Null gives an empty list, and
  // reading stops early if numbers are lacking, which pair_of then detects by the size.
  std::vector<int> v;
  std::istringstream in(seq_c ? seq_c : "");
  int n = 0, x;
  in >> n;
  for (int i = 0; i < n && in >> x; i++) v.push_back(x);
  return v;
}

// The two sequences of a pair job; a job of any other size ends the run
// with the caller's message, an index outside the set with its own.
std::vector<int> pair_of(Job_ZV *job, Constraint_list *CL, const char *message) {
  std::vector<int> s = seq_c2list(job->param->seq_c);
  if (s.size() != 2) printf_exit(EXIT_FAILURE, stderr, "%s", message);
  for (int k : s)
    if (!CL->S || k < 0 || k >= CL->S->nseq)
      printf_exit(EXIT_FAILURE, stderr, "\nERROR: sequence %d of the job [%s] is not in the set [FATAL:%s]\n", k,
                  job->param->seq_c, PROGRAM);
  return s;
}

// ---------------------------------------------------------------------------
// Actions of seq2list
// ---------------------------------------------------------------------------

const char *const fast_pair_actions[] = {
    "test_pair",      "fast_pair",     "ifast_pair",      "diag_fast_pair", "idiag_fast_pair",   "blast_pair",
    "lalign_blast_pair", "viterbi_pair", "slow_pair",     "glocal_pair",    "biphasic_pair",     "islow_pair",
    "tm_slow_pair",   "r_slow_pair",   "lalign_id_pair",  "tm_lalign_id_pair", "lalign_len_pair", "prrp_aln",
    "cdna_fast_pair", "diaa_slow_pair", "monoaa_slow_pair"};

template <size_t N>
bool in_table(const char *const (&table)[N], const char *name) {
  for (const char *t : table)
    if (strcmp(t, name) == 0) return true;
  return false;
}

// Both sequences have a profile with a structure member.
bool profiles_with_structures(Constraint_list *CL, const std::vector<int> &s) {
  for (int k : s)
    if (!seq2R_template_profile(CL->S, k) || !profile2P_template_file(CL->S, k)) return false;
  return true;
}

// The alignment comes back through A, while the list returned is the job's own; recording the
// alignment in it is left to seq2list.
Constraint_list *run_fast_pair(Job_ZV *job, Alignment **A) {
  *A = fast_pair(job);
  return job->io->CL;
}

}  // namespace

// ---------------------------------------------------------------------------
// method2pw_cl
// ---------------------------------------------------------------------------

Constraint_list *method2pw_cl(ZV_method *M, Constraint_list *CL) {
  if (!M || !CL) return nullptr;
  const int row = pw_row_of(M->executable);
  // A method that runs outside programs needs no pairwise list.
  if (row < 0) return nullptr;
  const Pw_row &R = pw_rows[row];

  Constraint_list *PW = duplicate_constraint_list_soft(CL);
  PW->pw_parameters_set = 1;
  if (CL->S) fast_get_sequence_type(CL->S);
  const char *type = type_of(CL);
  std::string matrix, group;
  // An empty name and the word "default" both mean that the run has chosen no matrix.
  const bool default_matrix = CL->matrix_name[0] == '\0' || strcmp(CL->matrix_name, "default") == 0;
  // Proteins threaded on DNA keep their residue letters: protein defaults.
  if (strcmp(type, "PROTEIN") == 0 || strcmp(type, "PROTEIN_DNA") == 0) {
    matrix = default_matrix ? "blosum62mt" : CL->matrix_name;
    group = "torvanel";
    PW->ktup = 2;
  } else if (nucleic(type)) {
    matrix = default_matrix ? "dna_idmat" : CL->matrix_name;
    group = "idmat";
    PW->ktup = 5;
  } else {
    // Other types get no default: the run or the method names the matrix.
    if (!default_matrix) matrix = CL->matrix_name;
    group = "torvanel";
    PW->ktup = 2;
  }
  // Later choices win: the type's default gives way to the run's matrix, that to the method's own,
  // and the cdna_cfast_pair row overrides them all.
  if (M->matrix[0]) matrix = M->matrix;
  if (row == n_pw_rows - 2) matrix = "blosum62mt";  // cdna_cfast_pair
  if (matrix.empty())
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: sequences of type %s have no default matrix: the method %s must name its MATRIX "
                "[FATAL:%s]\n",
                type[0] ? type : "UNKNOWN", M->executable, PROGRAM);
  PW->matrix = load_named_matrix(matrix.c_str());

  const float mismatch = get_avg_matrix_mm(PW->matrix, "acdefghiklmnpqrstvwy-ACDEFGHIKLMNPQRSTVWY");
  // UNDEFINED marks a penalty the method does not set, so 0 remains a usable value. Without one,
  // the opening penalty is ten times the average mismatch: -1.5 gives -15.
  PW->gop = M->gop != UNDEFINED ? M->gop : real2int(10.0 * mismatch);
  PW->gep = M->gep != UNDEFINED ? M->gep : -1;
  // Only the value 1 is carried over; otherwise the setting copied from the run's list stands.
  if (M->extend_seq == 1) PW->extend_seq = 1;
  if (M->reverse_seq == 1) PW->reverse_seq = 1;

  PW->maximise = 1;
  PW->tg_mode = 1;
  PW->diag_mode = 0;
  if (R.dp_mode) {
    SET_TEXT(PW->dp_mode, R.dp_mode);
    PW->pair_wise = nullptr;  // the name chooses the engine
  } else {
    // Found by its function; the dispatch writes its name back.
    PW->pair_wise = R.engine;
    // The name copied from the run's list would no longer match the engine set here.
    PW->dp_mode[0] = '\0';
  }
  if (R.group) SET_TEXT(PW->sim_matrix, group.c_str());
  // Methods that score from the library keep the index, and fast_pair refreshes it for each job.
  if (R.no_library) PW->residue_index = nullptr;
  // The profile column cost equals the plain one on the single rows that
  // a pair job aligns.
  if (R.cost == COST_SLOW || R.cost == COST_PROFILE) PW->get_dp_cost = slow_get_dp_cost;
  if (R.cost == COST_PLAIN) PW->get_dp_cost = get_dp_cost;
  switch (R.scorer) {
    case SCORE_MATRIX: PW->evaluate_residue_pair = evaluate_matrix_score; break;
    case SCORE_EXTENDED: PW->evaluate_residue_pair = residue_pair_extended_list; break;
    case SCORE_BLAST_PROFILE: PW->evaluate_residue_pair = evaluate_blast_profile_score; break;
    case SCORE_DIAA: PW->evaluate_residue_pair = evaluate_diaa_matrix_score; break;
    case SCORE_TM: PW->evaluate_residue_pair = evaluate_tm_matrix_score; break;
    case SCORE_MONOAA: PW->evaluate_residue_pair = evaluate_monoaa_matrix_score; break;
    case SCORE_CDNA: PW->evaluate_residue_pair = evaluate_cdna_matrix_score; break;
    case SCORE_KEPT: break;
  }
  // -1 in the table keeps the run's own setting.
  if (R.extend_jit >= 0) PW->extend_jit = R.extend_jit;

  const char *name = M->executable;
  // From here on, single names and rows are tuned on top of the table, so these lines must follow
  // the general settings they overwrite.
  if (!strcmp(name, "fast_pair") || !strcmp(name, "ifast_pair")) PW->diagonal_threshold = 0;
  if (!strcmp(name, "diag_fast_pair") || !strcmp(name, "idiag_fast_pair")) {
    PW->diag_mode = 1;
    PW->diagonal_threshold = 3.0;
    PW->ktup = 1;
  }
  if (!strcmp(name, "lalign_blast_pair")) PW->lalign_n_top = 10;
  if (!strcmp(name, "r_slow_pair")) PW->reverse_seq = 1;
  // Tests the row's first name, so all three exon methods are covered. Both cases of X, at matrix
  // places 23 and 55, score 0 against every symbol; the edit touches only the matrix loaded for
  // this list.
  if (R.names[0] && !strcmp(R.names[0], "exon2_pair")) {
    for (char x : {'X', 'x'})
      for (int k = 0; k < 60; k++) PW->matrix[x - 'A'][k] = PW->matrix[k][x - 'A'] = 0;
  }
  if (row == n_pw_rows - 2) PW->ktup = 1;
  // The cDNA row sets its costs after the general penalties, and its word length of 1 replaces the
  // 2 or 5 chosen by type.
  if (row == n_pw_rows - 1) {
    set_cdna_costs(PW);
    PW->ktup = 1;
  }
  // The run's extension mode replaces the row's scorer and column cost.
  if (CL->method_evaluate_mode[0] && strcmp(CL->method_evaluate_mode, "default") != 0)
    choose_extension_mode(CL->method_evaluate_mode, PW);
  return PW;
}

// Returns null so that the caller can clear its pointer in the same statement that frees the list.
Constraint_list *free_method_pw_cl(Constraint_list *PW) {
  if (PW) free_constraint_list(PW);
  return nullptr;
}

int method_uses_structure(ZV_method *M) { return M && strchr(M->seq_type, 'P') ? 1 : 0; }

// ---------------------------------------------------------------------------
// fast_pair
// ---------------------------------------------------------------------------

Alignment *fast_pair(Job_ZV *job) {
  // Read once per process: -1 means not read yet, and a negative variable is stored as 0 so that
  // it is not looked up again.
  static int flip = -1;
  if (flip == -1) flip = std::max(get_int_variable("flip"), 0);
  // rand is drawn only when flipping is on, so the random sequence is undisturbed otherwise. A
  // value of 30 reverses about 30 pairs in 100.
  const bool flipped = flip > 0 && rand() % 100 < flip;

  ZV_method *M = job->param->ZVM;
  Constraint_list *CL = job->io->CL;
  // Built at the method's first job and reused later, so anything that varies between jobs has to
  // be refreshed below.
  if (!M->pw_cl) M->pw_cl = method2pw_cl(M, CL);
  Constraint_list *PW = M->pw_cl;
  std::vector<int> s = pair_of(job, CL, "\nERROR: fast_pw_aln can only handle two seq at a time [FATAL]\n");
  if (!PW) not_available("the pairwise engine", M->executable);
  Sequence *S = CL->S;
  // A self pair touches its string once.
  const int n_distinct = s[0] == s[1] ? 1 : 2;

  // Genomic templates replace the sequences for the call.
  std::vector<char *> saved(2, nullptr);
  if (strcmp(M->seq_type, "G") == 0) {
    for (int i = 0; i < n_distinct; i++) {
      X_template *G = seq_has_template(S, s[i], "_G_");
      if (!G || !G->G || G->G->nseq < 1) continue;
      // Only the pointer is swapped; a null in saved marks a sequence that had no usable template
      // and needs no restoring.
      saved[i] = S->seq[s[i]];
      S->seq[s[i]] = G->G->seq[0];
    }
  }
  // Measured after the template swap, since a genomic template can differ in length from the
  // sequence it replaces.
  int longest = 0;
  for (int i = 0; i < 2; i++) longest = std::max(longest, (int)strlen(S->seq[s[i]]));

  Alignment *A = job->io->aln ? job->io->aln : declare_aln(S);
  // Without a single matched pair, the two sequences lie end to end: lengths 100 and 80 need 180
  // columns, and the 202 allotted also hold the terminator.
  A = realloc_aln2(A, std::max(A->max_n_seq, 2), std::max(A->declared_len, 2 * longest + 2));
  for (int i = 0; i < 2; i++) {
    const char *r = S->seq[s[i]];
    snprintf(A->seq_al[i], (size_t)A->declared_len, "%s", r);
    snprintf(A->name[i], 101, "%s", S->name[s[i]]);
    A->len[i] = (int)strlen(r);
    // Ties the row to its sequence in the set, with residue numbering starting at offset 0.
    A->order[i][0] = s[i];
    A->order[i][1] = 0;
  }
  A->S = S;
  // The cached list may have been built or last used under another set: profile2list replaces
  // CL->S while it aligns profile members.
  PW->S = S;
  // Methods that read the library read the job's list as it is now.
  if (PW->residue_index) PW->residue_index = CL->residue_index;
  A->CL = CL;
  A->nseq = 2;
  A->len_aln = longest;
  // Group tables of the accounted kind that the dispatch reads the size of.
  static int *ns = nullptr, **ls = nullptr;
  // The group tables are allocated once and kept for later calls; each group holds a single row,
  // so a width of 1 is enough.
  if (!ns) {
    ns = static_cast<int *>(vcalloc(2, sizeof(int)));
    ls = declare_int(2, 1);
  }
  ns[0] = ns[1] = 1;
  ls[0][0] = 0;
  ls[1][0] = 1;

  // A random flip on a method that already reverses does not cancel out: the pair is still
  // reversed once.
  const bool reversed = flipped || PW->reverse_seq == 1;
  auto reverse_all = [&] {
    for (int i = 0; i < 2; i++) invert_string2(A->seq_al[i]);
    // The strings of the set are turned together with the rows so that both stay in step. In a
    // self pair the two indexes share one string, and turning it twice would undo the reversal.
    for (int i = 0; i < n_distinct; i++) invert_string2(S->seq[s[i]]);
  };
  auto extend_all = [&](char *(*f)(char *)) {
    for (int i = 0; i < 2; i++) f(A->seq_al[i]);
    for (int i = 0; i < n_distinct; i++) f(S->seq[s[i]]);
  };
  if (reversed) reverse_all();
  if (PW->extend_seq == 1) extend_all(extend_seq);
  pair_wise(A, ns, ls, PW);
  // The changes are undone in the opposite order, extension first and reversal second. Further
  // alignments chained by the engine carry extended symbols too and are converted back as well.
  if (PW->extend_seq == 1) {
    extend_all(unextend_seq);
    for (Alignment *B = A->next; B; B = B->next)
      for (int i = 0; i < B->nseq; i++) unextend_seq(B->seq_al[i]);
  }
  if (reversed) reverse_all();

  A->nseq = 2;
  // Comes after the undoing steps, which work on whatever S->seq points to; restoring earlier
  // would alter the original sequences and leave the templates changed.
  for (int i = 0; i < 2; i++)
    if (saved[i]) S->seq[s[i]] = saved[i];
  return A;
}

// ---------------------------------------------------------------------------
// Best-pair selectors
// ---------------------------------------------------------------------------

namespace {

// The pairwise list is built at once; it stays null for a method without a table row, such as
// sap_pair, and seq2list must then find another branch for it.
ZV_method *load_method(const char *name, Constraint_list *CL) {
  char *file = method_name2method_file(name);
  if (!file) printf_exit(EXIT_FAILURE, stderr, "\nERROR: the method %s is unknown [FATAL:%s]\n", name, PROGRAM);
  ZV_method *M = method_file2ZV_method(file);
  M->pw_cl = method2pw_cl(M, CL);
  return M;
}

void free_loaded_method(ZV_method *M) {
  // Null is accepted because best_pair4rna loads its second method only when needed.
  if (!M) return;
  // The list is released first, while the method record that points to it still exists.
  M->pw_cl = free_method_pw_cl(M->pw_cl);
  free_ZV_method(M);
}

// Profiles set aside (hidden) for a call and put back.
struct Hidden_profiles {
  Sequence *S;
  std::vector<std::pair<X_template *, Alignment *>> kept;
  void hide(int k) {
    X_template *X = seq_has_template(S, k, "_R_");
    // In a self pair the second call finds R already null and stops, so the saved pointer is not
    // followed by a null one that restore would write back.
    if (!X || !X->R) return;
    kept.emplace_back(X, X->R);
    X->R = nullptr;
  }
  // Must be called explicitly before the selector returns; there is no destructor that puts the
  // profiles back.
  void restore() {
    for (auto &p : kept) p.first->R = p.second;
    kept.clear();
  }
};

int name_width(Sequence *S) {
  int w = 0;
  for (int i = 0; i < S->nseq; i++) w = std::max(w, (int)strlen(S->name[i]));
  return w;
}

// Runs the job with the chosen method and gives the job its own back.
Constraint_list *rerun_with(Job_ZV *job, ZV_method *chosen) {
  // The nested seq2list sees only the chosen method; the job's own is put back because the job
  // does not own the loaded one.
  ZV_method *own = job->param->ZVM;
  job->param->ZVM = chosen;
  Constraint_list *R = seq2list(job);
  job->param->ZVM = own;
  return R;
}

// Says on standard error how the pair s will be aligned, after hiding its
// profiles when hidden is given. lead goes before the first name.
void say_choice(Sequence *S, const std::vector<int> &s, Hidden_profiles *hidden, const char *how,
                const char *lead = "") {
  // Works for a self pair too, as hide ignores a profile that is already set aside.
  if (hidden) hidden->hide(s[0]), hidden->hide(s[1]);
  const int w = name_width(S);
  fprintf(stderr, "\n\t%s%-*s %-*s: %s\n", lead, w, S->name[s[0]], w, S->name[s[1]], how);
}

// rerun_with, then the hidden profiles back and the two loaded methods freed.
Constraint_list *rerun_and_free(Job_ZV *job, ZV_method *chosen, Hidden_profiles &hidden, ZV_method *a,
                                ZV_method *b) {
  Constraint_list *R = rerun_with(job, chosen);
  // The profiles stay hidden for the whole nested run and return only once its result is in the
  // list.
  hidden.restore();
  free_loaded_method(a);
  free_loaded_method(b);
  return R;
}

}  // namespace

Constraint_list *best_pair4prot(Job_ZV *job) {
  Constraint_list *CL = job->io->CL;
  const char *run_type = retrieve_seq_type();
  // One nucleic answer, from the run or from the set, is enough to stop.
  if (nucleic(run_type) || nucleic(type_of(CL)))
    printf_exit(EXIT_FAILURE, stderr, "ERROR: Protein Sequences Only with bestprot_pair  [FATAL:%s]\n", PROGRAM);
  std::vector<int> s = pair_of(job, CL, "\nERROR: best_pair can only handle two seq at a time [FATAL]\n");
  Sequence *S = CL->S;
  // The comparison takes writable strings, so it gets copies and the set's sequences stay as they
  // are.
  std::string a = S->seq[s[0]], b = S->seq[s[1]];
  int **blosum = load_named_matrix("blosum62mt");
  const int d = idscore_pairseq(&a[0], &b[0], -10, -1, blosum, "sim");
  free_int(blosum, -1);

  ZV_method *proba = load_method("proba_pair", CL);
  ZV_method *sap = load_method("sap_pair", CL);
  Hidden_profiles hidden{S, {}};
  ZV_method *chosen = proba;
  const bool structures = seq2P_template_file(S, s[0]) && seq2P_template_file(S, s[1]);
  // The order of the tests decides. At 85 the pair is aligned directly even if both structures
  // exist; at 60 two structures lead to sap_pair; at 60 with a profile on either side proba_pair
  // runs with the profiles visible; otherwise it runs on the plain sequences.
  if (d > 80) {
    say_choice(S, s, &hidden, "Direct Sequence Alignment");
  } else if (structures) {
    say_choice(S, s, &hidden, "Structure Based Alignment");
    chosen = sap;
  } else if (seq2R_template_profile(S, s[0]) || seq2R_template_profile(S, s[1])) {
    say_choice(S, s, nullptr, "PSIBLAST Profile Alignment", "t");
  } else {
    say_choice(S, s, nullptr, "Direct Sequence Alignment (No Profile)");
  }
  return rerun_and_free(job, chosen, hidden, proba, sap);
}

Constraint_list *best_pair4rna(Job_ZV *job) {
  Constraint_list *CL = job->io->CL;
  const char *run_type = retrieve_seq_type();
  // Stops only if neither the run nor the set is nucleic, so one matching type is enough here.
  if (!nucleic(run_type) && !nucleic(type_of(CL)))
    printf_exit(EXIT_FAILURE, stderr, "ERROR: RNA Sequences Only with best4rna_pair  [FATAL:%s]\n", PROGRAM);
  std::vector<int> s = pair_of(job, CL, "\nERROR: best_pair can only handle two seq at a time [FATAL]\n");
  Sequence *S = CL->S;
  Hidden_profiles hidden{S, {}};
  ZV_method *proba = load_method("proba_pair", CL);
  ZV_method *sara = nullptr;
  ZV_method *chosen = proba;
  // Both sequences need a structure; with only one, the pair falls back to proba_pair and its
  // profiles are not hidden.
  if (seq2P_template_file(S, s[0]) && seq2P_template_file(S, s[1])) {
    say_choice(S, s, &hidden, "Structure Based Alignment");
    chosen = sara = load_method("sara_pair", CL);
  } else {
    say_choice(S, s, nullptr, "Direct Sequence Alignment");
  }
  return rerun_and_free(job, chosen, hidden, proba, sara);
}

// ---------------------------------------------------------------------------
// profile2list
// ---------------------------------------------------------------------------

namespace {

// A profile member: its name, residues and, for residue r (from 1), the
// profile column (from 1) at col[r - 1]; index is its place in the merged set.
struct Member {
  // residues and col grow together, so both have one element per residue; index stays -1 until the
  // member has a place in the merged set.
  std::string name, residues;
  std::vector<int> col;
  int index = -1;
};

// The members of sequence k's profile, or the sequence itself.
std::vector<Member> profile_members(Sequence *S, int k) {
  std::vector<Member> out;
  Alignment *P = seq2R_template_profile(S, k);
  if (!P) {
    Member m{S->name[k], S->seq[k], {}, -1};
    // Without a profile the sequence acts as its own single member, with residue r in column r, so
    // the later mapping needs no special case.
    for (int r = 1; r <= (int)m.residues.size(); r++) m.col.push_back(r);
    out.push_back(m);
    return out;
  }
  for (int i = 0; i < P->nseq; i++) {
    Member m{P->name[i], "", {}, -1};
    // Gaps are dropped but still count as columns: "A-CD" gives residues "ACD" with col 1, 3, 4.
    for (int c = 0; P->seq_al[i][c]; c++)
      if (!is_gap(P->seq_al[i][c])) {
        m.residues += P->seq_al[i][c];
        m.col.push_back(c + 1);
      }
    out.push_back(m);
  }
  return out;
}

}  // namespace

Constraint_list *profile2list(Job_ZV *job) {
  Constraint_list *CL = job->io->CL;
  std::vector<int> s = pair_of(job, CL, "\nERROR: profile2list can only handle two seq at a time [FATAL]\n");
  Sequence *S = CL->S;
  std::vector<Member> side[2] = {profile_members(S, s[0]), profile_members(S, s[1])};

  // The members of both profiles, merged by name.
  std::vector<const Member *> merged;
  int longest = 1;
  for (auto &members : side)
    for (Member &m : members) {
      // A name already seen reuses its index, so a member present in both profiles is stored once,
      // with the residues met first. merged points into the side vectors, which must not grow from
      // here on.
      for (const Member *o : merged)
        if (o->name == m.name) m.index = o->index;
      if (m.index >= 0) continue;
      m.index = (int)merged.size();
      merged.push_back(&m);
      longest = std::max(longest, (int)m.residues.size());
    }
  Sequence *M = declare_sequence(1, longest, (int)merged.size());
  for (const Member *m : merged) {
    snprintf(M->name[m->index], 101, "%s", m->name.c_str());
    memcpy(M->seq[m->index], m->residues.c_str(), m->residues.size() + 1);
    M->len[m->index] = (int)m->residues.size();
  }
  if (S->type && M->type) snprintf(M->type, 30, "%s", S->type);

  // Every member pair through the job's method, in a library of their own.
  int ***saved_index = CL->residue_index;
  const int saved_ne = CL->ne;
  // Set, index and entry count change together, because the index is laid out for the sequences of
  // its set. The nested calls then also test the members, not the two profiles, for structures.
  CL->S = M;
  CL->residue_index = declare_residue_index(M);
  CL->ne = 0;
  char *saved_seq_c = job->param->seq_c;
  char seq_c[64];
  job->param->seq_c = seq_c;
  for (const Member &a : side[0])
    for (const Member &b : side[1]) {
      // Three members against four make twelve jobs. A member shared by both sides meets itself
      // here, which fast_pair handles as a self pair.
      snprintf(seq_c, sizeof seq_c, "2 %d %d", a.index, b.index);
      seq2list(job);
    }
  // seq_c is a local buffer, so the job must get its own text back before this function returns.
  job->param->seq_c = saved_seq_c;
  int ***index = CL->residue_index;
  CL->S = S;
  CL->residue_index = saved_index;
  CL->ne = saved_ne;

  // Their pairs become pairs of profile columns of the two sequences.
  std::vector<const Member *> second(merged.size(), nullptr);
  // Finds a member of the second profile by its merged index; members that occur only in the first
  // stay null.
  for (const Member &b : side[1]) second[b.index] = &b;
  for (const Member &a : side[0])
    for (int k = 1; k <= (int)a.residues.size(); k++) {
      const int *row = index[a.index][k];
      // row[0] marks the end of the used part and entries start at 1, each ENTRY_FIELDS wide.
      for (int e = 1; row && e < row[0]; e += ENTRY_FIELDS) {
        const Member *p = second[row[e + SEQ2]];
        const int q = row[e + R2];
        // Drops partners that are not in the second profile and residue numbers outside the
        // member, which would index col out of range.
        if (!p || q < 1 || q > (int)p->col.size()) continue;
        // Residue 2 of the first member in column 3, paired with residue 5 of the second in column
        // 7, becomes column 7 of s[1] with column 3 of s[0]. The 7 passed to the call is the
        // number of field and value pairs that follow.
        add_list_entry2list(CL, 7, SEQ1, s[1], R1, p->col[q - 1], WE, row[e + WE], CONS, 1, MISC, 1, SEQ2, s[0],
                            R2, a.col[k - 1]);
      }
    }
  // Freed only now, because the loop above still reads the member library after the list has its
  // own index back.
  free_arrayN(index, 3);
  free_sequence(M, -1);
  job->io->CL = CL;
  return CL;
}

// ---------------------------------------------------------------------------
// seq2list
// ---------------------------------------------------------------------------

namespace {
// Stays null until connect_outside_pair_action is called; seq2list tests for that and goes on to
// the built-in names.
Outside_pair_action outside_pair_action = nullptr;
}  // namespace

void connect_outside_pair_action(Outside_pair_action action) { outside_pair_action = action; }

Constraint_list *seq2list(Job_ZV *job) {
  ZV_method *M = job->param->ZVM;
  Constraint_list *CL = job->io->CL;
  const char *name = M->executable;
  Alignment *A = nullptr;
  Constraint_list *RCL = nullptr;

  // Tested before any name, so for a method whose type has a 'P' a pair of profiles with
  // structures is aligned member by member whatever the method is called.
  if (strchr(M->seq_type, 'P') && profiles_with_structures(CL, seq_c2list(job->param->seq_c))) {
    RCL = profile2list(job);
  } else if (!strcmp(name, "ktup_msa")) {
    RCL = hasch2constraint_list(CL->S, CL);
  } else if (!strcmp(name, "plib_msa")) {
    RCL = plib_msa(CL);
  } else if (outside_pair_action && outside_pair_action(job, &RCL)) {
    // an outside structure or profile method
  } else if (in_table(fast_pair_actions, name) || strncmp(name, "cdna_fast_pair", 14) == 0) {
    RCL = run_fast_pair(job, &A);
    // When the engine leaves a chain of alignments, the chain is recorded in place of A itself.
    aln2constraint_list(A->next ? A->next : A, CL, M->weight);
  } else if (!strcmp(name, "subop1_pair") || !strcmp(name, "subop2_pair") || !strcmp(name, "proba_pair")) {
    run_fast_pair(job, &A);
    // No alignment is converted here; the list is taken from A->CL, which fast_pair set to the
    // job's list before the engine ran.
    RCL = A->CL;
  } else if (!strcmp(name, "best_pair4prot")) {
    RCL = best_pair4prot(job);
  } else if (!strcmp(name, "best_pair4rna")) {
    RCL = best_pair4rna(job);
  } else if (!strcmp(name, "exon2_pair") || !strcmp(name, "exon3_pair")) {
    RCL = run_fast_pair(job, &A);
    char weight[1100];
    // Adds a suffix to the method's weight word: "sim" becomes "sim_subset_objOBJ-".
    snprintf(weight, sizeof weight, "%s_subset_objOBJ-", M->weight);
    aln2constraint_list(A->next ? A->next : A, CL, weight);
  } else if (!strcmp(name, "exon_pair")) {
    RCL = run_fast_pair(job, &A);
    // A itself, not its chain.
    Alignment *next = A->next;
    // The chain is cut off for the conversion and hung back afterwards, so that it is still
    // reachable when A is freed.
    A->next = nullptr;
    aln2constraint_list(A, CL, M->weight);
    A->next = next;
  } else {
    FILE *log = CL->log_stream ? CL->log_stream : stderr;
    fprintf(log, "\nERROR: THE FUNCTION %s DOES NOT EXIST [FATAL:%s]\n", name, PROGRAM);
    // The library's log stream may be muted while jobs run.
    if (log != stderr) fprintf(stderr, "\nERROR: THE FUNCTION %s DOES NOT EXIST [FATAL:%s]\n", name, PROGRAM);
    crash("");
  }
  // A branch that set no list of its own falls back to the job's.
  if (!RCL) RCL = CL;
  // An alignment without columns is left out of the log entry, while the list is still passed.
  add_method_output2method_log(nullptr, nullptr, A && A->len_aln > 0 ? A : nullptr, RCL, nullptr);
  // An alignment supplied by the job stays with the job; one that fast_pair declared itself ends
  // here, after the log has used it.
  if (A && A != job->io->aln) free_aln(A);
  return RCL;
}
