/*
 * Decodes, translates and mutates alignments of coding DNA. Two dynamic-programming decoders find
 * the codons: clean_cdna_aln scores columns by how many rows have a codon there and follows one
 * path for all rows, while translate_splice_dna_aln scores them by amino acid similarity between
 * rows and decodes a path per row. mutate_cdna_aln edits the alignment and its new sequence set
 * side by side, tied by a map of residue numbers made before the first edit, and takes replacement
 * codons from mutate_amino_acid.
 */
#include "cdna/cdna_operations.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/residue_groups.h"
#include "alphabet/dna_codons.h"
#include "alphabet/matrices.h"
#include "pairwise/add_random.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/text_case.h"

namespace {

// A large finite penalty that is added to path scores like any other, so a forbidden step can be
// summed and compared in long long without special cases.
const long long kImpossible = -1000000;

// Frame cleaning: states 0 (frame break), 1, 2, 3 (codon columns), 4 start.
enum { BREAK = 0, FIRST = 1, THIRD = 3, CLEAN_START = 4, CLEAN_STATES = 5 };

// A codon runs 1, 2, 3 and is followed by another codon or a break. One break column between two
// codons costs 70: 30 to enter, 10 for the column itself in decode_cdna_columns and 30 to leave.
long long clean_transition(int from, int to) {
  static const int kAllowed[][3] = {{CLEAN_START, 0, 0},  {CLEAN_START, 1, 0}, {0, 0, -30},
                                    {0, 1, -30},          {1, 2, 0},           {2, 3, 0},
                                    {3, 0, -30},          {3, 1, 0}};
  for (const auto &t : kAllowed)
    if (t[0] == from && t[1] == to) return t[2];
  return kImpossible;
}

// The states of each column, decoded from the column codon scores.
std::vector<int> decode_cdna_columns(const std::vector<int> &score) {
  size_t L = score.size();
  std::vector<long long> prev(CLEAN_STATES, kImpossible), cur(CLEAN_STATES);
  std::vector<std::vector<int>> back(L, std::vector<int>(CLEAN_STATES, -1));
  prev[CLEAN_START] = 0;
  for (size_t c = 0; c < L; c++) {
    for (int s = 0; s < CLEAN_START; s++) {
      cur[(size_t)s] = kImpossible;
      if ((size_t)(s == 2 ? 1 : s == 3 ? 2 : 0) > c) continue;  // states 2, 3 need earlier columns
      // All three columns of a codon take the score of its first: state 3 at column 5 reads
      // score[3].
      long long e = s == BREAK ? -10 : score[c - (size_t)(s - 1)];
      bool found = false;
      for (int k = 0; k < CLEAN_STATES; k++) {
        if (prev[(size_t)k] == kImpossible) continue;
        long long v = prev[(size_t)k] + e + clean_transition(k, s);
        if (found && v <= cur[(size_t)s]) continue;
        found = true;
        cur[(size_t)s] = v;
        back[c][(size_t)s] = k;
      }
    }
    cur[CLEAN_START] = kImpossible;
    prev.swap(cur);
  }
  std::vector<int> path(L);
  if (L == 0) return path;
  // The path must close on a whole codon or a break, so that no codon is cut by the right edge; a
  // tie goes to the break.
  path[L - 1] = prev[THIRD] > prev[BREAK] ? THIRD : BREAK;
  for (size_t c = L - 1; c > 0; c--) path[c - 1] = back[c][(size_t)path[c]];
  return path;
}

std::vector<size_t> row_lengths(Alignment *A) {
  std::vector<size_t> len((size_t)A->nseq);
  for (int i = 0; i < A->nseq; i++) len[(size_t)i] = strlen(A->seq_al[i]);
  return len;
}

char mask(char c) { return is_gap(c) ? '~' : '.'; }

// Spliced translation: 0, 1, 2 codon columns; 3, 4 the opening G T; 7 the
// intron body; 5, 6 the closing A G.
long long splice_transition(int from, int to) {
  // Phases 0, 1, 2 cycle through a codon; an intron may open after any of them and hand back to
  // any. Opening it, entering the body and leaving the body each add 1000, so a full GT...AG route
  // earns 3000; the route 2, 7, 0 skips the signals and costs 200.
  static const int kAllowed[][3] = {{0, 1, 0},    {1, 2, 0},    {2, 0, 0},   {0, 3, 1000}, {1, 3, 1000},
                                    {2, 3, 1000}, {3, 4, 0},    {4, 7, 1000}, {7, 7, 0},   {7, 5, 1000},
                                    {5, 6, 0},    {6, 0, 0},    {6, 1, 0},   {6, 2, 0},    {2, 7, -100},
                                    {7, 0, -100}};
  for (const auto &t : kAllowed)
    if (t[0] == from && t[1] == to) return t[2];
  return kImpossible;
}

// E is the best score among the three codons that could cover the column. Splice states earn it
// only on their own lower-case letter; the body pays it, so columns that score well as codons are
// dear to place in an intron. Needs col of at least 2.
long long splice_emission(int s, char c, const std::vector<long long> &score, size_t col) {
  long long E = std::max(score[col], std::max(score[col - 1], score[col - 2]));
  switch (s) {
    case 0: return score[col];
    case 1: return score[col - 1];
    case 2: return score[col - 2];
    case 3:
    case 6: return c == 'g' ? E : kImpossible;
    case 4: return c == 't' || c == 'u' ? E : kImpossible;
    case 5: return c == 'a' ? E : kImpossible;
    default: return -E;
  }
}

// States of columns 1 .. L-1 of one row (column 0 keeps -1).
std::vector<int> decode_splice_row(const char *row, const std::vector<long long> &score) {
  size_t L = score.size();
  std::vector<int> path(L, -1);
  if (L < 3) return path;
  const int N = 8;
  // Zeros let any state hold column 1 at no cost, so a row may begin in any phase or inside an
  // intron.
  std::vector<long long> prev(N, 0), cur(N);
  std::vector<std::vector<int>> back(L, std::vector<int>(N, 0));
  for (size_t c = 2; c < L; c++) {
    for (int s = 0; s < N; s++) {
      long long e = splice_emission(s, row[c], score, c);
      for (int k = 0; k < N; k++) {
        long long v = prev[(size_t)k] + splice_transition(k, s) + e;
        // k of 0 always stores, which overwrites what the swap left in cur from an earlier column.
        if (k > 0 && v <= cur[(size_t)s]) continue;
        cur[(size_t)s] = v;
        back[c][(size_t)s] = k;
      }
    }
    prev.swap(cur);
  }
  int best = 0;
  for (int s = 1; s < N; s++)
    if (prev[(size_t)s] > prev[(size_t)best]) best = s;
  path[L - 1] = best;
  for (size_t c = L - 1; c >= 2; c--) path[c - 1] = back[c][(size_t)path[c]];
  return path;
}

int setting(const char *name) { return atoi(get_env_variable(name, 0)); }

// Residue number (from 1) of row i at column c, or 0 for a gap or a number
// beyond the row's sequence.
int residue_at(int **pos, Sequence *S, int i, int c) {
  int p = pos[i][c];
  return p > 0 && p <= S->len[i] ? p : 0;
}

// Start (0-based) of the codon of residue p (1-based), codons in frame 1.
int codon_start(int p) { return p - 1 - (p - 1) % 3; }

void copy_residue_columns(Alignment *A, int **pos, int i) {
  for (int c = 0; c < A->len_aln; c++) {
    int p = residue_at(pos, A->S, i, c);
    if (p) A->seq_al[i][c] = A->S->seq[i][p - 1];
  }
}

char random_nucleotide() { return "agct"[addrand(4)]; }

}  // namespace

