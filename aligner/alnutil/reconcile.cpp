/*
 * Numbers the residues of one version of a sequence as residues of another. In fix_aln_seq and
 * fix_seq_seq, versions are matched by name; equal ones get identity numbers, a version contained
 * in the other gets a shifted count, and the rest are aligned pairwise while two counters run
 * along the columns. fix_aln_seq leaves its numbers in A->res_cache, which get_defined_residues
 * and thread_defined_residues_on_aln read to place a residue in the full sequence. The tables
 * count residues from 1, while get_res_index and change_residue_coordinate count from 0.
 */
#include "alnutil/reconcile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_similarity.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/alnutil_text.h"
#include "alnutil/pair_services.h"
#include "alnutil/seq_sets.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/text_case.h"

namespace {

// Dropping gaps and case lets two versions be compared by residues alone; a null string gives an
// empty one.
std::string residues_upper(const char *s) {
  std::string r;
  for (const char *p = s; p && *p; p++)
    if (!is_gap(*p)) r += (char)toupper((unsigned char)*p);
  return r;
}

void print_pair(Alignment *P) {
  for (int i = 0; i < P->nseq; i++) fprintf(stderr, "%-10s %s\n", P->name[i], P->seq_al[i]);
}

void free_pair(Alignment *P) {
  Sequence *S = free_aln(P);
  free_sequence(S, -1);
}

int *new_ints(long n, int value) {
  // At least one element is allocated, so an empty string still gets an array of its own.
  int *a = static_cast<int *>(vcalloc((size_t)(n > 0 ? n : 1), sizeof(int)));
  for (long i = 0; i < n; i++) a[i] = value;
  return a;
}

// Residue map of s1 onto s2 from a pairwise alignment (indices from 0).
std::vector<int> map_residues(const char *s1, const char *s2, int gop, int gep) {
  size_t l1 = strlen(s1);
  // The extra last entry stays -1. ACD aligned as ACD over A-D gives 0, -1, 1, -1.
  std::vector<int> map(l1 + 1, -1);
  Alignment *P = align_two_sequences(s1, s2, "pam250mt", gop, gep, "myers_miller_pair_wise");
  int a = 0, b = 0;
  for (int c = 0; c < P->len_aln; c++) {
    bool ra = !is_gap(P->seq_al[0][c]), rb = !is_gap(P->seq_al[1][c]);
    if (ra && (size_t)a < map.size()) map[(size_t)a] = rb ? b : -1;
    a += ra;
    b += rb;
  }
  free_pair(P);
  return map;
}

// Residue r (from 1) of mine -> residue of ref (0: ref lacks it) when one
// of the two holds the other's residues as one unbroken run (the string
// search namesakes are made one by); table[0] is left alone. False when
// neither does.
bool map_held_residues(const char *ref, const char *mine, int *table) {
  const long n_mine = (long)residues_upper(mine).size(), n_ref = (long)residues_upper(ref).size();
  long at = n_mine <= n_ref ? namesake_offset(ref, mine) : -1;
  if (at >= 0) {
    // Mine ACD inside ref MKACD is found at offset 2, so its residues 1 to 3 become 3 to 5.
    for (long r = 1; r <= n_mine; r++) table[r] = (int)(at + r);
    return true;
  }
  at = n_ref < n_mine ? namesake_offset(mine, ref) : -1;
  if (at < 0) return false;
  // Here mine is the longer: for mine MKACD and ref ACD the offset is 2, so residues 1 and 2 get 0
  // and residues 3 to 5 get 1 to 3.
  for (long r = 1; r <= n_mine; r++) table[r] = r > at && r <= at + n_ref ? (int)(r - at) : 0;
  return true;
}

}  // namespace

