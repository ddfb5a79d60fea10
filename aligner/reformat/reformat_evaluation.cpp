// Evaluation steps of the reformatting tool.
#include "reformat/reformat_evaluation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "structure/contact_evaluation.h"
#include "alnutil/aln_similarity.h"
#include "alnutil/column_counts.h"
#include "alnfiles/overaln.h"
#include "alnfiles/program_runs.h"
#include "alnutil/seq_sets.h"
#include "alnutil/seq_weights.h"
#include "formats/aln_reports.h"
#include "formats/aln_writers.h"
#include "alphabet/matrices.h"
#include "formats/matrix_writers.h"
#include "reformat/contact_libs.h"
#include "reformat/reformat_actions.h"
#include "reformat/step_support.h"
#include "formats/seq_input.h"
#include "library/constraint_list.h"
#include "library/evaluation.h"
#include "library/hit_matrix.h"
#include "library/matrix_evaluation.h"
#include "library/matrix_utils.h"
#include "library/residue_pairs.h"
#include "library/sp_scores.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

// Scores alignments, trees, contacts and matrices, computes sequence weights and sets evaluation
// options. Steps that yield a scored alignment store it in the score data set with a sequence set
// rebuilt from it, except evaluateGroup, which replaces the target's alignment. The report steps
// print and end the run, so no later step follows them. Tree, color and group settings travel as
// environment variables. word gives an empty string for a missing or null word, so callers test
// s->n where absence matters; need_alignment and score_input end the run instead of returning
// null.
const char *word(const Reformat_step *s, int k) { return k < s->n && s->words[k] ? s->words[k] : ""; }

Alignment *need_alignment(Reformat_step *s)
{
  if (!s->target || !s->target->A)
    printf_exit(1, stderr, "\nERROR: +%s needs an alignment [FATAL:%s]\n", s->name, PROGRAM);
  return s->target->A;
}

Sequence_data_struc *score_input(Reformat_step *s)
{
  if (!s->score) printf_exit(1, stderr, "\nERROR: +%s needs a score data set [FATAL:%s]\n", s->name, PROGRAM);
  return s->score;
}

// The score input takes E and a sequence set rebuilt from it; the set made
// by an earlier call of the same step is released.
void set_score_alignment(Sequence_data_struc *D, Alignment *E, Sequence **made)
{
  if (D->A && D->A != E) free_aln(D->A);
  D->A = E;
  // On the first call made points to null, so the set D came with is dropped from D but not freed;
  // other data sets may still hold it.
  if (*made && D->S == *made) free_sequence(*made, -1);
  D->S = *made = aln2seq(E);
}

// Word 1 names a matrix (or "id"): the matrix evaluation.
bool matrix_evaluation(Reformat_step *s, Alignment *A, Sequence_data_struc *D, Sequence **made)
{
  // False means word 1 names neither a matrix nor id, and the caller goes on to its other modes.
  const char *w1 = word(s, 1);
  const bool id = strcmp(w1, "id") == 0;
  if (!id && !is_matrix(w1)) return false;
  const char *name = "idmat";
  // A matrix in word 2 wins: id alone scores with idmat, id blosum62mt and pam250mt blosum62mt
  // both with blosum62mt, and blosum62mt alone with itself.
  if (s->n > 2 && is_matrix(word(s, 2))) name = word(s, 2);
  else if (!id) name = w1;
  Constraint_list *CL = static_cast<Constraint_list *>(vcalloc(1, sizeof(Constraint_list)));
  CL->matrix = read_matrice(name);
  Alignment *E = matrix_evaluate_output(A, CL);
  E->score = E->score_aln;
  A->score_aln = A->score = E->score_aln;
  set_score_alignment(D, E, made);
  free_int(CL->matrix, -1);
  vfree(CL);
  return true;
}

