// Motifs, prediction matrices, prediction records and their evaluation.
#include "activity/sar_predict.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "alnutil/residue_groups.h"
#include "activity/sar_inputs.h"
#include "base/accuracy_stats.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/residues.h"

namespace {

// Symbol of row r, column c of M ('O' beyond the matrix).
char symbol_at(Alignment *M, int r, int c)
{
  if (!M || r < 0 || r >= M->nseq || c < 0 || c >= (int)strlen(M->seq_al[r])) return 'O';
  return M->seq_al[r][c];
}

std::vector<int> selected_columns(Alignment *A, const int *mask)
{
  std::vector<int> cols;
  for (int c = 0; mask && c < A->len_aln; c++)
    if (mask[c]) cols.push_back(c);
  return cols;
}

std::string word_at(Alignment *A, int row, const std::vector<int> &cols)
{
  std::string w;
  for (int c : cols) w += A->seq_al[row][c];
  return w;
}

struct Counts {
  int tp = 0, tn = 0, fp = 0, fn = 0;
  float sp = 0, sn = 0, sen2 = 0, best = 0;
  void add(char p, char r, bool swap_errors)
  {
    if (p == 'I' && r == 'I') tp++;
    else if (p == 'O' && r == 'O') tn++;
    else if (p == 'I' && r == 'O') (swap_errors ? fn : fp)++;
    else if (p == 'O' && r == 'I') (swap_errors ? fp : fn)++;
  }
  float rates() { return best = rates2sensitivity(tp, tn, fp, fn, &sp, &sn, &sen2, nullptr); }
};

void mismatch_check(Alignment *P, Alignment *M)
{
  if (P->len_aln != M->len_aln) {
    HERE("Mismatch between number of compounds in prediction and reference");
    myexit(1);
    exit(1);
  }
}

}  // namespace

orp *declare_orp(int sar_nseq, int aln_nseq, int aln_len)
{
  orp *r = new orp;
  r->sar_nseq = sar_nseq;
  r->aln_nseq = aln_nseq;
  r->aln_len = aln_len;
  r->pos_count.assign((size_t)(aln_len > 0 ? aln_len : 0) + 1, 0);
  return r;
}

void free_orp(orp *record)
{
  while (record) {
    orp *next = record->next;
    if (record->pred && record->pred != record->A && record->pred != record->sar) free_aln(record->pred);
    delete record;
    record = next;
  }
}

void set_orp_name(orp *record, const char *name)
{
  for (; record; record = record->next) record->name = name ? name : "";
}

void set_orp_offset(orp *record, int offset)
{
  for (; record; record = record->next) record->offset = offset;
}

std::string sar_row_word(Alignment *A, int row, const int *mask) { return word_at(A, row, selected_columns(A, mask)); }

bool sar_motif_match(const std::string &word, const Sar_motif &motif)
{
  if (motif.empty()) return false;
  for (size_t i = 0; i < word.size(); i++) {
    if (i >= motif.size()) return false;
    if (!motif[i].empty() && motif[i][0] == '*') continue;
    if (motif[i].find(word[i]) == std::string::npos) return false;
  }
  return true;
}

namespace {

// Rows grouped by their word at cols: group[i] is the index of row i's
// group, in order of first appearance. False when a word holds '-'.
bool group_words(Alignment *A, const std::vector<int> &cols, std::vector<int> &group)
{
  int n = A->nseq;
  group.assign((size_t)n, 0);
  if (cols.size() <= 8) {  // words packed into one integer, open addressing
    size_t size = 16;
    while (size < 2 * (size_t)n) size *= 2;
    std::vector<uint64_t> keys(size);
    std::vector<int> ids(size, -1);
    int next = 0;
    for (int i = 0; i < n; i++) {
      uint64_t k = 0;
      for (int c : cols) {
        char ch = A->seq_al[i][c];
        if (ch == '-') return false;
        k = (k << 8) | (unsigned char)ch;
      }
      size_t h = (size_t)((k * 0x9E3779B97F4A7C15ULL) >> 20) & (size - 1);
      while (ids[h] >= 0 && keys[h] != k) h = (h + 1) & (size - 1);
      if (ids[h] < 0) keys[h] = k, ids[h] = next++;
      group[(size_t)i] = ids[h];
    }
    return true;
  }
  std::unordered_map<std::string, int> id;
  for (int i = 0; i < n; i++) {
    std::string w = word_at(A, i, cols);
    if (w.find('-') != std::string::npos) return false;
    auto it = id.emplace(w, (int)id.size()).first;
    group[(size_t)i] = it->second;
  }
  return true;
}


// Rows of P with the index of the row of M of the same name.
std::vector<std::pair<int, int>> matched_rows(Alignment *P, Alignment *M)
{
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < P->nseq; i++) {
    int r = sar_row_index(M, P->name[i]);
    if (r >= 0) pairs.push_back({i, r});
  }
  return pairs;
}

}  // namespace