Alignment *fix_aln_seq(Alignment *A, Sequence *S) {
  if (!A || !S) return A;
  reorder_aln(A, S->name, S->nseq);
  free_int(A->res_cache, -1);
  // The width covers both the alignment and the longest sequence, plus entry 0, since residues are
  // counted from 1.
  int width = std::max(A->len_aln + 1, S->max_len + 1);
  for (int j = 0; j < S->nseq; j++) width = std::max(width, (int)strlen(S->seq[j]) + 1);
  A->res_cache = declare_int(S->nseq > 0 ? S->nseq : 1, width);
  for (int j = 0; j < S->nseq; j++)
    for (int r = 0; r < A->len_aln; r++) A->res_cache[j][r] = -1;
  std::unordered_map<std::string, std::vector<int>> rows;
  // One name may stand on several rows; they share the table of their sequence, and each writes
  // its numbers there in row order.
  for (int k = 0; k < A->nseq; k++) rows[A->name[k]].push_back(k);
  const bool debug = getenv("DEBUG_RECONCILIATION") != nullptr;
  for (int j = 0; j < S->nseq; j++) {
    auto it = rows.find(S->name[j]);
    if (it == rows.end()) continue;
    std::string ref = residues_upper(S->seq[j]);
    for (int k : it->second) {
      A->order[k][0] = j;
      std::string mine = residues_upper(A->seq_al[k]);
      int *table = A->res_cache[j];
      if (mine == ref) {
        for (size_t r = 1; r <= ref.size(); r++) table[r] = (int)r;
        continue;
      }
      if (map_held_residues(ref.c_str(), mine.c_str(), table)) continue;
      Alignment *P = align_two_sequences(ref.c_str(), mine.c_str(), "blosum62mt", -4, -1, "myers_miller_pair_wise");
      if (debug) {
        fprintf(stderr, "\n[DEBUG_RECONCILIATION:fix_aln_seq]\nReconciliation of %s\nA=Ref_sequence\nB=New_seq", S->name[j]);
        fprintf(stderr, "\n");
        print_pair(P);
      }
      int i = 0, s = 0, d = 0, m = 0;
      for (int c = 0; c < P->len_aln; c++) {
        char r0 = P->seq_al[0][c], r1 = P->seq_al[1][c];
        bool g0 = is_gap(r0), g1 = is_gap(r1);
        // i counts residues of mine and s those of ref. Ref AC-D over mine A-GD sets table[1] to
        // 1, table[2] to 0 and table[3] to 3.
        if (!g1) i++;
        if (!g0) s++;
        if (!g1 && g0) table[i] = 0;
        if (!g1 && !g0) {
          table[i] = s;
          m++;
          d += r0 == r1;
        }
      }
      // Identity is taken over the columns that pair two residues and is rounded down: 1 of 5
      // gives 20 and passes, 19 of 100 stops the run. Without such a column the test is left out,
      // which also avoids a division by zero.
      if (m > 0 && 100 * d / m < 20) {
        print_pair(P);
        const char *n = S->name[j];
        fprintf(stderr, "\nTwo different sequences have the same name: %s", n);
        fprintf(stderr, "\nIf %s is a PDBID, Make sure it identifies the right chain (A, B, 1, 2...)", n);
        fprintf(stderr, "\nChain number or index must be added to the PDB id (i.e. 1gowA)");
        fprintf(stderr, "\nIf You want to use %s anyway, rename it with a non-PDB identifier such as seq_%s\n", n, n);
        free_pair(P);
        myexit(1);
        return A;
      }
      free_pair(P);
    }
  }
  return A;
}

