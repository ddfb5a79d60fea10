/*
 * Scores two residues by how closely the distances to their neighbours agree, and keeps the state
 * this needs. set_constraint_list4align_pdb comes first for each sequence: it sets up the shared
 * pair list and parameters, picks the score function by name and loads the sequence's trace with
 * its neighbour tables. A score function then fetches both traces and hands one row of neighbours
 * per residue to a matcher, which aligns the rows in align_neighbours and turns the sum into a
 * percentage. The transversal score compares the rows entry by entry instead. A sequence without a
 * loaded trace scores 0 and raises no error.
 */
#include "structure/pdb_pair_scores.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "structure/ca_trace.h"
#include "formats/pdb_struc.h"
#include "library/constraint_list.h"
#include "library/custom_pair_scores.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_scan.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"

namespace {

Constraint_list *pair_list = nullptr;
// One parameter block shared by every trace of the pair list, so a setting changed by a later
// parameter file also holds for traces loaded before it.
Pdb_param *pair_param = nullptr;

void set_text(char *to, size_t size, const char *from) { snprintf(to, size, "%s", from ? from : ""); }

// The custom strings of the structure parameters of sequence 0's trace.
char **custom_strings(Constraint_list *CL, int *n) {
  // Sequence 0 stands for all, as the traces share one parameter block; before its trace is loaded
  // the result is null with a count of 0.
  Ca_trace *T = CL && CL->ca_trace ? CL->ca_trace[0] : nullptr;
  Pdb_param *P = T ? T->pdb_param : nullptr;
  *n = P ? P->n_custom : 0;
  return P ? P->custom : nullptr;
}

Residue_pair_func score_function(const char *mode) {
  static const struct {
    const char *name;
    Residue_pair_func f;
  } table[] = {{"hasch_ca_trace_nb", evaluate_ca_trace_nb},
               {"hasch_ca_trace_bubble", evaluate_ca_trace_bubble},
               {"hasch_ca_trace_sap1_bubble", evaluate_ca_trace_sap1_bubble},
               {"hasch_ca_trace_sap2_bubble", evaluate_ca_trace_sap2_bubble},
               {"hasch_ca_trace_transversal", evaluate_ca_trace_transversal},
               {"hasch_ca_trace_bubble_2", evaluate_ca_trace_bubble_2},
               {"hasch_ca_trace_bubble_3", evaluate_ca_trace_bubble_3}};
  for (const auto &row : table)
    if (!strcmp(mode, row.name)) return row.f;
  // Names outside the table get a second chance here; the strings are connected before the
  // function is handed out, so that a custom score can fetch them through custom_strings.
  if (Residue_pair_func f = custom_pair_score_function(mode)) {
    connect_custom_score_strings(custom_strings);
    return f;
  }
  fprintf(stderr, "\n%s is an unknown hasch mode, [FATAL]\n", mode);
  myexit(1);
  return nullptr;
}

// Parameters read from a parameter file, each replacing a setting.
void read_param_file(const char *file) {
  if (!file || !check_file_exists(file)) return;
  // Looks up one key and copies its first word into value before the word list is freed. The
  // closing call ends every lookup, found or not, so that no key is sought in a file left open by
  // the one before. A key that is absent leaves its setting as it was, which on a later call is
  // the value of the earlier one.
  auto first = [&](const char *key, std::string &value) {
    int n = 0;
    char **words = get_parameter(key, &n, file);
    bool found = words && n > 0;
    if (found) value = words[1];
    if (words) free_char(words, -1);
    get_parameter("CLOSE THE FILE", nullptr, nullptr);
    return found;
  };
  std::string v;
  if (first("-nca", v)) pair_param->n_ca = atoi(v.c_str());
  if (first("-max_delta", v)) pair_param->max_delta = (float)atof(v.c_str());
  // atoi drops a fraction, so 12.5 is taken as 12, whereas max_delta above keeps its decimals.
  if (first("-maximum_distance", v)) pair_param->maximum_distance = (float)atoi(v.c_str());
  if (first("-local_mode", v)) set_text(pair_param->local_mode, 1025, v.c_str());
  if (first("-scale", v)) pair_param->scale = atoi(v.c_str());
  if (first("-gapopen", v)) pair_list->gop = atoi(v.c_str());
  if (first("-gapext", v)) pair_list->gep = (int)atof(v.c_str());
}

// The order matters: the traces go first, while the list still gives their number and the
// parameters they point to still exist. The trace table is set to null before the list is freed so
// that the list holds no freed pointer, and both statics end null so that the next call builds
// everything anew.
void release_pair_list() {
  if (pair_list) {
    const int n = pair_list->S ? pair_list->S->nseq : 0;
    for (int s = 0; pair_list->ca_trace && s < n; s++) free_ca_trace(pair_list->ca_trace[s]);
    vfree(pair_list->ca_trace);
    pair_list->ca_trace = nullptr;
    free_constraint_list(pair_list);
  }
  free_pdb_param(pair_param);
  pair_list = nullptr;
  pair_param = nullptr;
}

Ca_trace *trace_of(Constraint_list *CL, int s) {
  if (!CL || !CL->ca_trace || !CL->S || s < 0 || s >= CL->S->nseq) return nullptr;
  return CL->ca_trace[s];
}

// Row r (from 1) of a neighbourhood table, or null.
int *nb_row(const Struct_nb *S, const Ca_trace *T, int r) {
  // Residue r sits at index r - 1. In the row itself, entry 0 is the number of neighbours and the
  // neighbours follow from entry 1.
  if (!S || !T || r < 1 || r > T->len) return nullptr;
  return S->nb[r - 1];
}

// Laid out like the row of nb_row, with the distance of neighbour k in entry k. Nothing is checked
// here, so callers first need a non-null nb_row for the same residue.
float *d_row(const Struct_nb *S, int r) { return S->d_nb[r - 1]; }

// The score table of the matching functions, kept and only grown.
std::vector<float> &score_table() {
  static std::vector<float> *t = new std::vector<float>;
  return *t;
}

// Gap-free alignment score of two neighbour lists under match(i, j).
template <class Match>
float align_neighbours(int nA, int nB, Match match) {
  std::vector<float> &T = score_table();
  // The table is one flat block with nB + 1 cells per row, so cell (i, j) is at i * w + j. Cells
  // left by an earlier, larger call do no harm, because the border and each inner cell are written
  // before they are read.
  const size_t w = (size_t)nB + 1, cells = ((size_t)nA + 1) * w;
  if (T.size() < cells) T.resize(cells);
  for (size_t j = 0; j < w; j++) T[j] = 0;
  for (int i = 1; i <= nA; i++) {
    T[(size_t)i * w] = 0;
    for (int j = 1; j <= nB; j++) {
      const float up = T[(size_t)(i - 1) * w + (size_t)j], left = T[(size_t)i * w + (size_t)j - 1];
      const float diag = T[(size_t)(i - 1) * w + (size_t)j - 1] + match(i, j);
      // Passing over a neighbour costs nothing, so a pair with a negative match is skipped rather
      // than taken, and with the zero border the result never falls below 0.
      T[(size_t)i * w + (size_t)j] = std::max(std::max(up, left), diag);
    }
  }
  return T[(size_t)nA * w + (size_t)nB];
}

struct Vec {
  float x = 0, y = 0, z = 0;
};

Vec minus(const Atom *a, const Atom *b) { return {a->x - b->x, a->y - b->y, a->z - b->z}; }

// The local frame of a residue; a missing C or N keeps that axis of the
// previous frame of the same side.
void residue_frame(const Residue_atoms &r, Vec &X, Vec &Y, Vec &Z) {
  // The axes are plain difference vectors and keep their lengths. r.ca must not be null, which the
  // caller checks. Without a beta carbon the sum of the other two axes takes the place of Z.
  if (r.c) X = minus(r.c, r.ca);
  if (r.n) Y = minus(r.n, r.ca);
  if (r.cb) Z = minus(r.cb, r.ca);
  else Z = {X.x + Y.x, X.y + Y.y, X.z + Y.z};
}

// The coordinates of p weigh the three axes: p = (1, 0, 0) gives X itself, and p = (1, 2, 0) gives
// X + 2Y.
Vec in_frame(const Vec &p, const Vec &X, const Vec &Y, const Vec &Z) {
  return {p.x * X.x + p.y * Y.x + p.z * Z.x, p.x * X.y + p.y * Y.y + p.z * Z.y, p.x * X.z + p.y * Y.z + p.z * Z.z};
}

int transversal_score(Constraint_list *CL, int s1, int r1, int s2, int r2) {
  Ca_trace *A = trace_of(CL, s1), *B = trace_of(CL, s2);
  if (!A || !B || !A->transversal || !B->transversal) return 0;
  const int *ra = nb_row(A->transversal, A, r1), *rb = nb_row(B->transversal, B, r2);
  if (!ra || !rb) return 0;
  const int n = ra[0];
  // The parameters of the first trace rule for both residues.
  const float m = A->pdb_param ? A->pdb_param->max_delta : 0;
  const int n_ca = A->pdb_param ? A->pdb_param->n_ca : 0;
  // Both rows need the same number of entries, at least n_ca of them; the tests for 0 also protect
  // the division below.
  if (n != rb[0] || n < n_ca || n == 0 || m == 0) return 0;
  const float *da = d_row(A->transversal, r1), *db = d_row(B->transversal, r2);
  double sum = 0;
  // Entry k of one row is set against entry k of the other. With m = 2 and differences 0, 0, 1, 1
  // and 3 the sum is 2 + 2 + 1 + 1 - 1 = 5, and 100 * 5 / (2 * 5) gives 50. A difference above m
  // counts against the pair, so the score can be negative.
  for (int k = 1; k <= n; k++) sum += m - fabs(da[k] - db[k]);
  return (int)(100 * sum / (m * n));
}

bool has_neighbours(const Ca_trace *T, int r) {
  const int *a = T ? nb_row(T->nb, T, r) : nullptr, *b = T ? nb_row(T->bubble, T, r) : nullptr;
  return (a && a[0] > 0) || (b && b[0] > 0);
}

}  // namespace