char *or_id_evaluate2(Alignment *A, Alignment *M, const char *, const int *mask, int, float *score)
{
  *score = 0;
  std::vector<int> cols = selected_columns(A, mask);
  int n = A->nseq;
  std::vector<int> group;
  if (!group_words(A, cols, group)) return nullptr;
  // per distinct word: rows bearing it and their actives over all compounds
  int ncomp = M ? M->len_aln : 0;
  std::vector<long> rows((size_t)n + 1, 0), actives((size_t)n + 1, 0);
  long all_active = 0;
  for (int j = 0; j < n; j++) {
    long act = 0;
    const char *row = M && j < M->nseq ? M->seq_al[j] : "";
    for (int c = 0; c < ncomp && row[c]; c++) act += row[c] == 'I';
    all_active += act;
    rows[(size_t)group[(size_t)j]]++;
    actives[(size_t)group[(size_t)j]] += act;
  }
  float kept = 0;
  int best = -1;
  std::vector<char> tried((size_t)n + 1, 0);
  for (int s = 0; s < n; s++) {
    int g = group[(size_t)s];
    if (tried[(size_t)g]) continue;  // the same word scores the same
    tried[(size_t)g] = 1;
    long tp = actives[(size_t)g], fp = (long)ncomp * rows[(size_t)g] - tp, fn = all_active - tp;
    long tn = (long)ncomp * n - all_active - fp;
    float b;
    rates2sensitivity((int)tp, (int)tn, (int)fp, (int)fn, nullptr, nullptr, nullptr, &b);
    if (b > kept) {
      kept = b;
      best = s;
    }
  }
  *score = kept * 1000;
  std::string w = best >= 0 ? word_at(A, best, cols) : std::string();
  char *out = (char *)vcalloc(w.size() + 1, 1);
  memcpy(out, w.c_str(), w.size());
  return out;
}

Sar_motif compound2motif(Alignment *A, Alignment *M, const int *mask, int depth, int compound,
                         const char *parameters, int verbose)
{
  std::string mode = sar_param_word(parameters, "_MOTIFMODE_", "word");
  if (mode == "word") return compound2word_motif(A, M, mask, depth, compound, parameters, verbose);
  if (mode == "regexp") return compound2regexp_motif(A, M, mask, depth, compound, parameters, verbose);
  return Sar_motif();
}

Sar_motif compound2word_motif(Alignment *A, Alignment *M, const int *mask, int, int compound,
                              const char *parameters, int verbose)
{
  float score;
  char *word = or_id_evaluate2(A, M, parameters, mask, verbose, &score);
  if (!word) return Sar_motif();
  Sar_motif motif;
  for (const char *p = word; *p; p++) motif.push_back(std::string(1, *p));
  vfree(word);
  if (verbose == 34) {
    fprintf(stdout, "\nMotifCompound %25s best: %.2f  motif: ", get_compound_name(compound, parameters), score);
    for (const std::string &t : motif) fprintf(stdout, "[%2s]", t.c_str());
  }
  return motif;
}

Sar_motif compound2regexp_motif(Alignment *A, Alignment *M, const int *mask, int depth, int compound,
                                const char *parameters, int verbose)
{
  std::vector<int> cols = selected_columns(A, mask);
  if (cols.empty()) return Sar_motif();
  std::vector<std::string> active, other;
  for (int j = 0; j < A->nseq; j++) {
    std::string w = word_at(A, j, cols);
    for (char c : w)
      if (is_gap(c)) return Sar_motif();
    (symbol_at(M, j, compound) == 'I' ? active : other).push_back(w);
  }
  if (active.empty()) return Sar_motif();
  if (depth == 0) depth = sar_param_int(parameters, "_DEPTH_", 2);
  size_t ncol = cols.size();
  std::vector<std::vector<std::string>> groups(ncol);
  for (size_t x = 0; x < ncol; x++) {
    std::string letters;
    for (const std::string &w : active)
      if (letters.find(w[x]) == std::string::npos) letters += w[x];
    if (depth <= 0) {
      groups[x].push_back(letters);
    } else {
      int count = 0;
      char **g = string2alphabet(letters.c_str(), depth, &count);
      for (int k = 0; k < count; k++) groups[x].push_back(g[k]);
      free_char(g, -1);
    }
  }
  // every combination of one group per column, the last column fastest
  std::vector<size_t> at(ncol, 0);
  Sar_motif candidate(ncol), kept;
  Counts kept_counts;
  long n_candidates = 0;
  while (true) {
    for (size_t x = 0; x < ncol; x++) candidate[x] = groups[x][at[x]];
    n_candidates++;
    Counts c;
    for (const std::string &w : active) (sar_motif_match(w, candidate) ? c.tp : c.fn)++;
    for (const std::string &w : other) (sar_motif_match(w, candidate) ? c.fp : c.tn)++;
    c.rates();
    if (c.best >= kept_counts.best) {
      kept_counts = c;
      kept = candidate;
    }
    size_t x = ncol;
    while (x > 0 && ++at[x - 1] == groups[x - 1].size()) at[--x] = 0;
    if (x == 0) break;
  }
  if (verbose == 34) {
    fprintf(stdout, "\nMotifCompound %25s sp: %.2f sn: %.2f sen2: %.2f best: %.2f  motif: ",
            get_compound_name(compound, parameters), kept_counts.sp, kept_counts.sn, kept_counts.sen2,
            kept_counts.best);
    for (const std::string &t : kept) fprintf(stdout, "[%2s]", t.c_str());
    fprintf(stdout, " N-motifs %ld", n_candidates);
  }
  return kept;
}