void evaluate(Reformat_step *s)
{
  Alignment *A = need_alignment(s);
  Sequence_data_struc *D = score_input(s);
  Sequence *made = nullptr;
  // D must hold a copy and a sequence set before the modes run, because the library further down
  // is declared over D->S and the evaluation reads D->A.
  set_score_alignment(D, copy_aln(A, nullptr), &made);
  const char *w1 = word(s, 1);
  if (strcmp(w1, "id2") == 0) {
    printf("ID2: %d\n", aln2sim2(A));
    exit(0);
  }
  if (matrix_evaluation(s, A, D, &made)) return;
  std::string mode;
  // Word 2 sets the boxshade number and 30 is used without it: boxshade gives boxshade_30,
  // boxshade 50 gives boxshade_50.
  if (strcmp(w1, "categories") == 0 || strcmp(w1, "sar") == 0) mode = w1;
  else if (strstr(w1, "boxshade")) mode = "boxshade_" + std::to_string(s->n == 2 ? 30 : atoi(word(s, 2)));
  else printf_exit(1, stderr, "\nERROR: +evaluate mode [%s] is unknown[FATAL]", w1);
  int **M = read_matrice("pam250mt");
  Constraint_list *CL = declare_constraint_list(D->S, nullptr, nullptr, 0, nullptr, M);
  Alignment *E = main_zorvak_evaluate_output(D->A, CL, mode.c_str());
  if (mode == "sar" && E) {
    E->score = E->score_aln;
    A->score_aln = A->score = E->score_aln;
    // Index nseq is the slot after the last sequence's score and exists only when the arrays were
    // declared larger, hence the test against max_n_seq.
    if (E->score_seq && E->nseq < E->max_n_seq) E->score_seq[E->nseq] *= 10;
  }
  // The library goes before the swap, which frees the sequence set it was declared over.
  free_constraint_list(CL);
  if (E) set_score_alignment(D, E, &made);
}

// The score input takes E and a sequence set rebuilt from it; what it held
// before is freed unless a data set still uses it.
void score_takes(Reformat_step *s, Sequence_data_struc *D, Alignment *E)
{
  replace_data_aln(s, D, E);
  replace_data_seq(s, D, aln2seq(E));
}

// The contact library of the structure evaluation: the other data set's,
// the target's, or one built from the target's templates (kept as the
// target's library).
Constraint_list *contact_library(Reformat_step *s, const std::string &mode, float maximum)
{
  // An existing library is taken as it is, whatever mode and maximum ask for. One built here is
  // kept on the target, so a later evaluate3D with other settings gets the same library.
  if (s->other && s->other->CL) return s->other->CL;
  if (s->target->CL) return s->target->CL;
  if (!s->target->S) rebuild_target_seq(s);
  Sequence *S = ungap_seq(s->target->S);
  Sequence *T = s->other ? s->other->S : nullptr;
  Constraint_list *CL = nullptr;
  // Distances are gathered out to twice maximum, so the default 15 asks for 30; the other modes
  // pass all and 0 instead.
  if (mode == "distances") CL = pdb2contacts(S, T, nullptr, "distances", 2 * maximum);
  else CL = pdb2contacts(S, T, nullptr, "all", 0.0f);
  if (mode == "vemlor") CL = seq2contacts(S, T, CL, nullptr);
  return s->target->CL = CL;
}

// Real word k, or def when absent; anything else but a number ends the run.
float real_word(Reformat_step *s, int k, float def)
{
  if (k >= s->n) return def;
  char *end = nullptr;
  const float v = strtof(word(s, k), &end);
  // strtof stops at the end of an empty word without an error, so emptiness is tested apart; 1.5x
  // stops at the x and is refused.
  if (!word(s, k)[0] || *end)
    printf_exit(1, stderr, "\nERROR: +%s: %s is not a number [FATAL:%s]\n", s->name, word(s, k), PROGRAM);
  return v;
}

