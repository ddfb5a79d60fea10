// Distance matrices of a library's sequences.
#include "library/distance_matrix.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_similarity.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/idscore.h"
#include "alnutil/pair_services.h"
#include "alphabet/matrices.h"
#include "alphabet/matrix_scores.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "library/evaluation.h"
#include "library/matrix_scores.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"

namespace {

// Fills the similarity, score and distance tables of a library's sequences, with a mode string
// choosing how two sequences are compared. cl2distance_matrix hands back the stored matrix when
// its labels match the request; otherwise seq2distance_matrix puts the pairwise settings on a soft
// copy of the library, prepares what the mode needs for the whole set and has pair_values compare
// each pair. Several modes call engines held here as function pointers, which must be connected
// before such a mode runs. The geometric table is also shared by the whole process and is refilled
// by each geometric run.
struct Engines {
  Dm_pair_wise_func pair_wise = nullptr, linked_pair_wise = nullptr;
  Ktup_matrix_func ktup_dist_mat = nullptr;
  Quick_aln_func very_fast_aln = nullptr;
} engines;

// Ends the run with a message naming the missing engine, so call sites can invoke the result
// directly without a null test.
template <class F> F need(F f, const char *what)
{
  if (!f) printf_exit(1, stderr, "\n%s is not available in this build [FATAL:%s]\n", what, PROGRAM);
  return f;
}

Distance_matrix *new_distance_matrix(int n)
{
  Distance_matrix *D = (Distance_matrix *)vcalloc(1, sizeof(Distance_matrix));
  // The tables get at least one row and column even for an empty set, while nseq keeps the number
  // passed in.
  int size = n > 0 ? n : 1;
  D->nseq = n;
  D->similarity_matrix = declare_int(size, size);
  D->score_matrix = declare_int(size, size);
  D->distance_matrix = declare_int(size, size);
  return D;
}

bool nucleic(const Sequence *S)
{
  // A sequence set with no type counts as protein and gets the blosum62mt settings.
  return S->type && (!strcmp(S->type, "DNA") || !strcmp(S->type, "RNA"));
}

// Matrix and gap settings of the aligning modes, on the comparison copy.
void matrix_settings(Constraint_list *C, const char *dp_mode, int **&own_matrix)
{
  snprintf(C->dp_mode, sizeof C->dp_mode, "%s", dp_mode);
  C->pair_wise = nullptr;
  C->evaluate_residue_pair = evaluate_matrix_score;
  C->get_dp_cost = slow_get_dp_cost;
  C->nomatch = 0;
  if (!nucleic(C->S)) {
    own_matrix = read_matrice("blosum62mt");
    // The gap opening penalty follows the scale of the matrix, and the cast cuts toward zero: an
    // average of -4.37 gives -43.
    C->gop = (int)(10 * get_avg_matrix_mm(own_matrix, "acdefghiklmnpqrstvwy-ACDEFGHIKLMNPQRSTVWY"));
    C->ktup = 2;
  } else {
    own_matrix = read_matrice("idmat");
    C->gop = -10;
    C->ktup = 6;
  }
  C->gep = -1;
  C->matrix = own_matrix;
  C->diag_mode = 1;
  C->diagonal_threshold = 6.0f;
}

// The geometric table: identities of every sequence with the first c.
struct Geometric {
  std::vector<std::vector<float>> t;
  int c = 0;
} geometric;

void make_geometric(Sequence *S)
{
  int n = S->nseq;
  // Comparing against at most three anchor sequences keeps the work linear: 100 sequences need 300
  // alignments here instead of 4950 for all pairs.
  geometric.c = std::min(n, 3);
  geometric.t.assign(n, std::vector<float>(geometric.c, 0));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < geometric.c; j++) {
      Alignment *P = align_two_sequences(S->seq[i], S->seq[j], "pam250mt", -10, -1, "fasta_pair_wise");
      geometric.t[i][j] = (float)get_seq_sim(P->seq_al[0], P->seq_al[1], ZV_GAPS, nullptr);
      free_aln(P);
    }
}

}  // namespace

void connect_distance_matrix_engines(Dm_pair_wise_func pair_wise, Dm_pair_wise_func linked_pair_wise,
                                     Ktup_matrix_func ktup_dist_mat, Quick_aln_func very_fast_aln)
{
  // A null argument leaves the earlier connection in place, so the engines can be connected in
  // several calls.
  if (pair_wise) engines.pair_wise = pair_wise;
  if (linked_pair_wise) engines.linked_pair_wise = linked_pair_wise;
  if (ktup_dist_mat) engines.ktup_dist_mat = ktup_dist_mat;
  if (very_fast_aln) engines.very_fast_aln = very_fast_aln;
}