Alignment *clean_cdna_aln(Alignment *A) {
  if (!A || A->nseq == 0 || A->len_aln <= 0) return A;
  size_t L = (size_t)A->len_aln;
  std::vector<size_t> len = row_lengths(A);
  std::vector<int> score(L);
  for (size_t c = 0; c < L; c++) {
    int count = 0;
    for (int i = 0; i < A->nseq; i++)
      if (c < len[(size_t)i] && !is_gap(translate_dna_codon(A->seq_al[i] + c, '-'))) count++;
    // Percentage of rows with a readable codon starting here: 3 of 4 rows give 75.
    score[c] = (int)((float)count / (float)A->nseq * 100.0f);
  }
  std::vector<int> path = decode_cdna_columns(score);
  for (int i = 0; i < A->nseq; i++) {
    char *row = A->seq_al[i];
    // A codon is judged whole in each row: with a gap in the middle, a-g becomes .~. and the scan
    // jumps past it, while an ungapped codon stays as it is.
    for (size_t c = 0; c < L;) {
      if (path[c] == FIRST) {
        size_t end = std::min(c + 3, L);
        bool gapped = false;
        for (size_t k = c; k < end; k++) gapped = gapped || is_gap(row[k]);
        if (gapped)
          for (size_t k = c; k < end; k++) row[k] = mask(row[k]);
        c = end;
      } else {
        if (path[c] == BREAK) row[c] = mask(row[c]);
        c++;
      }
    }
  }
  return A;
}

