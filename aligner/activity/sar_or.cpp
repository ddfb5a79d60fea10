// The or_sar driver and its analyses.
#include "activity/sar_or.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_random.h"
#include "alnutil/aln_similarity.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/sar_correlation.h"
#include "activity/sar_inputs.h"
#include "activity/sar_positions.h"
#include "activity/sar_predict.h"
#include "formats/aln_writers.h"
#include "trees/newick_trees.h"
#include "trees/tree_builders.h"
#include "base/accuracy_stats.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"

namespace {

char symbol_at(Alignment *M, int r, int c)
{
  if (!M || r < 0 || r >= M->nseq || c < 0 || c >= (int)strlen(M->seq_al[r])) return 'O';
  return M->seq_al[r][c];
}

orp *wrap(Alignment *P)
{
  orp *r = declare_orp(0, 0, 0);
  r->pred = P;
  return r;
}

// A prediction record of the given mode for A against the activities M.
orp *prediction_record(Alignment *A, Alignment *M, const char *mode)
{
  set_sar(A, M);
  orp *r = declare_orp(M->nseq, A->nseq, A->len_aln);
  r->mode = mode;
  r->A = A;
  r->sar = M;
  return r;
}

// A copy of A without row skip.
Alignment *without_row(Alignment *A, int skip)
{
  std::vector<int> rows;
  for (int i = 0; i < A->nseq; i++)
    if (i != skip) rows.push_back(i);
  return extract_sub_aln(A, (int)rows.size(), rows.data());
}

void add_mask(std::vector<int> &count, const int *mask, int len)
{
  for (int c = 0; c < len && c < (int)count.size(); c++) count[(size_t)c] += mask[c];
}

std::vector<Sar_motif> motifs_of(Alignment *A, Alignment *M, const int *mask, const char *parameters, int verbose)
{
  std::vector<Sar_motif> motifs;
  for (int c = 0; c < M->len_aln; c++) motifs.push_back(compound2motif(A, M, mask, 0, c, parameters, verbose));
  return motifs;
}

// Predicted symbols of row i of A from the copies without it.
std::string predict_left_out(Alignment *A, Alignment *M, int i, const char *parameters, int *given, int verbose,
                             std::vector<int> &usage)
{
  Alignment *Ai = without_row(A, i), *Mi = copy_aln(M, nullptr);
  set_sar(Ai, Mi);
  int *mask = given ? given : aln2predictive_positions(Ai, Mi, parameters, verbose);
  add_mask(usage, mask, A->len_aln);
  std::vector<Sar_motif> motifs = motifs_of(Ai, Mi, mask, parameters, verbose);
  Alignment *R = extract_sub_aln(A, 1, &i);
  Alignment *P = aln2prediction(R, motifs, mask);
  std::string symbols = P->nseq ? P->seq_al[0] : "";
  free_aln(P);
  free_aln(R);
  if (!given) vfree(mask);
  free_aln(Ai);
  free_aln(Mi);
  return symbols;
}

}  // namespace

