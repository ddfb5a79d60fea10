/*
 * Turns two sequences into weighted residue pairs and adds them to the library attached to the
 * alignment. The engine tries three ways in turn: letter classes for two plain sequences, the
 * eight-row passes over full emission tables, and last the complete forward and backward matrices.
 * Whichever way succeeds yields rows of (i, j, weight), which become library entries once both row
 * names are found in the library. Model, tables, matrices and work are shared file-level state,
 * built on first use and kept until a call with a null alignment, so the functions are not
 * reentrant.
 */
#include "pairhmm/pair_hmm_posteriors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alphabet/seq_type.h"
#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "pairhmm/pair_hmm_strips.h"
#include "pairhmm/pair_hmm_params.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/log_space.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// Built from the sequence type and matrix name seen by the first call; later calls reuse it, so a
// change of either takes effect only after a release.
Pair_hmm_model *model;
float *TmatchProb;
size_t TmatchProb_ml;  // cells
float ***TinsProb;
int TinsProb_ml;       // positions

float *forward_matrix;
size_t forward_ml;  // floats
float *backward_matrix;
size_t backward_ml;

Pair_hmm_work *work;  // the eight-row passes and the candidate list
int *entry;

// A matrix of at least n floats (contents left as they are).
float *grow_matrix(float *m, size_t *capacity, size_t n) {
  // Growth frees and allocates anew instead of copying, so the old cells are lost; pass_matrix
  // refills the matrix straight after.
  if (n > *capacity) {
    vfree(m);
    m = static_cast<float *>(vmalloc(n * sizeof(float)));
    *capacity = n;
  }
  return m;
}

// Guards the functions that can be called directly; proba_pair_wise deals with an empty sequence
// itself, with a warning, before it gets here.
void refuse_empty(int L1, int L2) {
  if (L1 == 0 || L2 == 0)
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: the pair hidden Markov model cannot align an empty sequence [FATAL:%s]\n", PROGRAM);
}

// One library entry of A->CL per row (i, j, weight) of rows.
void add_pair_entries(Alignment *A, const int index[2], const int *rows, int n, Constraint_list *CL) {
  // The engine aligns nothing: its result is the entries of A->CL.
  if (!A->CL)
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: proba_pair_wise: the alignment holds no library to receive its residue pairs [FATAL:%s]\n",
                PROGRAM);
  // At least 8 ints, because slots 0 to 7 are written below whatever entry_len says. CL can be
  // read here because the callers run library_indices first, which ends the run on a null CL.
  if (!entry) entry = static_cast<int *>(vcalloc(std::max(CL->entry_len, 7) + 1, sizeof(int)));
  for (int r = 0; r < n; r++) {
    // The second sequence goes first: with index {2, 5}, the row (4, 7, 850) becomes 5, 7, 850, 1,
    // 0, 2, 4, 0.
    entry[0] = index[1];
    entry[1] = rows[3 * r + 1];
    entry[2] = rows[3 * r + 2];
    entry[3] = 1;
    entry[4] = 0;
    entry[5] = index[0];
    entry[6] = rows[3 * r];
    entry[7] = 0;
    add_entry2list(entry, A->CL);
  }
}

}  // namespace

void library_indices(Alignment *A, int **ls, Constraint_list *CL, int index[2]) {
  for (int g = 0; g < 2; g++) {
    const char *name = A->name[ls[g][0]];
    // A null CL or a null CL->S takes the same path as an unknown name: -1, then the exit below.
    index[g] = CL && CL->S ? name_is_in_list(name, CL->S->name, CL->S->nseq, 100) : -1;
    if (index[g] < 0)
      printf_exit(EXIT_FAILURE, stderr,
                  "\nERROR: sequence %s is not one of the library's sequences: its residue pairs cannot be "
                  "added [FATAL:%s]\n",
                  name, PROGRAM);
  }
}

// Keeps the parameter order of Pass_cells, so that pass_matrix can call either pass through one
// pointer; the cell function itself takes L1 last.
void forward_pair_hmm_plain(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *initialDistribution,
                            const float *TmatchProb, float ***TinsProb, float **transProb, float *F) {
  pair_hmm_forward_cells(L2, NumMatrixTypes, NumInsertStates, initialDistribution, TmatchProb, TinsProb, transProb,
                         F, L1);
}