Alignment *translate_splice_dna_aln(Alignment *A, Alignment *) {
  if (!A) return nullptr;
  for (int i = 0; i < A->nseq; i++) {
    lower_string(A->seq_al[i]);
    for (char *p = A->seq_al[i]; *p; p++)
      if (*p == 't') *p = 'u';
  }
  Alignment *T = copy_aln(A, nullptr);
  std::vector<size_t> len = row_lengths(A);
  size_t L = A->len_aln > 0 ? (size_t)A->len_aln : 0;
  static int **pam = read_matrice("pam250mt");
  std::vector<long long> score(L, 0);
  long long pairs = (long long)A->nseq * (A->nseq - 1) / 2;
  std::vector<char> aa((size_t)A->nseq);
  for (size_t c = 0; c + 3 <= L; c++) {
    for (int i = 0; i < A->nseq; i++)
      aa[(size_t)i] = c < len[(size_t)i] ? translate_dna_codon(A->seq_al[i] + c, 'x') : '-';
    long long sum = 0;
    for (int a = 0; a < A->nseq; a++)
      for (int b = a + 1; b < A->nseq; b++) {
        char x = aa[(size_t)a], y = aa[(size_t)b];
        // One unreadable codon sinks the column: the sum is reset to the penalty, whatever was
        // added before.
        if (x == 'x' || y == 'x') sum = kImpossible;
        else if (x != '-' && y != '-') sum += pam[x - 'A'][y - 'A'];
      }
    score[c] = pairs ? sum / pairs : 0;
  }
  for (int i = 0; i < A->nseq; i++) {
    const char *row = A->seq_al[i];
    std::vector<int> path = decode_splice_row(row, score);
    char *out = T->seq_al[i];
    for (size_t c = 0; c < L; c++) {
      int s = path[c];
      if (s == 0 && c < len[(size_t)i]) out[c] = (char)toupper((unsigned char)translate_dna_codon(row + c, 'x'));
      else if (s >= 3 && s <= 6) out[c] = '-';
      else out[c] = '.';
    }
    out[L] = '\0';
  }
  return T;
}