void evaluate3d(Reformat_step *s)
{
  Alignment *A = need_alignment(s);
  Sequence_data_struc *D = score_input(s);
  score_takes(s, D, copy_aln(A, nullptr));
  int k = 1;
  // The group form shifts the rest by two words: with group set.fa distances 12 4, k is 3, so the
  // mode is distances, maximum 12 and neighbours 4. Without it the mode is word 1.
  if (!strcmp(word(s, 1), "group")) {
    cputenv("SGROUP_4_ZORVAK=%s", word(s, 2));
    cputenv("REPLICATES_4_ZORVAK=columns");
    k = 3;
  }
  std::string mode = k < s->n ? word(s, k) : "vemlor", parameter;
  float maximum = 0;
  int neighbours = 3;
  if (mode == "vemlor") {
    parameter = k + 1 < s->n ? word(s, k + 1) : "vemlor";
  } else if (mode == "distances" || mode == "contacts") {
    maximum = real_word(s, k + 1, mode == "distances" ? 15.0f : 1.2f);
    neighbours = step_int(s, k + 2, 3);
  } else {
    printf_exit(1, stderr,
                "\nERROR: +evaluate3D mode [%s] is unknown (vemlor, distances, contacts) [FATAL:%s]\n",
                mode.c_str(), PROGRAM);
  }
  Constraint_list *CL = contact_library(s, mode, maximum);
  // Only vemlor fills parameter; the distance and contact modes hand over null.
  Alignment *E = struc_evaluate4zorvak(A, CL, mode.c_str(), maximum, neighbours,
                                       parameter.empty() ? nullptr : parameter.c_str());
  score_takes(s, D, E);
}

// The group of the tree evaluations, read from word 1.
Sequence *tree_group(Reformat_step *s, const char *message)
{
  if (s->n < 2 || !word(s, 1)[0]) printf_exit(1, stderr, "%s", message);
  Sequence *G = main_read_seq(word(s, 1));
  if (!G)
    printf_exit(1, stderr, "\nERROR: +%s: no sequences in %s [FATAL:%s]\n", s->name, word(s, 1), PROGRAM);
  return G;
}

void evaluate_group(Reformat_step *s)
{
  Sequence *G = tree_group(s, "\nERROR: -evaluateGroup requires a sequence list in FASTA formal [FATAL]");
  Alignment *A = need_alignment(s);
  Alignment *L = evaluate_tree_group(A, G);
  // the scored tree list belongs to A: the target takes a copy of it
  if (L != A) replace_target_aln(s, copy_aln(L, nullptr));
  free_sequence(G, -1);
}

void evaluate_tree(Reformat_step *s)
{
  Sequence *G = tree_group(s, "\nERROR: -evaluateTree requires a sequence list in FASTA formal [FATAL]");
  Alignment *A = need_alignment(s);
  score_takes(s, score_input(s), treealn_evaluate4zorvak(A, G));
  free_sequence(G, -1);
}

void hit_matrix(Reformat_step *s)
{
  aln2hitMat(need_alignment(s), s->n > 1 ? word(s, 1) : nullptr);
  myexit(0);
}

void compare_matrices(Reformat_step *s)
{
  // Absent data sets count as null matrices; a null result is reported as zeros over 0 pairs.
  double *r = mat2cmp(s->target ? s->target->M : nullptr, s->other ? s->other->M : nullptr);
  if (r) printf("\nMATRIX COMPARISON: R=%.3f R2=%.3f On %d pairs of values\n", r[0], r[1], (int)r[2]);
  else printf("\nMATRIX COMPARISON: R=%.3f R2=%.3f On %d pairs of values\n", 0.0, 0.0, 0);
  vfree(r);
  myexit(0);
}

void sp_evaluate(Reformat_step *s)
{
  // An alignment in the score data set is preferred; the target's is required only without one.
  Alignment *A = s->score && s->score->A ? s->score->A : need_alignment(s);
  const int gop = s->n > 2 ? atoi(word(s, 2)) : 0, gep = s->n > 3 ? atoi(word(s, 3)) : 0;
  printf("SP Score: %.2f", sum_pair(A, word(s, 1), gop, gep));
  myexit(0);
}

void lat_evaluate(Reformat_step *s)
{
  printf("\nLAT_SCORE: %.2f", (float)lat_sum_pair(need_alignment(s), word(s, 1)));
  myexit(0);
}

