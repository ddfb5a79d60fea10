/*
 * Aligns two coding DNA rows by way of their proteins: each row is translated in three frames, a
 * state model scores pairs of frames along a band, and the state path is turned back into
 * nucleotide columns. The frame alignment has to be built first and passed as B, with the first
 * frames of the two sequences in rows 0 and 3. The model and the fallback matrix are shared by the
 * whole process and last until free_cdna_model.
 */
#include "pairwise/cdna_pair.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "alphabet/dna_codons.h"
#include "alphabet/matrices.h"
#include "library/constraint_list.h"
#include "pairwise/dp_model.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/memory.h"

namespace {

// Takes its costs from the first list; a list with other costs needs free_cdna_model before it.
Dp_Model *cdna_model = nullptr;
// BLOSUM 62, loaded for lists without a substitution matrix.
int **protein_scores = nullptr;

enum { TYPE, FRAME1, FRAME2, EMITS1, EMITS2, ROW_STEP, DIAG_STEP, COST, TERM };
// MATCH and the two codon codes must stay the highest values: a codon column is marked by code >=
// MATCH.
enum { OTHER = 30, INS = 31, DEL = 32, MATCH = 33, CODON2 = 34, CODON3 = 35 };
enum { FS = 27, START = 28, END = 29 };

void set_state(Dp_Model *M, int s, int type, int f1, int f2, int e1, int e2, int row, int diag, int cost, int term) {
  int *p = M->state[s];
  p[TYPE] = type, p[FRAME1] = f1, p[FRAME2] = f2, p[EMITS1] = e1, p[EMITS2] = e2;
  p[ROW_STEP] = row, p[DIAG_STEP] = diag, p[COST] = cost, p[TERM] = term;
}

}  // namespace

Alignment *dna_aln2_3frame_cdna_aln(Alignment *A, int *, int **ls) {
  const char *dna[2] = {A->seq_al[ls[0][0]], A->seq_al[ls[1][0]]};
  std::string rows[6];
  size_t w = 1;
  for (int g = 0; g < 2; g++) {
    for (int f = 0; f < 3; f++) {
      char *t = translate_dna_seq(dna[g], f + 1, 'o', nullptr);
      rows[3 * g + f] = t;
      vfree(t);
    }
    // Six nucleotides hold two whole codons from nucleotide 1 but one from nucleotide 2 or 3. A
    // later start loses at most one codon, so a single 'x' levels the rows.
    for (int f = 1; f < 3; f++)
      if (rows[3 * g + f].size() < rows[3 * g].size()) rows[3 * g + f] += 'x';
    for (int f = 0; f < 3; f++) w = std::max(w, rows[3 * g + f].size());
  }
  Alignment *B = declare_aln2(6, (int)w + 1);
  for (int k = 0; k < 6; k++) {
    strcpy(B->seq_al[k], rows[k].c_str());
    B->order[k][0] = k < 3 ? 0 : 1;
  }
  B->nseq = 6;
  B->len_aln = (int)rows[0].size();
  return B;
}

Dp_Model *initialize_dna_dp_model(Constraint_list *CL) {
  Dp_Model *M = declare_dp_model(30, START);
  M->gop = 10 * CL->gop, M->gep = 10 * CL->gep, M->f_gop = 10 * CL->f_gop, M->f_gep = 10 * CL->f_gep;
  M->tg_mode = CL->tg_mode;
  M->fs_tg_mode = 0;
  M->type_at = TYPE, M->frame1_at = FRAME1, M->frame2_at = FRAME2, M->emits1_at = EMITS1, M->emits2_at = EMITS2;
  M->row_step_at = ROW_STEP, M->diag_step_at = DIAG_STEP, M->cost_at = COST, M->term_cost_at = TERM;
  M->start_cost_at = TERM;
  M->code_other = OTHER, M->code_ins = INS, M->code_del = DEL, M->code_match = MATCH;
  M->code_codon2 = CODON2, M->code_codon3 = CODON3;
  M->CL = CL;
  const int gop = M->gop, gep = M->gep, f_gop = M->f_gop, f_gep = M->f_gep, tg = M->tg_mode;
  const int end_gep = tg == 2 ? 0 : gep;
  for (int f1 = 0; f1 < 3; f1++)
    for (int f2 = 0; f2 < 3; f2++) {
      // State numbers pack both frames and the kind: frames 2 and 1 with a deletion give 18 + 3 +
      // 1 = 22, which the transition loop unpacks by division.
      const int b = 9 * f1 + 3 * f2;
      set_state(M, b, MATCH, f1, f2, 1, 1, -1, 0, 0, 0);
      set_state(M, b + 1, DEL, f1, f2, 1, 0, -1, 1, gep, end_gep);
      set_state(M, b + 2, INS, f1, f2, 0, 1, 0, -1, gep, end_gep);
    }
  set_state(M, FS, OTHER, 0, 0, 1, 1, -1, 0, f_gep, f_gep);
  set_state(M, START, OTHER, 0, 0, 0, 0, 0, 0, 0, 0);
  set_state(M, END, OTHER, 0, 0, 0, 0, 0, 0, 0, 0);

  // kind 0 match, 1 deletion, 2 insertion
  for (int a = 0; a < 27; a++)
    for (int b = 0; b < 27; b++) {
      const int a1 = a / 9, a2 = a / 3 % 3, ka = a % 3, b1 = b / 9, b2 = b / 3 % 3, kb = b % 3;
      const bool same = a1 == b1 && a2 == b2;
      // Frames may stay or rise here; a drop has to pass through FS. A match at residue 4, frame 2
      // uses nucleotides 14 to 16 (from 0), so frame 0 at residue 5 would start at 15, already
      // used.
      if (!same && !(b1 >= a1 && b2 >= a2)) continue;
      M->trans[a][b] = (same ? 0 : f_gop) + (kb != 0 && kb != ka ? gop : 0);
    }
  for (int s = 0; s < 27; s++) {
    const bool first_pair = s < 3, match = s % 3 == 0;
    M->trans[s][FS] = f_gop;
    M->trans[FS][s] = match ? 0 : gop;
    // The same cost applies at both ends. Outside tg_mode 0 a gap in the first frame pair opens
    // free and one in another pair pays f_gop.
    const int edge = match ? (first_pair ? 0 : f_gop) : tg == 0 ? gop : first_pair ? 0 : f_gop;
    M->trans[START][s] = edge;
    M->trans[s][END] = edge;
  }
  M->trans[START][FS] = f_gop;
  M->trans[FS][END] = f_gop;
  dp_model_fill_pred(M);
  return M;
}