void backward_pair_hmm_plain(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *initialDistribution,
                             const float *TmatchProb, float ***TinsProb, float **transProb, float *B) {
  pair_hmm_backward_cells(L1, L2, NumMatrixTypes, NumInsertStates, initialDistribution, TmatchProb, TinsProb,
                          transProb, B, 0, 0);
}

namespace {

using Pass_cells = void (*)(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *initialDistribution,
                            const float *TmatchProb, float ***TinsProb, float **transProb, float *cells);

// The module's matrix of one pass, filled by cells for the pair; a null seq1
// frees it.
float *pass_matrix(float *&matrix, size_t &ml, Pass_cells cells, const char *seq1, const char *seq2,
                   int NumMatrixTypes, int NumInsertStates, float *initialDistribution, float *TM, float ***TI,
                   float **T) {
  // matrix and ml refer to the caller's module variables and must be reset together: with a stale
  // capacity, grow_matrix would hand back the null pointer for a smaller pair.
  if (!seq1) {
    vfree(matrix);
    matrix = nullptr;
    ml = 0;
    return nullptr;
  }
  const int L1 = (int)strlen(seq1), L2 = (int)strlen(seq2);
  refuse_empty(L1, L2);
  // The product is formed in size_t because it can pass the range of int: 5 states and two lengths
  // of 30000 need about 4.5 billion floats.
  matrix = grow_matrix(matrix, &ml, (size_t)NumMatrixTypes * ((size_t)L1 + 1) * (L2 + 1));
  cells(L1, L2, NumMatrixTypes, NumInsertStates, initialDistribution, TM, TI, T, matrix);
  return matrix;
}

}  // namespace

float *forward_proba_pair_wise(const char *seq1, const char *seq2, int NumMatrixTypes, int NumInsertStates,
                               float **, float *initialDistribution, float *TM, float ***TI, float **T) {
  return pass_matrix(forward_matrix, forward_ml, forward_pair_hmm_plain, seq1, seq2, NumMatrixTypes,
                     NumInsertStates, initialDistribution, TM, TI, T);
}

float *backward_proba_pair_wise(const char *seq1, const char *seq2, int NumMatrixTypes, int NumInsertStates,
                                float **, float *initialDistribution, float *TM, float ***TI, float **T) {
  return pass_matrix(backward_matrix, backward_ml, backward_pair_hmm_plain, seq1, seq2, NumMatrixTypes,
                     NumInsertStates, initialDistribution, TM, TI, T);
}

float ComputeTotalProbability(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *F,
                              const float *B) {
  return pair_hmm_total(L1, L2, NumMatrixTypes, NumInsertStates, F, B);
}

const int *proba_matrix2pair_list(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *F,
                                  float threshold, const float *B, int *n) {
  // The total must come from the same F and B as the cells, since each posterior is taken relative
  // to it.
  const float total = ComputeTotalProbability(L1, L2, NumMatrixTypes, NumInsertStates, F, B);
  if (!work) work = declare_pair_hmm_work();
  return pair_hmm_matrix_pairs(work, L1, L2, NumMatrixTypes, threshold, total, F, B, n);
}

Constraint_list *ProbaMatrix2CL(Alignment *A, int *, int **ls, int NumMatrixTypes, int NumInsertStates, float *F,
                                float threshold, float *B, Constraint_list *CL) {
  // The work freed here also serves proba_pair_list and the plain-sequence way, so rows obtained
  // from any of them are invalid afterwards.
  if (!A) {
    work = free_pair_hmm_work(work);
    vfree(entry);
    entry = nullptr;
    return nullptr;
  }
  int index[2];
  library_indices(A, ls, CL, index);
  // F and B must have been filled for these same lengths; the whole row is counted, gaps included,
  // so i and j are residue numbers only in ungapped rows.
  int L1 = (int)strlen(A->seq_al[ls[0][0]]), L2 = (int)strlen(A->seq_al[ls[1][0]]);
  int n = 0;
  const int *rows = proba_matrix2pair_list(L1, L2, NumMatrixTypes, NumInsertStates, F, threshold, B, &n);
  add_pair_entries(A, index, rows, n, CL);
  return A->CL;
}