Alignment *aln2prediction(Alignment *A, const std::vector<Sar_motif> &motifs, const int *mask)
{
  std::vector<int> cols = selected_columns(A, mask);
  std::vector<std::string> names, rows;
  for (int i = 0; i < A->nseq; i++) {
    std::string w = word_at(A, i, cols), p;
    for (const Sar_motif &m : motifs) p += sar_motif_match(w, m) ? 'I' : 'O';
    names.push_back(A->name[i]);
    rows.push_back(p);
  }
  Alignment *P = sar_rows2aln((int)rows.size(), names.data(), rows.data());
  P->len_aln = (int)motifs.size();
  return P;
}

orp *combine_2_predictions(orp *record, orp *combined, Alignment *A, Alignment *M)
{
  if (!combined) {
    combined = declare_orp(record->sar_nseq, record->aln_nseq, record->aln_len);
    combined->A = A;
    combined->sar = M;
    combined->pred = copy_aln(M, nullptr);
    combined->offset = record->offset;
    combined->sar_nseq = 0;
  }
  for (size_t c = 0; c < combined->pos_count.size() && c < record->pos_count.size(); c++)
    combined->pos_count[c] += record->pos_count[c];
  combined->tp += record->tp;
  combined->tn += record->tn;
  combined->fp += record->fp;
  combined->fn += record->fn;
  combined->best = rates2sensitivity(combined->tp, combined->tn, combined->fp, combined->fn, &combined->sp,
                                     &combined->sn, &combined->sen2, nullptr);
  Alignment *P = combined->pred;
  int col = combined->sar_nseq;
  if (P) {
    if (col + 1 >= P->declared_len) P = combined->pred = realloc_aln2(P, P->max_n_seq, col + 2);
    for (int i = 0; i < P->nseq; i++) {
      Alignment *R = record->pred;
      char s = R && i < R->nseq && R->seq_al[i][0] ? R->seq_al[i][0] : 'O';
      int l = (int)strlen(P->seq_al[i]);
      for (int k = l; k < col; k++) P->seq_al[i][k] = 'O';
      P->seq_al[i][col] = s;
      P->seq_al[i][col + 1] = '\0';
      P->len[i] = col + 1;
    }
    P->len_aln = col + 1;
  }
  combined->sar_nseq = col + 1;
  return combined;
}

namespace {

// The rates of prediction row i against reference row r over every compound.
Counts row_rates(Alignment *P, int i, Alignment *M, int r, bool swap_errors, int verbose)
{
  Counts c;
  for (int k = 0; k < P->len_aln; k++) c.add(symbol_at(P, i, k), symbol_at(M, r, k), swap_errors);
  c.rates();
  if (verbose == 34)
    fprintf(stdout, ">%-s sp: %.2f sn: %.2f sn2: %.2f best: %.2f [SEQ]\n", P->name[i], c.sp, c.sn, c.sen2, c.best);
  return c;
}

// The rates of compound k over the matched rows.
Counts compound_rates(Alignment *P, Alignment *M, const std::vector<std::pair<int, int>> &pairs, int k,
                      bool swap_errors, const char *parameters, int verbose)
{
  Counts c;
  for (auto [i, r] : pairs) c.add(symbol_at(P, i, k), symbol_at(M, r, k), swap_errors);
  c.rates();
  if (verbose == 34)
    fprintf(stdout, ">%-25s sp: %.2f sn: %.2f sen2: %.2f best: %.2f [COMP]\n", get_compound_name(k, parameters),
            c.sp, c.sn, c.sen2, c.best);
  return c;
}

}  // namespace