// Takes three forms: no words set one replicate, a number in word 1 sets the replicates, and
// otherwise the words are read as key and value pairs.
void tree_settings(Reformat_step *s)
{
  if (s->n <= 1) {
    cputenv("REPLICATES_4_ZORVAK=1");
    return;
  }
  if (is_number(word(s, 1))) {
    cputenv("REPLICATES_4_ZORVAK=%s", word(s, 1));
    return;
  }
  // With mode x gap 0.5 the tree mode is set at k 1 and the gap at k 3. A last key without a value
  // sets its variable to an empty text.
  for (int k = 1; k < s->n; k += 2) {
    const char *key = word(s, k), *value = word(s, k + 1);
    const char *var = nullptr;
    if (!strcmp(key, "mode")) var = "TREE_MODE_4_ZORVAK";
    else if (!strcmp(key, "gap")) var = "TREE_GAP_4_ZORVAK";
    else if (!strcmp(key, "replicates")) var = "REPLICATES_4_ZORVAK";
    else if (!strcmp(key, "group")) var = "SGROUP_4_ZORVAK";
    else
      printf_exit(1, stderr,
                  "\nERROR: %s is not a known +tree parameter (replicates <int>|mode <string>|gap <float>|goup "
                  "<seqfile>)[FATAL]",
                  key);
    cputenv("%s=%s", var, value);
  }
}

// The consensus under a matrix replaces the target's rows.
void aln2cons(Reformat_step *s)
{
  Alignment *A = need_alignment(s);
  const char *matrix = s->n > 1 ? word(s, 1) : "blosum62mt";
  const char *name = s->n > 2 ? word(s, 2) : "Cons";
  if (!is_matrix(matrix)) printf_exit(1, stderr, "\nERROR: +aln2cons: %s is not a matrix [FATAL:%s]\n", matrix, PROGRAM);
  char *cons = aln2cons_seq_mat(A, matrix);
  char *seqs[1] = {cons}, *names[1] = {const_cast<char *>(name)};
  Sequence *C = fill_sequence_struc(1, seqs, names, nullptr);
  // The length is set by hand, and measured while cons still exists.
  C->len[0] = (int)strlen(cons);
  vfree(cons);
  replace_target_aln(s, seq2aln(C, declare_aln(C), 0));
  replace_target_seq(s, C);
}

// Runs path with args, its standard output and error sent to /dev/null.
int run_quietly(const std::string &path, const std::vector<std::string> &args)
{
  // Flushed first, or text still buffered by this process could land in /dev/null once the
  // descriptors are switched.
  fflush(stdout);
  fflush(stderr);
  const int out = dup(1), err = dup(2), null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }
  const int status = run_program(path, args);
  // Points 1 and 2 back to the saved streams; closing the duplicates keeps repeated calls from
  // using up descriptors.
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  return status;
}

// Weights from clustalw's tree and distances and the weighting program,
// all work files temporary names of the run.
void msa_weight(Reformat_step *s)
{
  Alignment *A = need_alignment(s);
  if (s->n < 2) fprintf(stderr, "\nError: msa_weight requires a weight_method");
  const char *env = getenv("METHOD_4_MSA_WEIGHTS");
  const std::string program = env && env[0] ? env : "durvo_weight";
  // Both programs are looked up before any work file is written, so a missing one leaves nothing
  // to clean up.
  const std::string clustalw = resolve_program("clustalw"), weigher = resolve_program(program);
  if (clustalw.empty())
    printf_exit(1, stderr, "\nERROR: +msa_weight needs clustalw on the PATH [FATAL:%s]\n", PROGRAM);
  if (weigher.empty())
    printf_exit(1, stderr, "\nERROR: +msa_weight needs the weighting program %s on the PATH [FATAL:%s]\n",
                program.c_str(), PROGRAM);
  const std::string base = vtmpnam(nullptr);
  // clustalw names its output after its input, so base.aln yields base.ph and base.dst, the two
  // files the weighting program is told to read; changing one suffix breaks that link.
  const std::string aln = base + ".aln", ph = base + ".ph", dst = base + ".dst", weight = base + ".weight";
  output_fasta_aln(aln.c_str(), A);
  run_quietly(clustalw, {"-infile=" + aln, "-tree", "-outputtree=dist"});
  run_quietly(weigher, {"-method", word(s, 1), "-aln", aln, "-tree", ph, "-dmatrix", dst, "-weightfile", weight});
  Sequence *S = aln2seq(A);
  // The exit statuses are not looked at: a weight file on disk is what counts as success. On
  // failure the other work files are removed first, since printf_exit does not return.
  if (!check_file_exists(weight.c_str())) {
    for (const std::string &f : {aln, ph, dst}) remove(f.c_str());
    printf_exit(1, stderr, "\nERROR: +msa_weight: %s wrote no weight file [FATAL:%s]\n", program.c_str(), PROGRAM);
  }
  S->weights = read_seq_weight(A->name, A->nseq, weight.c_str());
  for (const std::string &f : {aln, ph, dst, weight}) remove(f.c_str());
  replace_target_seq(s, S);
}