int proba_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  // The matrices and the candidate work are released through the null forms of their own
  // functions, which also reset their capacities and pointers, so a later call starts afresh.
  if (!A) {
    model = free_pair_hmm_model(model);
    vfree(TmatchProb);
    TmatchProb = nullptr;
    TmatchProb_ml = 0;
    free_arrayN(TinsProb, 3);
    TinsProb = nullptr;
    TinsProb_ml = 0;
    forward_proba_pair_wise(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    backward_proba_pair_wise(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    ProbaMatrix2CL(nullptr, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, nullptr);
    return 0;
  }
  const char *type = retrieve_seq_type();
  if (!model) model = declare_pair_hmm_model(type, CL ? CL->matrix_name : nullptr);
  const char *seq1 = A->seq_al[ls[0][0]], *seq2 = A->seq_al[ls[1][0]];
  int L1 = (int)strlen(seq1), L2 = (int)strlen(seq2);
  // Checked before any table is built, because the passes end the run on an empty sequence. If
  // both are empty, the warning names the first.
  if (L1 == 0 || L2 == 0) {
    add_warning(stderr, "proba_pair: sequence %s is empty: no residue pair of %s and %s is added",
                A->name[ls[L1 == 0 ? 0 : 1][0]], A->name[ls[0][0]], A->name[ls[1][0]]);
    return 1;
  }
  if (!work) work = declare_pair_hmm_work();
  const bool rna = type && strcmp(type, "RNA") == 0;
  // two plain sequences by letter class, when the kept model reads them as
  // this run's type asks (get_tot_prob for RNA, else get_tot_prob2)
  if (model->letter_means == (int)rna && pair_hmm_plain_sequences(A, A, ns, ls, CL)) {
    int n = 0;
    // A null result means this way does not apply, and control falls through to the emission
    // tables; a non-null result with n = 0 is a finished run that adds nothing.
    if (const int *rows = pair_hmm_sequence_pairs(work, model, seq1, seq2, L1, L2, 0.01f, &n)) {
      int index[2];
      library_indices(A, ls, CL, index);
      add_pair_entries(A, index, rows, n, CL);
      return 1;
    }
  }
  const int nmt = model->NumMatrixTypes, nis = model->NumInsertStates;
  size_t cells = ((size_t)L1 + 1) * ((size_t)L2 + 1);
  if (cells > TmatchProb_ml) {
    TmatchProb = static_cast<float *>(vrealloc(TmatchProb, cells * sizeof(float)));
    TmatchProb_ml = cells;
  }
  // One table serves the insertions of both groups, so the longer sequence sets its size: lengths
  // 120 and 80 need 121 positions.
  int positions = std::max(L1, L2) + 1;
  // Comparing positions is enough, because nmt comes from the kept model and the model is released
  // together with this table.
  if (positions > TinsProb_ml) {
    free_arrayN(TinsProb, 3);
    TinsProb = static_cast<float ***>(declare_arrayN(3, sizeof(float), 2, nmt, positions));
    TinsProb_ml = positions;
  }
  if (rna)
    get_tot_prob(A, A, ns, ls, nmt, model->matchProb, model->insProb, TmatchProb, TinsProb, CL, 'C');
  else
    get_tot_prob2(A, A, ns, ls, nmt, model->matchProb, model->insProb, TmatchProb, TinsProb, CL, 'C');
  const int *rows = nullptr;
  int n = 0;
  // When this returns false, the tables just filled are used again for the full matrices below.
  if (proba_pair_list(L1, L2, nmt, nis, model->initialDistribution, TmatchProb, TinsProb, model->transProb, 0.01f,
                      &rows, &n)) {
    int index[2];
    library_indices(A, ls, CL, index);
    add_pair_entries(A, index, rows, n, CL);
    return 1;
  }
  // F stays valid during the backward call because the two passes own separate matrices.
  float *F = forward_proba_pair_wise(seq1, seq2, nmt, nis, model->transMat, model->initialDistribution, TmatchProb,
                                     TinsProb, model->transProb);
  float *B = backward_proba_pair_wise(seq1, seq2, nmt, nis, model->transMat, model->initialDistribution, TmatchProb,
                                      TinsProb, model->transProb);
  ProbaMatrix2CL(A, ns, ls, nmt, nis, F, 0.01f, B, CL);
  return 1;
}

bool proba_pair_list(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *initialDistribution,
                     const float *TmatchProb, float ***TinsProb, float **transProb, float threshold, const int **rows,
                     int *n) {
  refuse_empty(L1, L2);
  if (!work) work = declare_pair_hmm_work();
  *rows = pair_hmm_table_pairs(work, L1, L2, NumMatrixTypes, NumInsertStates, initialDistribution, TmatchProb,
                               TinsProb, transProb, threshold, n);
  // Success is told by the pointer, not by *n: a pair with no cell above the threshold can still
  // return true.
  return *rows != nullptr;
}