Distance_matrix *cl2distance_matrix(Constraint_list *CL, Alignment *A, const char *mode, const char *sim_mode,
                                    int print)
{
  if (!CL) return nullptr;
  if (!mode) mode = CL->distance_matrix_mode;
  if (!sim_mode) sim_mode = CL->distance_matrix_sim_mode;
  Distance_matrix *D = CL->distance_matrix;
  // The stored matrix is reused only if both labels match and no alignment is given. Passing A
  // forces a new computation, since the labels do not record which alignment the numbers came
  // from.
  if (D && !A && vstrcmp(D->mode, mode) == 0 && vstrcmp(D->sim_mode, sim_mode) == 0) return D;
  return seq2distance_matrix(CL, A, mode, sim_mode, print);
}

namespace {

// One computation: the library, its comparison copy C with the pairwise
// settings of the mode, the working alignment and the mode's table.
struct Distance_run {
  Constraint_list *CL = nullptr, *C = nullptr;
  Sequence *S = nullptr;
  int n = 0;
  std::string mode;
  const char *sim_mode = "";
  Alignment *W = nullptr;
  int **table = nullptr;       // "ktup", "aln": similarities of every pair
  int **own_matrix = nullptr;  // the matrix the aligning modes set on C
};

// "ktup2": the "aln" matrix of a quick alignment of the sequences, labelled
// "ktup2".
Distance_matrix *ktup2_distance_matrix(Constraint_list *CL, const char *sim_mode) {
  Alignment *Q = seq2aln(CL->S, nullptr, 1);
  Alignment *F = need(engines.very_fast_aln, "the quick alignment of distance_matrix_mode ktup2")(Q, Q->nseq, nullptr);
  std::string keep = CL->distance_matrix_mode;
  // The call below passes a null mode and so takes it from the library. The library's setting is
  // switched to "aln" just for that call and put back from the saved copy.
  snprintf(CL->distance_matrix_mode, sizeof CL->distance_matrix_mode, "aln");
  Distance_matrix *D = cl2distance_matrix(CL, F, nullptr, nullptr, 1);
  snprintf(CL->distance_matrix_mode, sizeof CL->distance_matrix_mode, "%s", keep.c_str());
  // The inner computation labelled the matrix "aln"; it is relabelled so that a later request for
  // "ktup2" can match it.
  snprintf(D->mode, sizeof D->mode, "ktup2");
  snprintf(D->sim_mode, sizeof D->sim_mode, "%s", sim_mode);
  // The engine may return the alignment it was given, which must then be freed only once.
  if (F != Q) free_aln(F);
  free_aln(Q);
  return D;
}

// Preparation by mode ("cscore" without entries becomes "idscore"); an
// unknown mode ends the run.
void prepare_mode(Distance_run &r, const Alignment *A, int &print) {
  // Only the working mode changes. The label on the matrix is written from the requested mode and
  // still reads "cscore", so the same request matches it later.
  if (r.mode == "cscore" && (!r.CL->residue_index || r.CL->ne == 0)) r.mode = "idscore";
  const std::string &mode = r.mode;
  if (mode == "very_fast") {
    matrix_settings(r.C, "very_fast_pair_wise", r.own_matrix);
  } else if (mode == "fast" || mode == "idscore") {
    matrix_settings(r.C, "myers_miller_pair_wise", r.own_matrix);
  } else if (mode == "ktup") {
    r.C->ktup = 6;
    std::vector<char *> seqs(r.S->seq, r.S->seq + r.n);
    r.table = need(engines.ktup_dist_mat, "distance_matrix_mode ktup")(seqs.data(), r.n, 6, r.S->type);
  } else if (mode == "aln") {
    if (!A && !r.CL->ref_aln)
      printf_exit(1, stderr, "\ndistance_matrix_mode aln needs an alignment [FATAL:%s]\n", PROGRAM);
  } else if (mode == "no" || mode == "random") {
    // print is a reference: raising it to 1 here makes the caller open the log for these modes
    // even when it was asked to stay quiet.
    print = std::max(print, 1);
  } else if (mode != "geometric" && mode != "slow" && mode != "clustalw" && mode != "cscore") {
    free_constraint_list(r.C);
    printf_exit(EXIT_FAILURE, stderr, "\n%s is an unknown distance_matrix_mode [FATAL:%s]", mode.c_str(), "ZORVAK");
  }
}

// The rows are ungapped as pairs are compared: the reference alignment is
// worked on as a copy, so that its caller keeps its gaps. In mode "aln" the
// table is read by the library's sequence indices.
void open_working_alignment(Distance_run &r, Alignment *A) {
  Sequence *S = r.S;
  if (A) {
    r.W = copy_aln(A, nullptr);
    // pair_values addresses rows by sequence index, so the copy is put in the order of the
    // library's names.
    reorder_aln(r.W, S->name, r.n);
  } else if (r.CL->ref_aln) {
    r.W = copy_aln(r.CL->ref_aln, nullptr);
  } else {
    r.W = seq2aln(r.C->S, nullptr, 1);
  }
  if (r.mode != "aln") return;
  if (!A) reorder_aln(r.W, S->name, r.n);
  // Row i must carry the name of sequence i, otherwise table[i][j] would describe another pair. A
  // missing row ends the run.
  for (int i = 0; i < r.n; i++)
    if (i >= r.W->nseq || strcmp(r.W->name[i], S->name[i]) != 0)
      printf_exit(EXIT_FAILURE, stderr,
                  "\nERROR: distance_matrix_mode aln: the alignment has no row for the sequence %s [FATAL:%s]\n",
                  S->name[i], PROGRAM);
  r.table = aln2sim_mat(r.W, r.sim_mode);
}

// Similarity and score of sequences i and j (i != j) under the mode.
void pair_values(Distance_run &r, int i, int j, double &sim, double &score) {
  const std::string &mode = r.mode;
  Alignment *W = r.W;
  Constraint_list *CL = r.CL, *C = r.C;
  if (mode != "geometric") {
    // Rows i and j can still hold gaps from an earlier pair or from the reference alignment, and
    // the comparison has to start from bare residues. The geometric mode reads its table and
    // leaves the rows alone.
    ungap(W->seq_al[i]);
    ungap(W->seq_al[j]);
  }
  // The engines read the accounted size of ns.
  int *ns = (int *)vcalloc(2, sizeof(int)), **ls = declare_int(2, 1);
  ns[0] = ns[1] = 1;
  ls[0][0] = i;
  ls[1][0] = j;
  int raw = 0;
  if (mode == "slow" || mode == "fast" || mode == "very_fast" || mode == "clustalw") {
    raw = need(engines.pair_wise, "the pairwise alignment of the distance matrix")(W, ns, ls, C);
    W->score = W->score_aln = raw;
  }
  int len = std::max(W->len_aln, 1);
  if (mode == "slow") {
    int id = get_seq_sim(W->seq_al[i], W->seq_al[j], ZV_GAPS, r.sim_mode);
    double d = id;
    if (CL->residue_index) {
      // Integer division gives the score per column on a tenfold scale, then as a percentage of
      // normalise: raw = 120000 over 100 columns gives u = 120, and with normalise = 1000 a score
      // of 12. Without a residue index the score is simply the identity.
      int u = raw / (len * 10);
      d = CL->normalise ? 100.0 * u / CL->normalise : u;
      if (d > 100) d = sub_aln2sub_aln_score(W, C, CL->evaluate_mode, ns, ls);
    }
    sim = id;
    score = (int)d;
  } else if (mode == "fast" || mode == "very_fast") {
    int k = get_seq_sim(W->seq_al[i], W->seq_al[j], ZV_GAPS, r.sim_mode);
    sim = k;
    score = 10 * k;
  } else if (mode == "cscore") {
    int h = need(engines.linked_pair_wise, "distance_matrix_mode cscore")(W, ns, ls, C);
    // The length is read again because the engine has just realigned W, and it is held at 1 or
    // more to avoid dividing by zero. For h = 900000 and 100 columns, d is 900, so the similarity
    // is 90 and the score 900.
    int d = h / (std::max(W->len_aln, 1) * 10);
    sim = d / 10;
    score = d;
  } else if (mode == "idscore") {
    // The scorer takes writable strings, so it gets copies and the library's sequences stay as
    // they are. Its gap costs and matrix come from matrix_settings.
    std::string a = r.S->seq[i], b = r.S->seq[j];
    int k = idscore_pairseq(&a[0], &b[0], C->gop, C->gep, C->matrix, r.sim_mode);
    sim = score = k;
  } else if (mode == "ktup" || mode == "aln") {
    sim = r.table[i][j];
    score = 10 * sim;
  } else if (mode == "geometric") {
    double h = 0;
    for (int k = 0; k < geometric.c; k++) {
      double x = geometric.t[i][k] - geometric.t[j][k];
      h += x * x;
    }
    // The divisor is the largest distance possible for identities of 0 to 100, which keeps the
    // result in that range. Anchor identities (100, 40, 50) and (40, 100, 50) give h = 7200, then
    // 84.85 / 173.21 = 0.49 and a similarity of about 51.
    sim = (1 - sqrt(h) / sqrt(geometric.c * 10000.0)) * 100;
    score = 10 * sim;
  } else if (mode == "no") {
    sim = 100;
    score = 1000;
  } else if (mode == "random") {
    sim = rand() % 100;
    score = 10 * sim;
  } else {
    // Only "clustalw" gets here, as prepare_mode has turned unknown modes away; the engine's
    // return value is itself taken as the similarity.
    sim = raw;
    score = 10 * sim;
  }
  vfree(ns);
  free_int(ls, -1);
}

// The three tables of every pair, with the progress on the log.
void fill_tables(Distance_run &r, Distance_matrix *D, FILE *log, int print) {
  Sequence *S = r.S;
  const int n = r.n;
  int width = 0;
  for (int i = 0; i < n; i++) width = std::max(width, (int)strlen(S->name[i]));
  for (int i = 0; i < n; i++) {
    if (log) fprintf(log, "\r\tSeq: %5d %20s -- [%3d %%]", i, S->name[i], 100 * i / std::max(n, 1));
    for (int j = i; j < n; j++) {
      // These starting values are what the diagonal keeps: similarity 100, score 0 and distance 0,
      // as pair_values must not be given i equal to j.
      double sim = 100, score = 0;
      if (j != i) pair_values(r, i, j, sim, score);
      // Each pair is computed once and mirrored, so the tables are symmetric even in mode
      // "random". The casts cut each value separately: 51.01 is stored as similarity 51 and
      // distance 48.
      D->similarity_matrix[i][j] = D->similarity_matrix[j][i] = (int)sim;
      D->score_matrix[i][j] = D->score_matrix[j][i] = (int)score;
      D->distance_matrix[i][j] = D->distance_matrix[j][i] = (int)(100 - sim);
      if (print >= 2 && log && i != j)
        fprintf(log, "\n\t%-*s %-*s identity=%3d%% score=%3d [%3d %%]", width, S->name[i], width, S->name[j],
                (int)sim, (int)score, 100 * i / std::max(n, 1));
    }
  }
  if (log) fprintf(log, "\n");
}

}  // namespace