Alignment *or_sar(Alignment *A, Alignment *M, const char *parameters, int verbose)
{
  if (parameters && (strstr(parameters, "help") || strstr(parameters, "HELP"))) display_or_help();
  std::string sarmode = sar_param_word(parameters, "_SARMODE_", "single");
  std::string rsar = sar_param_word(parameters, "_RSAR_", "NO");
  std::string raln = sar_param_word(parameters, "_RALN_", "NO");
  int rotate = sar_param_int(parameters, "_ROTATE_", 0);
  int start = sar_param_int(parameters, "_START_", 1) - 1;
  int end = sar_param_int(parameters, "_END_", 0);
  if (end == 0) end = A->len_aln;

  Alignment *A2 = copy_aln(A, nullptr), *M2 = copy_aln(M, nullptr);
  if (start != 0 || end != A->len_aln) {
    if (start < 0 || start >= A->len_aln || start >= end || end > A->len_aln)
      printf_exit(1, stderr, "ERROR: _START_%d and _END_%d are incompatible with the aln [len=%d][FATAL:%s]", start,
                  end, A->len_aln, PROGRAM);
    std::vector<int> keep((size_t)A2->len_aln + 1, 0);
    for (int c = start; c < end; c++) keep[(size_t)c] = 1;
    keep_flagged_columns(A2, keep.data());
  }
  aln2random_aln(M2, rsar.c_str());
  aln2random_aln(A2, raln.c_str());
  if (rotate) {
    if (M2->len_aln != A2->nseq)
      printf_exit(1, stderr, "ERROR: Alignment and SAR matrix are incompatible [FATAL:%s]", PROGRAM);
    Alignment *R = rotate_aln(M2, nullptr);
    for (int i = 0; i < R->nseq && i < A2->nseq; i++) snprintf(R->name[i], 101, "%s", A2->name[i]);
    free_aln(M2);
    M2 = R;
  }

  std::vector<orp *> records;
  std::vector<Alignment *> columns;
  if (sarmode == "all") {
    orp *r = or_sar_compound(A2, M2, parameters, verbose);
    if (r) {
      set_orp_offset(r, start);
      records.push_back(r);
    }
  } else if (sarmode == "single") {
    for (int e = 0; e < M2->len_aln; e++) {
      Alignment *one = sar_compound_column(M2, e);
      columns.push_back(one);
      orp *r = or_sar_compound(A2, one, parameters, 35);
      if (!r) continue;
      set_orp_name(r, get_compound_name(e, parameters));
      set_orp_offset(r, start);
      display_or_summary(r, parameters, stdout, verbose);
      records.push_back(r);
    }
  }
  orp *combined = nullptr;
  for (orp *r : records) combined = combine_2_predictions(r, combined, A2, M2);
  if (combined) {
    combined->name = "ALL";
    combined->mode = "COMBINED";
    display_or_summary(combined, parameters, stdout, verbose);
    A->score_aln = (int)(1000 * combined->best);
  }
  for (orp *r : records) free_orp(r);
  free_orp(combined);
  for (Alignment *c : columns) free_aln(c);
  free_aln(A2);
  free_aln(M2);
  return A;
}

orp *or_sar_compound(Alignment *A, Alignment *M, const char *parameters, int verbose)
{
  std::string mode = sar_param_word(parameters, "_MODE_", "predict");
  if (mode == "jack") {
    or_jack(A, M, parameters, verbose);
    return wrap(copy_aln(A, nullptr));
  }
  if (mode == "loo") return or_loo(A, M, parameters, nullptr, verbose);
  if (mode == "comploo") return wrap(or_comp_loo(A, M, parameters, nullptr, verbose));
  if (mode == "comppos") {
    vfree(or_comp_pos(A, M, parameters, verbose));
    myexit(1);
    exit(1);
  }
  if (mode == "pos") return wrap(or_aln2pos_aln(A, M, parameters, verbose));
  if (mode == "predict") return wrap(or_predict(A, M, parameters, verbose));
  if (mode == "self") return or_self_predict(A, M, parameters, nullptr, verbose);
  if (mode == "sim") or_sim(A, M, parameters, verbose);
  if (mode == "test") return wrap(copy_aln(A, nullptr));
  printf_exit(1, stderr, "ERROR: %s is an unknown mode of or_sar  [FATAL:%s]\n", mode.c_str(), PROGRAM);
  return nullptr;
}

orp *or_self_predict(Alignment *A, Alignment *M, const char *parameters, int *mask, int verbose)
{
  orp *r = prediction_record(A, M, "self");
  int *m = mask ? mask : aln2predictive_positions(A, M, parameters, verbose);
  for (int c = 0; c < A->len_aln; c++) r->pos_count[(size_t)c] = m[c];
  r->motifs = motifs_of(A, M, m, parameters, verbose);
  r->pred = aln2prediction(A, r->motifs, m);
  if (!mask) vfree(m);
  return new_evaluate_prediction(r, parameters, verbose);
}

orp *or_loo(Alignment *A, Alignment *M, const char *parameters, int *mask, int verbose)
{
  orp *r = prediction_record(A, M, "loo ");
  r->pred = copy_aln(M, nullptr);
  for (int i = 0; i < A->nseq; i++) {
    std::string symbols = predict_left_out(A, M, i, parameters, mask, verbose, r->pos_count);
    if (verbose == 34) fprintf(stdout, "\n%s\nPred: %s\nReal: %s\n", A->name[i], symbols.c_str(), M->seq_al[i]);
    for (size_t c = 0; c < symbols.size() && (int)c < r->pred->len_aln; c++) r->pred->seq_al[i][c] = symbols[c];
  }
  new_evaluate_prediction(r, parameters, verbose);
  r->next = or_self_predict(A, M, parameters, nullptr, verbose);
  if (verbose == 34)
    for (int c = 0; c < A->len_aln; c++) fprintf(stdout, "\nP: cons %d %d [FINAL]", c + 1, r->pos_count[(size_t)c]);
  return r;
}