Constraint_list *set_constraint_list4align_pdb(Constraint_list *list, int s, const char *dp_mode,
                                               const char *hasch_mode, const char *param_file) {
  if (!list) {
    release_pair_list();
    return nullptr;
  }
  if (!pair_list) {
    // The sequences of the first call stay those of the pair list until it is released; on later
    // calls s indexes this S, not the one of the list passed in.
    Sequence *S = list->S;
    pair_list = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    pair_list->pw_parameters_set = 1;
    pair_list->S = S;
    pair_list->lalign_n_top = 10;
    pair_list->sw_min_dist = 10;
    pair_list->ca_trace = static_cast<Ca_trace **>(vcalloc(S && S->nseq > 0 ? S->nseq : 1, sizeof(Ca_trace *)));
    pair_list->extend_jit = 0;
    pair_list->maximise = 1;
    pair_list->gop = -50;
    pair_list->gep = -20;
    pair_list->ktup = 0;
    pair_list->diag_mode = 0;
    pair_list->tg_mode = 1;
    set_text(list->sim_matrix, sizeof list->sim_matrix, "torvanel");
    pair_param = declare_pdb_param();
    pair_param->n_ca = 0;
    pair_param->max_delta = 2;
    pair_param->maximum_distance = 14;
    pair_param->scale = 50;
    // hasch_mode is used only when the pair list is created; later calls keep the mode stored here
    // unless a parameter file replaces it.
    set_text(pair_param->local_mode, 1025, hasch_mode);
  }
  // This has to come before the score function is chosen, since the file may replace local_mode.
  read_param_file(param_file);
  std::string mode = dp_mode ? dp_mode : "";
  if (mode == "lalign") mode = "sim_pair_wise_lalign";
  else if (mode == "sw") mode = "gotoh_pair_wise_sw";
  set_text(pair_list->dp_mode, sizeof pair_list->dp_mode, mode.c_str());
  pair_list->evaluate_residue_pair = score_function(pair_param->local_mode);
  Sequence *S = pair_list->S;
  // Each trace is built once and kept. A sequence without a structure file gets an empty trace, so
  // its slot is filled too and is not tried again.
  if (S && s >= 0 && s < S->nseq && !pair_list->ca_trace[s]) {
    const char *file = is_pdb_struc(S->name[s]);
    Ca_trace *T = file ? read_ca_trace(file, "ATOM") : declare_empty_ca_trace(nullptr);
    // The parameters are attached and the trace is fitted to the sequence before hashing, so the
    // neighbour tables are built from the trimmed trace.
    T->pdb_param = pair_param;
    trim_ca_trace(T, S->seq[s]);
    hasch_ca_trace(T);
    pair_list->ca_trace[s] = T;
  }
  return pair_list;
}