Alignment *mutate_cdna_aln(Alignment *A) {
  int neutral = setting("NEUTRAL_SUBSTITUTION");
  int random_sub = setting("RANDOM_SUBSTITUTION");
  int random_del = setting("RANDOM_DELETION");
  int aa_del = setting("AMINO_ACID_DELETION");
  int aa_sub = setting("AMINO_ACID_SUBSTITUTION");
  if (!A) return A;
  Sequence *S = aln2seq(A);
  A->S = S;
  if (!S) return A;
  addrandinit((uint64_t)time(nullptr));
  // Residue numbers are fixed here and stay valid through all the steps below, because deletions
  // write '-' in place and no sequence changes length before the final ungap.
  int **pos = aln2pos_simple(A, A->nseq);

  // Each round proposes one nucleotide for every residue. The change goes into S first, as the
  // codon is translated there, and is undone unless the amino acid stays the same: gct to gcc
  // (both alanine) is kept, gct to gat is not. A codon that does not translate is left alone.
  for (int round = 0; round < neutral; round++)
    for (int i = 0; i < A->nseq; i++)
      for (int c = 0; c < A->len_aln; c++) {
        int p = residue_at(pos, S, i, c);
        if (!p) continue;
        char *codon = S->seq[i] + codon_start(p);
        char before = translate_dna_codon(codon, 'o');
        char old = S->seq[i][p - 1];
        S->seq[i][p - 1] = random_nucleotide();
        if (before != 'o' && before != 'O' && translate_dna_codon(codon, 'o') == before)
          A->seq_al[i][c] = S->seq[i][p - 1];
        else
          S->seq[i][p - 1] = old;
      }

  if (random_sub)
    for (int i = 0; i < A->nseq; i++)
      for (int c = 0; c < A->len_aln; c++) {
        int p = residue_at(pos, S, i, c);
        if (p && (int)addrand(100) <= random_sub) A->seq_al[i][c] = S->seq[i][p - 1] = random_nucleotide();
      }

  if (aa_sub)
    for (int i = 0; i < A->nseq; i++) {
      int l = S->len[i];
      // Steps by three columns, but the codon is found from the residue number, so gaps do not
      // shift the frame.
      for (int c = 0; c < A->len_aln; c += 3) {
        int p = residue_at(pos, S, i, c);
        if (!p || (int)addrand(100) > aa_sub) continue;
        int start = codon_start(p);
        const char *codon = mutate_amino_acid(translate_dna_codon(S->seq[i] + start, 'o'), "clustalw_col");
        for (int k = 0; k < 3 && start + k < l; k++) S->seq[i][start + k] = codon[k];
      }
      // Done once the sequence is finished, since the three residues of a codon may lie in columns
      // apart.
      copy_residue_columns(A, pos, i);
    }

  if (aa_del)
    for (int i = 0; i < A->nseq; i++) {
      int l = S->len[i];
      for (int c = 0; c < A->len_aln; c += 3) {
        int p = residue_at(pos, S, i, c);
        if (!p || (int)addrand(1000) > aa_del) continue;
        // Removes 3, 6, 9 or 12 nucleotides, that is one to four codons, clipped at the sequence
        // end.
        int start = codon_start(p), n = 3 * (int)addrand(4) + 3;
        for (int k = 0; k < n && start + k < l; k++) S->seq[i][start + k] = '-';
      }
      copy_residue_columns(A, pos, i);
    }

  if (random_del)
    for (int i = 0; i < A->nseq; i++)
      for (int c = 0; c < A->len_aln; c++) {
        int p = residue_at(pos, S, i, c);
        if (p && (int)addrand(1000) <= random_del) A->seq_al[i][c] = S->seq[i][p - 1] = '-';
      }

  // Only now are the '-' marks removed; earlier this would shift the residues that pos points to.
  // The stored lengths are then brought back in line.
  free_int(pos, -1);
  for (int i = 0; i < S->nseq; i++) ungap(S->seq[i]);
  reset_sequence_len(S);
  return A;
}

const char *mutate_amino_acid(char residue, const char *grouping) {
  static const char kAmino[] = "acdefghiklmnpqrstvwy";
  static char codons[64][4];
  static std::vector<int> lists[20];  // codon indices per amino acid, once per shared group
  static bool ready = false;
  if (!ready) {
    const char kLetters[] = "agct";
    // The base-4 digits of i pick the letters: 27 is 1, 2, 3 and gives gct.
    for (int i = 0; i < 64; i++) {
      codons[i][0] = kLetters[i / 16];
      codons[i][1] = kLetters[(i / 4) % 4];
      codons[i][2] = kLetters[i % 4];
      codons[i][3] = '\0';
    }
    int n = 0;
    char **groups = make_group_aa(&n, grouping ? grouping : "clustalw_col");
    for (int a = 0; a < 20; a++)
      for (int i = 0; i < 64; i++) {
        char t = translate_dna_codon(codons[i], 'x');
        if (t == 'x') continue;
        // A codon is listed once for each group that holds both amino acids, so those sharing
        // several groups are drawn more often. The residue's own codons are listed too, so a draw
        // may leave it unchanged.
        for (int g = 0; g < n; g++)
          if (strchr(groups[g], t) && strchr(groups[g], kAmino[a])) lists[a].push_back(i);
      }
    free_char(groups, -1);
    ready = true;
  }
  char r = (char)tolower((unsigned char)residue);
  // For a zero character strchr would find the string's end, index 20, past the lists.
  const char *hit = r ? strchr(kAmino, r) : nullptr;
  const std::vector<int> &list = lists[hit ? hit - kAmino : 0];
  size_t d = (size_t)addrand(list.size());
  return codons[list.empty() ? 0 : list[d]];
}
