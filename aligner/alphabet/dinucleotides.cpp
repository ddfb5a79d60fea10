/*
 * Recodes nucleotide strings in place as overlapping pairs, and turns the pair letters back into
 * single nucleotides. The four public functions go through recode, where a flag picks the coding
 * or the decoding step; the two that take records visit S alone when it is given and the rows of A
 * otherwise. Decoding expects a coded string: an n, for instance, is read as g followed by a.
 */
#include "alphabet/dinucleotides.h"

#include <cctype>
#include <cstring>
#include <string>

#include "records/alignment.h"
#include "base/residues.h"
#include "records/sequence.h"

namespace {

// 0..3 for a c g t (u read as t), -1 otherwise.
int nucleotide_index(char c) {
  switch (tolower((unsigned char)c)) {
    case 'a': return 0;
    case 'c': return 1;
    case 'g': return 2;
    case 't':
    case 'u': return 3;
    default: return -1;
  }
}

bool is_n_or_x(char c) {
  c = (char)tolower((unsigned char)c);
  return c == 'n' || c == 'x';
}

char keep_case(char first, char code) {
  return isupper((unsigned char)first) ? (char)toupper((unsigned char)code) : code;
}

char dinucleotide_code(char first, char next) {
  // The row is the first nucleotide, the column the next, both in the order a c g t: g then t is
  // kCode[2][3], r.
  static const char kCode[4][5] = {"defh", "iklm", "npqr", "svwy"};
  if (is_n_or_x(first)) return keep_case(first, 'x');
  int f = nucleotide_index(first);
  // Before an unknown neighbour the nucleotide keeps its own letter, with u turned into t.
  if (f >= 0 && is_n_or_x(next)) return keep_case(first, "acgt"[f]);
  int n = nucleotide_index(next);
  if (f < 0 || n < 0) return keep_case(first, 'j');
  return keep_case(first, kCode[f][n]);
}

char dinucleotide_decode(char c) {
  char l = (char)tolower((unsigned char)c);
  char r = 'j';
  // strchr also finds the closing NUL, hence the test of l.
  if (l && strchr("adefh", l)) r = 'a';
  else if (l && strchr("ciklm", l)) r = 'c';
  else if (l && strchr("gnpqr", l)) r = 'g';
  else if (l && strchr("tsvwyu", l)) r = 't';
  else if (l == 'x') r = 'n';
  return keep_case(c, r);
}

// Recodes the residues of s (gaps keep their places); the last residue and
// a string of fewer than two residues stay as they are.
char *recode(char *s, bool extend) {
  if (!s) return s;
  // The copy without gaps gives the next residue across a gap: AC-GT becomes EL-RT.
  std::string residues;
  for (const char *p = s; *p; p++)
    if (!is_gap(*p)) residues += *p;
  size_t n = residues.size();
  if (n < 2) return s;
  size_t r = 0;
  for (char *p = s; *p && r + 1 < n; p++) {
    if (is_gap(*p)) continue;
    *p = extend ? dinucleotide_code(residues[r], residues[r + 1]) : dinucleotide_decode(residues[r]);
    r++;
  }
  return s;
}

int recode_all(Sequence *S, Alignment *A, bool extend) {
  if (S) {
    for (int i = 0; i < S->nseq; i++) recode(S->seq[i], extend);
    return 1;
  }
  if (A) {
    for (int i = 0; i < A->nseq; i++) recode(A->seq_al[i], extend);
    return 1;
  }
  return 0;
}

}  // namespace

char *extend_seq(char *s) { return recode(s, true); }

char *unextend_seq(char *s) { return recode(s, false); }

int extend_seqaln(Sequence *S, Alignment *A) { return recode_all(S, A, true); }

int unextend_seqaln(Sequence *S, Alignment *A) { return recode_all(S, A, false); }