Alignment *or_comp_loo(Alignment *A, Alignment *M, const char *parameters, int *mask, int verbose)
{
  int threshold = sar_param_int(parameters, "_SARTHRES_", 3);
  set_sar(A, M);
  Alignment *P = copy_aln(M, nullptr);
  int len = A->len_aln;
  std::vector<int> RS((size_t)len), RC((size_t)len), FC((size_t)len), FCn((size_t)len);
  std::vector<std::vector<std::string>> list((size_t)len);
  for (int c = 0; c < M->len_aln; c++) {
    Alignment *Mc = sar_compound_column(M, c);
    std::vector<int> usage((size_t)len + 1, 0);
    std::string predicted, reference;
    for (int i = 0; i < A->nseq; i++) {
      std::string s = predict_left_out(A, Mc, i, parameters, mask, 35, usage);
      char p = s.empty() ? 'O' : s[0];
      if (c < (int)strlen(P->seq_al[i])) P->seq_al[i][c] = p;
      predicted += p;
      reference += symbol_at(M, i, c);
    }
    free_aln(Mc);
    const char *name = get_compound_name(c, parameters);
    float best = 0;
    profile2sensitivity(predicted.c_str(), reference.c_str(), nullptr, nullptr, nullptr, &best);
    double e = profile2evalue(predicted.c_str(), reference.c_str());
    if (verbose == 34)
      fprintf(stdout, ">%-15s SC: %.2f E; %.2f\n%s\n%s\n", name, best, e, predicted.c_str(), reference.c_str());
    for (int x = 0; x < len; x++) {
      int u = usage[(size_t)x];
      RS[(size_t)x] += u;
      RC[(size_t)x] += u != 0;
      if (e > threshold) {
        FC[(size_t)x] += u;
        if (u) {
          FCn[(size_t)x]++;
          list[(size_t)x].push_back(name);
        }
      }
    }
  }
  P->score_aln = (int)(1000 * evaluate_prediction(P, M, parameters, verbose));
  if (verbose == 34) {
    for (int x = 0; x < len; x++)
      fprintf(stdout, "\nP: cons %4d RS: %4d RC: %5d FC: %4d %4d[FINAL]", x + 1, RS[(size_t)x], RC[(size_t)x],
              FC[(size_t)x], FCn[(size_t)x]);
    for (int x = 0; x < len; x++) {
      fprintf(stdout, "\nP: cons %4d RS: %4d RC: %5d FC: %4d %4d CLIST: ", x + 1, RS[(size_t)x], RC[(size_t)x],
              FC[(size_t)x], FCn[(size_t)x]);
      for (const std::string &n : list[(size_t)x]) fprintf(stdout, "%s ", n.c_str());
      fprintf(stdout, " [COMP_LIST]");
    }
  }
  return P;
}

Alignment *or_jack(Alignment *A, Alignment *M, const char *parameters, int)
{
  int nit = sar_param_int(parameters, "_JNIT_", 100);
  int nseq = sar_param_int(parameters, "_JNSEQ_", 10);
  int nar = sar_param_int(parameters, "_JNAR_", 0);
  std::string rsar = sar_param_word(parameters, "_JRSAR_", "NO");
  std::string raln = sar_param_word(parameters, "_JRALN_", "NO");
  std::vector<int> count((size_t)A->len_aln + 1, 0);
  Alignment *lastA = nullptr, *lastM = nullptr;
  for (int it = 0; it < nit; it++) {
    free_aln(lastA);
    free_aln(lastM);
    Alignment *Ac = copy_aln(A, nullptr), *Mc = copy_aln(M, nullptr);
    aln2random_aln(Mc, rsar.c_str());
    aln2random_aln(Ac, raln.c_str());
    set_sar(Ac, Mc);
    aln2jacknife(Ac, nseq, 0);
    std::vector<std::string> names;
    for (int i = 0; i < Ac->nseq; i++) names.push_back(Ac->name[i]);
    std::vector<char *> list;
    for (std::string &n : names) list.push_back(&n[0]);
    if (!list.empty()) reorder_aln(Mc, list.data(), (int)list.size());
    aln2jacknife(Mc, 0, nar);
    int *mask = aln2predictive_positions(Ac, Mc, parameters, 34);
    add_mask(count, mask, A->len_aln);
    vfree(mask);
    lastA = Ac;
    lastM = Mc;
  }
  if (lastA) free_aln(display_pos(lastA, lastM, count.data(), parameters));
  free_aln(lastA);
  free_aln(lastM);
  return A;
}