float evaluate_prediction(Alignment *P, Alignment *M, const char *parameters, int verbose)
{
  mismatch_check(P, M);
  if (verbose == 34) fprintf(stdout, "\n");
  const std::vector<std::pair<int, int>> pairs = matched_rows(P, M);
  int ncomp = P->len_aln;
  float sum_sp = 0, sum_sn = 0, sum_sen2 = 0, sum_best = 0;
  int counted = 0;
  for (auto [i, r] : pairs) {
    const Counts c = row_rates(P, i, M, r, true, verbose);
    if (c.best > 0) {
      sum_sp += c.sp, sum_sn += c.sn, sum_sen2 += c.sen2, sum_best += c.best;
      counted++;
    }
  }
  float d = counted ? (float)counted : 1;
  if (verbose == 34)
    fprintf(stdout, ">Tot sp: %.2f sn: %.2f sen2: %.2f best: %.2f  N: %d[SEQ]\n", sum_sp / d, sum_sn / d, sum_sen2 / d,
            sum_best / d, counted);
  Counts total;
  int good = 0;
  for (int k = 0; k < ncomp; k++) {
    const Counts c = compound_rates(P, M, pairs, k, true, parameters, verbose);
    total.tp += c.tp, total.tn += c.tn, total.fp += c.fp, total.fn += c.fn;
    good += c.best > 0;
  }
  total.rates();
  if (verbose == 34)
    fprintf(stdout, ">FullTot sp: %.2f sn: %.2f sen2: %.2f best: %.2f  N: %d[COMP]\n", total.sp, total.sn, total.sen2,
            total.best, good);
  return total.best;
}

orp *new_evaluate_prediction(orp *record, const char *parameters, int verbose)
{
  Alignment *P = record->pred, *M = record->sar;
  if (!P || !M) return record;
  mismatch_check(P, M);
  if (verbose == 34) fprintf(stdout, "\n");
  const std::vector<std::pair<int, int>> pairs = matched_rows(P, M);
  int ncomp = P->len_aln;
  float sum_best = 0;
  int counted = 0;
  for (auto [i, r] : pairs) {
    const Counts c = row_rates(P, i, M, r, false, verbose);
    if (c.best > 0) {
      sum_best += c.best;
      counted++;
    }
  }
  if (verbose == 34) fprintf(stdout, ">TotSeq sp: %.2f N: %d[SEQ]\n", counted ? sum_best / counted : 0, counted);
  int good = 0;
  for (int k = 0; k < ncomp; k++) {
    const Counts c = compound_rates(P, M, pairs, k, false, parameters, verbose);
    record->tp += c.tp, record->tn += c.tn, record->fp += c.fp, record->fn += c.fn;
    good += c.best > 0;
  }
  record->best = rates2sensitivity(record->tp, record->tn, record->fp, record->fn, &record->sp, &record->sn,
                                   &record->sen2, nullptr);
  if (verbose == 34)
    fprintf(stdout, ">FullTot sp: %.2f sn: %.2f sen2: %.2f best: %.2f  N: %d[COMP]\n", record->sp, record->sn,
            record->sen2, record->best, good);
  P->score_aln = (int)(1000 * record->best);
  return record;
}

void display_or_summary(orp *record, const char *, FILE *stream, int verbose)
{
  for (; record; record = record->next) {
    if (record->sar && record->pred) {
      std::string p, s;
      for (int i = 0; i < record->pred->nseq; i++) p += record->pred->seq_al[i];
      for (int i = 0; i < record->sar->nseq; i++) s += record->sar->seq_al[i];
      record->evalue = (float)profile2evalue(p.c_str(), s.c_str());
    }
    std::string motif;
    if (!record->motifs.empty())
      for (const std::string &t : record->motifs[0]) motif += t;
    if (verbose != 34) continue;
    fprintf(stream, "\n>%-10s Mode: %s Accuracy: %6.2f E-value: %6.2f Motif: ", record->name.c_str(),
            record->mode.c_str(), record->best, record->evalue);
    if (!motif.empty()) fprintf(stream, " %s", motif.c_str());
    for (size_t c = 0; c < record->pos_count.size(); c++)
      if (record->pos_count[c])
        fprintf(stream, "\n>%-10s Mode: %s P: cons %3d SC: %4d", record->name.c_str(), record->mode.c_str(),
                record->offset + (int)c + 1, record->pos_count[c]);
    fprintf(stream, "\n");
  }
}