void voronoi(Reformat_step *s)
{
  Alignment *A = need_alignment(s);
  // the weighting frees the alignment's set: the data set takes the new one
  if (s->target->S == A->S) s->target->S = nullptr;
  if (!A->S) A->S = aln2seq(A);
  aln2voronoi_weights(A);
  // A->S is read again here because the weighting has replaced it; alignment and data set then
  // share one set.
  replace_target_seq(s, A->S);
}

// Every entry of every residue of the target's library takes the weight.
void weight_lib(Reformat_step *s)
{
  const char *w = word(s, 1);
  if (!is_number(w))
    printf_exit(1, stderr, "\nERROR: +weight_lib needs an integer weight, not [%s] [FATAL:%s]\n", w, PROGRAM);
  Constraint_list *CL = s->target->CL;
  if (!CL) return;
  const int weight = atoi(w);
  for (int q = 0; q < CL->S->nseq; q++)
    for (int r = 1; r <= CL->S->len[q]; r++) {
      int *row = CL->residue_index[q][r];
      // row[0] is the end index of the row and entries start at 1, ENTRY_FIELDS apart, so a row[0]
      // of 1 means no entries. A null row is skipped.
      for (int l = 1; row && l < row[0]; l += ENTRY_FIELDS) row[l + WE] = weight;
    }
}

// Names are compared whole, so the order of the tests does not matter. The last branch only
// catches a name added to the step table under this family without a branch here.
void evaluation_step(Reformat_step *s)
{
  const std::string name = s->name;
  if (name == "evaluate") evaluate(s);
  else if (name == "evaluate3D") evaluate3d(s);
  else if (name == "evaluateGroup") evaluate_group(s);
  else if (name == "evaluateTree") evaluate_tree(s);
  else if (name == "aln2hitMat") hit_matrix(s);
  else if (name == "mat2cmp") compare_matrices(s);
  else if (name == "sp_evaluate") sp_evaluate(s);
  else if (name == "lat_evaluate") lat_evaluate(s);
  else if (name == "tree") tree_settings(s);
  else if (name == "color") {
    if (s->n > 1) cputenv("TREE_MODE_4_ZORVAK=%s", word(s, 1));
  } else if (name == "aln2conservation") {
    aln2conservation(need_alignment(s), s->n > 1 ? atoi(word(s, 1)) : 0, s->n > 2 ? word(s, 2) : nullptr);
    myexit(0);
  } else if (name == "aln2cons") aln2cons(s);
  else if (name == "aln2pred") {
    vfree(aln2pred(need_alignment(s), step_other_aln(s), word(s, 1)));
    myexit(0);
  }
  else if (name == "aln2resindex") {
    free_int(aln2resindex(need_alignment(s), s->other ? s->other->A : nullptr, stdout), -1);
    myexit(0);
  } else if (name == "species_weight") {
    if (!s->other || !s->other->S)
      printf_exit(1, stderr, "\nERROR: +species_weight needs the species as a second input [FATAL:%s]\n", PROGRAM);
    seq_weight2species_weight(need_alignment(s), s->other->S);
    exit(0);
  } else if (name == "aln2voronoi") voronoi(s);
  else if (name == "msa_weight") msa_weight(s);
  else if (name == "weight_lib") weight_lib(s);
  else
    printf_exit(1, stderr, "action %s (evaluation steps) is not available in this version [FATAL:%s]", s->name,
                PROGRAM);
}

}  // namespace

void connect_evaluation_steps(void) { set_reformat_step_family(REFORMAT_EVALUATION, evaluation_step); }