int *or_comp_pos(Alignment *A, Alignment *M, const char *parameters, int verbose)
{
  set_sar(A, M);
  int len = A->len_aln;
  int *count = (int *)vcalloc((size_t)len + 1, sizeof(int));
  for (int c = 0; c < M->len_aln; c++) {
    fprintf(stdout, ">%d\n", c);
    Alignment *Ac = copy_aln(A, nullptr), *Mc = sar_compound_column(M, c);
    set_sar(Ac, Mc);
    int *mask = aln2predictive_positions(Ac, Mc, parameters, 34);
    for (int x = 0; x < len; x++) count[x] += mask[x];
    int best = 0, best_count = 0;  // no column while every count is 0
    for (int x = 0; x < len; x++)
      if (count[x] > best_count) best = x + 1, best_count = count[x];
    for (int i = 0; i < Ac->nseq; i++)
      fprintf(stdout, "\t%s %c\n", sar_row_word(Ac, i, mask).c_str(), symbol_at(Mc, i, 0));
    fprintf(stdout, "\n\tBest: %d %d\n", best, best_count);
    vfree(mask);
    free_aln(Ac);
    free_aln(Mc);
  }
  if (verbose == 34)
    for (int x = 0; x < len; x++) fprintf(stdout, "\nP2: cons %4d %4d [FINAL]", x + 1, count[x]);
  return count;
}

Alignment *or_aln2pos_aln(Alignment *A, Alignment *M, const char *parameters, int)
{
  std::string outaln = sar_param_word(parameters, "_OUTALN_", "NO");
  std::string outtree = sar_param_word(parameters, "_OUTTREE_", "NO");
  set_sar(A, M);
  int *mask = aln2predictive_positions(A, M, parameters, 34);
  Alignment *R = display_pos(A, M, mask, parameters);
  vfree(mask);
  if (outaln != "NO") {
    FILE *fp = vfopen(outaln.c_str(), "w");
    output_aln(R, fp);
    vfclose(fp);
  }
  if (outtree != "NO") {
    tnode *T = aln2tree(R);
    FILE *fp = vfopen(outtree.c_str(), "w");
    print_tree(T, "newick", fp);
    vfclose(fp);
    free_tree(T);
  }
  return R;
}

Alignment *or_predict(Alignment *A, Alignment *M, const char *parameters, int)
{
  Alignment *Ac = copy_aln(A, nullptr), *Mc = copy_aln(M, nullptr);
  set_sar(Ac, Mc);
  int *mask = aln2predictive_positions(Ac, Mc, parameters, 34);
  std::vector<Sar_motif> motifs = motifs_of(Ac, Mc, mask, parameters, 34);
  Alignment *T = get_prediction_target(A, M, parameters);
  Alignment *P = aln2prediction(T, motifs, mask);
  for (int c = 0; c < (int)motifs.size(); c++)
    for (int t = 0; t < P->nseq; t++) {
      char s = P->seq_al[t][c];
      if (s == 'I' || s == 'i') fprintf(stdout, "\n>%20s %20s %c", T->name[t], get_compound_name(c, parameters), s);
    }
  fprintf(stdout, "\n");
  vfree(mask);
  free_aln(T);
  free_aln(Ac);
  free_aln(Mc);
  return P;
}

void or_sim(Alignment *A, Alignment *M, const char *parameters, int)
{
  set_sar(A, M);
  int *mask = aln2predictive_positions(A, M, parameters, 34);
  double r = sar_aln2r(A, M, mask, 34);
  fprintf(stdout, "R: %.3f", r);
  vfree(mask);
  myexit(0);
  exit(0);
}