int make_fasta_cdna_pair_wise(Alignment *A, Alignment *B, int *ns, int **ls, Constraint_list *CL, int *band) {
  const int row1 = ls[0][0], row2 = ls[1][0];
  const std::string dna1 = A->seq_al[row1], dna2 = A->seq_al[row2];
  const int l1 = (int)dna1.size(), l2 = (int)dna2.size();
  // Each column laid out below holds at least one nucleotide, so l1 + l2 columns are enough.
  if (A->declared_len < l1 + l2 + 1) realloc_aln2(A, A->max_n_seq, l1 + l2 + 1);
  free_int(A->cdna_cache, -1);
  A->cdna_cache = declare_int(1, l1 + l2 + 1);

  if (!cdna_model) cdna_model = initialize_dna_dp_model(CL);
  Dp_Model *M = cdna_model;
  vfree(M->band);
  M->band = static_cast<int *>(vcalloc((size_t)band[0] + 2, sizeof(int)));
  memcpy(M->band, band, sizeof(int) * ((size_t)band[0] + 1));
  int frame_rows[2] = {0, 3};
  int *frame_ls[2] = {&frame_rows[0], &frame_rows[1]};
  // The frame rows hold amino acids: a list without a substitution matrix
  // (a run whose library scores the residue pairs) scores them with BLOSUM 62.
  Constraint_list scored = *CL;
  if (!scored.matrix) {
    if (!protein_scores) protein_scores = read_matrice("blosum62mt");
    scored.matrix = protein_scores;
  }
  Dp_Result *R = make_fast_dp_pair_wise(B, ns, frame_ls, &scored, M);

  std::string out1, out2;
  std::vector<int> code;
  int a = 0, b = 0;
  // The shorter side is filled with '-' at its end: put(2, 1, c) adds two columns, the second with
  // a gap in the second row.
  auto put = [&](int y, int x, int c) {
    for (int k = 0; k < std::max(x, y); k++) {
      const char p = k < y && a < l1 ? dna1[(size_t)a++] : '-', q = k < x && b < l2 ? dna2[(size_t)b++] : '-';
      if (p == '-' && q == '-') continue;
      out1 += p, out2 += q, code.push_back(c);
    }
  };
  int u = 0, v = 0;
  for (int k = 1; k < R->len; k++) {
    const int s = R->path[k];
    const int *st = M->state[s];
    if (st[TYPE] == MATCH) {
      // Only matches lay out codons; gap and FS states just advance u and v, and their nucleotides
      // are caught up here. With a = 6, u = 3 and frame 1, four are laid first.
      put(std::max(0, 3 * u + st[FRAME1] - a), std::max(0, 3 * v + st[FRAME2] - b), OTHER);
      for (int c = 0; c < 3; c++) put(1, 1, c == 0 ? MATCH : c == 1 ? CODON2 : CODON3);
    }
    u += st[EMITS1], v += st[EMITS2];
  }
  put(l1 - a, l2 - b, OTHER);

  const int len = (int)out1.size();
  memcpy(A->seq_al[row1], out1.c_str(), (size_t)len + 1);
  memcpy(A->seq_al[row2], out2.c_str(), (size_t)len + 1);
  for (int c = 0; c < len; c++) A->cdna_cache[0][c] = code[(size_t)c] >= MATCH;
  A->len_aln = len;
  A->nseq = 2;
  const int score = R->score;
  free_dp_result(R);
  return score;
}

// These values are before the scaling by ten, and reach the kept model only if set before it is
// built.
void set_cdna_costs(Constraint_list *CL) {
  CL->gop = -5, CL->gep = -1, CL->f_gop = -15, CL->f_gep = 0;
}

bool is_cdna_dp_mode(const char *dp_mode) {
  return dp_mode && (!strcmp(dp_mode, "fasta_cdna_pair_wise") || !strcmp(dp_mode, "cfasta_cdna_pair_wise"));
}

void free_cdna_model(void) {
  free_dp_model(cdna_model);
  cdna_model = nullptr;
  free_int(protein_scores, -1);
  protein_scores = nullptr;
}