int **fix_seq_seq(Sequence *S1, Sequence *S2) {
  if (!S1 || !S2) return nullptr;
  int **table = static_cast<int **>(vcalloc((size_t)(S1->nseq > 0 ? S1->nseq : 1), sizeof(int *)));
  const auto names = alnutil::last_index_by_name(S2->name, S2->nseq);
  const char *matrix = S1->type && strcmp(S1->type, "PROTEIN") == 0 ? "blosum62mt" : "idmat";
  for (int i = 0; i < S1->nseq; i++) {
    const char *s1 = S1->seq[i] ? S1->seq[i] : "";
    int l1 = (int)strlen(s1);
    // Entry 0 will hold the index of the namesake in S2, or -1 without one; residues that find no
    // partner keep the 0 set here.
    table[i] = new_ints(l1 + 1, 0);
    int j = alnutil::find_name(names, S1->name[i]);
    if (j < 0) {
      table[i][0] = -1;
      continue;
    }
    table[i][0] = j;
    const char *s2 = S2->seq[j] ? S2->seq[j] : "";
    if (strim(s1, s2)) {
      for (int r = 1; r <= l1; r++) table[i][r] = r;
      continue;
    }
    if (map_held_residues(s2, s1, table[i])) continue;
    Alignment *P = align_two_sequences(s1, s2, matrix, -4, -1, "myers_miller_pair_wise");
    int a = 0, b = 0;
    for (int c = 0; c < P->len_aln; c++) {
      bool ra = !is_gap(P->seq_al[0][c]), rb = !is_gap(P->seq_al[1][c]);
      a += ra;
      b += rb;
      if (ra && rb && a <= l1) table[i][a] = b;
    }
    // Low identity only warns here, whereas fix_aln_seq ends the run.
    if (sub_aln2sim(P, nullptr, nullptr, "idmat") < 20)
      add_warning(stderr, "Unreliable reconciliation for sequence %s. If it is a PDB, check source file", S1->name[i]);
    free_pair(P);
  }
  return table;
}

int **fix_aln_seq_new(Alignment *A, Sequence *S) {
  if (!A || !S) return nullptr;
  // T gives the rows as a sequence set for the length of the call; the table holds only numbers,
  // so T can be freed before it is returned.
  Sequence *T = aln2seq_main(A, 1);
  if (!T) return nullptr;
  int **table = fix_seq_seq(T, S);
  free_sequence(T, -1);
  return table;
}

Sequence *get_defined_residues(Alignment *A) {
  if (!A || !A->S) return nullptr;
  Sequence *D = duplicate_sequence(A->S);
  // Every residue starts hidden, and those that rows of A reach are then put back from A->S.
  // Sequence MKACD with row A-C, order[i][1] 2 and no res_cache gives >>AC>.
  for (int s = 0; s < D->nseq; s++)
    for (char *p = D->seq[s]; p && *p; p++)
      if (!is_gap(*p)) *p = '>';
  long cache_rows = A->res_cache ? read_array_size(A->res_cache, sizeof(int *)) : 0;
  for (int i = 0; i < A->nseq; i++) {
    int s = A->order[i][0];
    if (s < 0 || s >= D->nseq || s >= A->S->nseq) continue;
    int len = (int)strlen(D->seq[s]);
    int r = 0;
    for (const char *p = A->seq_al[i]; *p; p++) {
      if (is_gap(*p)) continue;
      r++;
      int pos = r + A->order[i][1];
      if (A->res_cache) {
        if (s >= cache_rows || r >= read_array_size(A->res_cache[s], sizeof(int))) continue;
        pos = A->res_cache[s][r];
      }
      if (pos >= 1 && pos <= len) D->seq[s][pos - 1] = A->S->seq[s][pos - 1];
    }
  }
  return D;
}

Alignment *thread_defined_residues_on_aln(Alignment *A, Sequence *D) {
  if (!A || !D || !A->res_cache) return A;
  long cache_rows = read_array_size(A->res_cache, sizeof(int *));
  for (int i = 0; i < A->nseq; i++) {
    int s = A->order[i][0];
    if (s < 0 || s >= D->nseq || s >= cache_rows) continue;
    int len = (int)strlen(D->seq[s]);
    long width = read_array_size(A->res_cache[s], sizeof(int));
    int counter = A->order[i][1];
    for (char *p = A->seq_al[i]; *p; p++) {
      if (is_gap(*p)) continue;
      counter++;
      if (counter >= width) continue;
      int pos = A->res_cache[s][counter];
      // Positions 0 and -1 name no residue of the sequence, so such characters stay as they are.
      if (pos >= 1 && pos <= len && D->seq[s][pos - 1] == '>') *p = '>';
    }
  }
  return A;
}