float neighborhood_match(Constraint_list *CL, int s1, int r1, int s2, int r2, Struct_nb *A, Struct_nb *B) {
  Ca_trace *TA = trace_of(CL, s1), *TB = trace_of(CL, s2);
  const int *ra = nb_row(A, TA, r1), *rb = nb_row(B, TB, r2);
  if (!ra || !rb) return 0;
  const float m = TA->pdb_param ? TA->pdb_param->max_delta : 0;
  const int nA = ra[0], nB = rb[0];
  // The best possible sum is max_delta for each entry of the longer row. With max_delta = 2 and
  // rows of 3 and 4 neighbours D is 8; three perfect pairs sum to 6 and give 75, so a difference
  // in row length lowers the score.
  const float D = m * (float)std::max(nA, nB);
  if (D == 0) return 0;
  const float *da = d_row(A, r1), *db = d_row(B, r2);
  const float best = align_neighbours(nA, nB, [&](int i, int j) { return m - fabsf(da[i] - db[j]); });
  return 100 * best / D;
}

float sap1_neighborhood_match(Constraint_list *CL, int s1, int r1, int s2, int r2, Struct_nb *A, Struct_nb *B) {
  Ca_trace *TA = trace_of(CL, s1), *TB = trace_of(CL, s2);
  const int *ra = nb_row(A, TA, r1), *rb = nb_row(B, TB, r2);
  if (!ra || !rb) return 0;
  const int nA = ra[0], nB = rb[0];
  // Equal distances score 50 / 5 = 10, hence the factor 10.
  const float D = 10.0f * (float)std::max(nA, nB);
  if (D == 0) return 0;
  const float *da = d_row(A, r1), *db = d_row(B, r2);
  const float best = align_neighbours(nA, nB, [&](int i, int j) { return 50.0f / (fabsf(da[i] - db[j]) + 5); });
  return 100 * best / D;
}