Distance_matrix *seq2distance_matrix(Constraint_list *CL, Alignment *A, const char *mode_in, const char *sim_mode,
                                     int print)
{
  if (!sim_mode) sim_mode = "";
  // This has to come first: the mode builds its own alignment and re-enters this function as
  // "aln", so none of the set-up below applies to it.
  if (mode_in && !strcmp(mode_in, "ktup2") && CL) return ktup2_distance_matrix(CL, sim_mode);
  if (!CL) return nullptr;
  Distance_run r;
  r.CL = CL;
  r.S = CL->S;
  r.n = r.S ? r.S->nseq : 0;
  r.mode = mode_in ? mode_in : "";
  r.sim_mode = sim_mode;
  r.C = duplicate_constraint_list_soft(CL);
  r.C->pw_parameters_set = 1;
  prepare_mode(r, A, print);

  // A matrix already held by the library is overwritten in place and returned, so its tables must
  // have room for r.n sequences. A new one is returned without being stored in CL.
  Distance_matrix *D = CL->distance_matrix ? CL->distance_matrix : new_distance_matrix(r.n);
  snprintf(D->mode, sizeof D->mode, "%s", mode_in ? mode_in : "");
  snprintf(D->sim_mode, sizeof D->sim_mode, "%s", sim_mode);
  open_working_alignment(r, A);
  if (r.mode == "geometric") make_geometric(r.S);

  FILE *log = print >= 1 ? CL->log_stream : nullptr;
  if (log)
    fprintf(log, "\nCOMPUTE PAIRWISE SIMILARITY [dp_mode: %s] [distance_matrix_mode: %s][Similarity Measure: %s] \n",
            r.C->dp_mode, r.mode.c_str(), sim_mode);
  fill_tables(r, D, log, print);
  free_aln(r.W);
  free_int(r.table, -1);
  if (r.own_matrix) free_int(r.own_matrix, -1);
  // C->matrix points either at own_matrix, freed just above, or at the matrix shared with the
  // library. Clearing it keeps free_constraint_list from reaching either one.
  r.C->matrix = nullptr;
  free_constraint_list(r.C);
  return D;
}