int verify_aln(Alignment *A, Sequence *S, const char *message) {
  if (!A || !S) return 1;
  for (int i = 0; i < A->nseq; i++) {
    int s = A->order[i][0];
    const char *seq = s >= 0 && s < S->nseq ? S->seq[s] : "";
    int len = (int)strlen(seq);
    int pos = A->order[i][1];
    for (int c = 0; A->seq_al[i][c]; c++) {
      char a = A->seq_al[i][c];
      if (is_gap(a)) continue;
      // A blank stands in past the end of the sequence, which turns the row's surplus residues
      // into mismatches.
      char b = pos >= 0 && pos < len ? seq[pos] : ' ';
      if (tolower((unsigned char)a) != tolower((unsigned char)b)) {
        fprintf(stderr, "\n%s\nResidue [%c %d, %c %d] line %d seq %d", message ? message : "", a, c, b, pos, i, s);
        fprintf(stderr, "\n");
        for (int k = 0; k < A->nseq; k++) fprintf(stderr, "%-10s %s\n", A->name[k], A->seq_al[k]);
        myexit(1);
        return 0;
      }
      pos++;
    }
  }
  return 1;
}

int **fix_seq_aln(Sequence *S, Alignment *A, int **table) {
  if (!S || !A) return table;
  // A table passed in is added to, so several alignments can fill the same one; a new one starts
  // at 0, meaning no column.
  if (!table) {
    table = static_cast<int **>(vcalloc((size_t)(S->nseq > 0 ? S->nseq : 1), sizeof(int *)));
    for (int j = 0; j < S->nseq; j++) table[j] = new_ints((long)strlen(S->seq[j]) + 1, 0);
  }
  const auto names = alnutil::last_index_by_name(S->name, S->nseq);
  for (int i = 0; i < A->nseq; i++) {
    int j = alnutil::find_name(names, A->name[i]);
    if (j < 0 || !table[j]) continue;
    int *row = table[j];
    long width = read_array_size(row, sizeof(int));
    // r counts residues and c columns: the row A-C sets row[1] to 1 and row[2] to 3.
    int r = 0;
    for (int c = 0; A->seq_al[i][c]; c++) {
      if (is_gap(A->seq_al[i][c])) continue;
      if (++r < width || width == 0) row[r] = c + 1;
    }
  }
  return table;
}

int *get_res_index(const char *s1, const char *s2) {
  if (!s1 || !s2) return nullptr;
  long l1 = (long)strlen(s1);
  int *index = new_ints(l1 + 1, -1);
  // The comparison heeds case, so strings that differ only in case are aligned.
  if (strcmp(s1, s2) == 0) {
    for (long i = 0; i < l1; i++) index[i] = (int)i;
    return index;
  }
  std::vector<int> map = map_residues(s1, s2, -5, -1);
  for (long i = 0; i < l1 && i < (long)map.size(); i++) index[i] = map[(size_t)i];
  return index;
}

int change_residue_coordinate(const char *s1, const char *s2, int r) {
  static const char *last1 = nullptr, *last2 = nullptr;
  static std::vector<int> *map = new std::vector<int>();
  if (!s1 || !s2) return -1;
  // Addresses are compared, not text, so asking for the residues of one pair in turn aligns it
  // once.
  if (s1 != last1 || s2 != last2) {
    *map = map_residues(s1, s2, -14, -2);
    last1 = s1;
    last2 = s2;
  }
  // A residue outside s1 gets -1, like one that faces a gap.
  return r >= 0 && r < (int)map->size() ? (*map)[(size_t)r] : -1;
}