float sap2_neighborhood_match(Constraint_list *CL, int s1, int r1, int s2, int r2, Struct_nb *A, Struct_nb *B) {
  // Static because residue_frame may leave an axis untouched, which then carries over from an
  // earlier call. Each side has its own set so that the two residues do not overwrite each other.
  static Vec X1, Y1, Z1, X2, Y2, Z2;
  Ca_trace *TA = trace_of(CL, s1), *TB = trace_of(CL, s2);
  const int *ra = nb_row(A, TA, r1), *rb = nb_row(B, TB, r2);
  if (!ra || !rb) return 0;
  const Residue_atoms &RA = TA->residues[r1 - 1], &RB = TB->residues[r2 - 1];
  if (!RA.ca || !RB.ca) return 0;
  residue_frame(RA, X1, Y1, Z1);
  residue_frame(RB, X2, Y2, Z2);
  const int nA = ra[0], nB = rb[0];
  // Two neighbours at the same place score 50 / 2 = 25, the most a pair can give.
  const float D = 25.0f * (float)std::max(nA, nB);
  if (D == 0) return 0;
  std::vector<Vec> pa((size_t)nA + 1), pb((size_t)nB + 1);
  // The row entries are used directly as indexes into the atoms of the trace, and each position is
  // taken relative to the residue's own alpha carbon.
  for (int i = 1; i <= nA; i++) pa[(size_t)i] = in_frame(minus(TA->atoms[ra[i]], RA.ca), X1, Y1, Z1);
  for (int j = 1; j <= nB; j++) pb[(size_t)j] = in_frame(minus(TB->atoms[rb[j]], RB.ca), X2, Y2, Z2);
  const float best = align_neighbours(nA, nB, [&](int i, int j) {
    const Vec &p = pa[(size_t)i], &q = pb[(size_t)j];
    const float d = sqrtf((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z));
    return 50.0f / (d + 2);
  });
  // The shift moves the range from 0..100 to -50..50, so weak matches count against an alignment.
  return 100 * best / D - 50;
}

namespace {

// score(A, B) with the traces of s1 and s2 when both have one and r1, r2 are
// residues (from 1); else 0.
template <class Score>
int on_traces(Constraint_list *CL, int s1, int r1, int s2, int r2, Score score) {
  Ca_trace *A = trace_of(CL, s1), *B = trace_of(CL, s2);
  if (!A || !B || r1 < 1 || r2 < 1) return 0;
  return score(A, B);
}

using Neighbour_match = float (*)(Constraint_list *CL, int s1, int r1, int s2, int r2, Struct_nb *A, Struct_nb *B);

// match on the neighbours in space (bubble) of the two residues.
int on_bubbles(Constraint_list *CL, int s1, int r1, int s2, int r2, Neighbour_match match) {
  return on_traces(CL, s1, r1, s2, r2, [&](Ca_trace *A, Ca_trace *B) {
    return (int)match(CL, s1, r1, s2, r2, A->bubble, B->bubble);
  });
}

}  // namespace

int evaluate_ca_trace_nb(Constraint_list *CL, int s1, int r1, int s2, int r2) {
  return on_traces(CL, s1, r1, s2, r2, [&](Ca_trace *A, Ca_trace *B) {
    return (int)neighborhood_match(CL, s1, r1, s2, r2, A->nb, B->nb);
  });
}

int evaluate_ca_trace_bubble_2(Constraint_list *CL, int s1, int r1, int s2, int r2) {
  return evaluate_ca_trace_nb(CL, s1, r1, s2, r2);
}

int evaluate_ca_trace_bubble(Constraint_list *CL, int s1, int r1, int s2, int r2) {
  return on_traces(CL, s1, r1, s2, r2, [&](Ca_trace *A, Ca_trace *B) {
    const int scale = A->pdb_param ? A->pdb_param->scale : 0;
    // Only the match is cut to an integer before the subtraction: with a scale of 50 a match of
    // 75.9 gives 25, and one of 30 gives -20.
    return (int)neighborhood_match(CL, s1, r1, s2, r2, A->bubble, B->bubble) - scale;
  });
}

int evaluate_ca_trace_sap1_bubble(Constraint_list *CL, int s1, int r1, int s2, int r2) {
  return on_bubbles(CL, s1, r1, s2, r2, sap1_neighborhood_match);
}

int evaluate_ca_trace_sap2_bubble(Constraint_list *CL, int s1, int r1, int s2, int r2) {
  return on_bubbles(CL, s1, r1, s2, r2, sap2_neighborhood_match);
}

int evaluate_ca_trace_transversal(Constraint_list *CL, int s1, int r1, int s2, int r2) {
  return transversal_score(CL, s1, r1, s2, r2);
}

int evaluate_ca_trace_bubble_3(Constraint_list *CL, int s1, int r1, int s2, int r2) {
  return on_traces(CL, s1, r1, s2, r2, [&](Ca_trace *A, Ca_trace *B) {
    if (!has_neighbours(A, r1) && !has_neighbours(B, r2)) return 0;
    const int bubble = (int)neighborhood_match(CL, s1, r1, s2, r2, A->bubble, B->bubble);
    // Integer division drops the half: 50 and 75 give 62.
    return (transversal_score(CL, s1, r1, s2, r2) + bubble) / 2;
  });
}
