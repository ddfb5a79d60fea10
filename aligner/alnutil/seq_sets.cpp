#include "alnutil/seq_sets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "alnutil/alnutil_text.h"
#include "alnutil/profiles.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/debug_env.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "base/strings.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/text_case.h"

using alnutil::copy_text;
using alnutil::fit_text;

namespace {

bool same_name(const char *a, const char *b, size_t n) { return a && b && strncmp(a, b, n) == 0; }

// Index of the sequence of S whose profile has a row named name, and the row.
bool profile_member(Sequence *S, const char *name, int &seq, int &row) {
  for (int s = 0; S && s < S->nseq; s++) {
    Alignment *P = seq2R_template_profile(S, s);
    for (int r = 0; P && r < P->nseq; r++)
      if (same_name(P->name[r], name, 100)) {
        seq = s;
        row = r;
        return true;
      }
  }
  return false;
}

void copy_genomic(Genomic_info *to, const Genomic_info &from) {
  *to = from;
  to->seg_name = nullptr;
  if (from.seg_name) {
    size_t n = strlen(from.seg_name);
    to->seg_name = static_cast<char *>(vcalloc(n + 1, 1));
    memcpy(to->seg_name, from.seg_name, n);
  }
}

void put_residues(Sequence *S, int k, const char *residues) {
  int l = (int)strlen(residues);
  fit_text(S->seq[k], l);
  memcpy(S->seq[k], residues, (size_t)l + 1);
  S->len[k] = l;
  S->max_len = std::max(S->max_len, l);
  S->min_len = std::min(S->min_len, l);
}

// The residues of a text, gaps removed: what namesakes are compared on.
std::string residues_of(const char *s) {
  std::string r;
  for (const char *p = s; p && *p; p++)
    if (!is_gap(*p)) r += *p;
  return r;
}

// A Knuth-Morris-Pratt scan of text for pattern: where pattern first occurs
// (npos when it does not), and the length of the longest start of pattern
// that ends text.
struct Pattern_scan {
  size_t first = std::string::npos;
  size_t tail = 0;
};

Pattern_scan scan_text(const std::string &text, const std::string &pattern) {
  Pattern_scan found;
  const size_t m = pattern.size();
  if (m == 0) {
    found.first = 0;
    return found;
  }
  std::vector<size_t> border(m, 0);  // border[q]: longest proper border of pattern[0..q]
  for (size_t q = 1, k = 0; q < m; q++) {
    while (k > 0 && pattern[q] != pattern[k]) k = border[k - 1];
    if (pattern[q] == pattern[k]) k++;
    border[q] = k;
  }
  size_t q = 0;
  for (size_t i = 0; i < text.size(); i++) {
    if (q == m) q = border[m - 1];
    while (q > 0 && text[i] != pattern[q]) q = border[q - 1];
    if (text[i] == pattern[q]) q++;
    if (q == m && found.first == std::string::npos) found.first = i + 1 - m;
  }
  found.tail = q;
  return found;
}

// Whether the residues of shorter all appear in longer, in order.
bool holds_in_order(const std::string &longer, const std::string &shorter) {
  size_t j = 0;
  for (size_t i = 0; i < longer.size() && j < shorter.size(); i++) j += longer[i] == shorter[j];
  return j == shorter.size();
}

// Two lower bounds, each found in linear time, of the most equal residues
// that a and b can pair in order.
// Aligned with one gap at most: equal places counted from their starts up
// to a point, and from their ends past it.
size_t one_gap_pairs(const std::string &a, const std::string &b) {
  const size_t n = std::min(a.size(), b.size());
  std::vector<size_t> from_ends(n + 1, 0);  // [m]: equal places among the last m
  for (size_t m = 1; m <= n; m++) from_ends[m] = from_ends[m - 1] + (a[a.size() - m] == b[b.size() - m]);
  size_t best = 0, from_starts = 0;
  for (size_t k = 0; k <= n; k++) {
    best = std::max(best, from_starts + from_ends[n - k]);
    if (k < n) from_starts += a[k] == b[k];
  }
  return best;
}

// Taken greedily: past a residue that differs, both go on when the next two
// are equal (a substitution), else the one whose residue comes again sooner
// in the other skips to it.
size_t greedy_pairs(const std::string &a, const std::string &b) {
  std::vector<std::vector<size_t>> in_a(256), in_b(256);  // places of each residue
  for (size_t i = 0; i < a.size(); i++) in_a[(unsigned char)a[i]].push_back(i);
  for (size_t j = 0; j < b.size(); j++) in_b[(unsigned char)b[j]].push_back(j);
  std::vector<size_t> seen_a(256, 0), seen_b(256, 0);  // places passed, per residue
  auto next_place = [](const std::vector<size_t> &places, size_t &seen, size_t from) {
    while (seen < places.size() && places[seen] < from) seen++;
    return seen < places.size() ? places[seen] : std::string::npos;
  };
  size_t i = 0, j = 0, pairs = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) {
      pairs++;
      i++;
      j++;
      continue;
    }
    const unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[j];
    const size_t j2 = next_place(in_b[ca], seen_b[ca], j), i2 = next_place(in_a[cb], seen_a[cb], i);
    const bool substitution = i + 1 < a.size() && j + 1 < b.size() && a[i + 1] == b[j + 1];
    if (substitution || (j2 == std::string::npos && i2 == std::string::npos)) {
      i++;
      j++;
    } else if (i2 == std::string::npos || (j2 != std::string::npos && j2 - j <= i2 - i)) {
      j = j2;
    } else {
      i = i2;
    }
  }
  return pairs;
}

// What add_sequence says of a namesake with other residues before it
// reconciles them.
void announce_discrepancy(Sequence *from, int i, Sequence *to, int k) {
  const char *a = from->seq[i], *b = to->seq[k];
  if (getenv4debug("DEBUG_RECONCILIATION")) fprintf(stderr, "[DEBUG_RECONCILIATION:add_sequence]\n%s\n%s\n", a, b);
  add_warning(stderr, "DISCREPANCY:%s in [%s] and  [%s]\n", from->name[i], from->file ? from->file[i] : "",
              to->file ? to->file[k] : "");
}

// Where two namesakes' residues first differ (case aside), as the refusal
// says it: each row's residues around that place under its name and file,
// then the place and the two residues there.
std::string where_namesakes_differ(const char *name_a, const char *file_a, const char *a, const char *name_b,
                                   const char *file_b, const char *b) {
  const std::string ra = residues_of(a), rb = residues_of(b);
  size_t at = 0;
  while (at < ra.size() && at < rb.size() && tolower((unsigned char)ra[at]) == tolower((unsigned char)rb[at])) at++;
  const size_t from = at > 20 ? at - 20 : 0;
  auto row = [&](const char *name, const char *file, const std::string &r) {
    const size_t to = std::min(r.size(), at + 21);
    return std::string(name) + " in [" + file + "]:\n" + (from > 0 ? "..." : "") + r.substr(from, to - from) +
           (to < r.size() ? "..." : "") + " (residues " + std::to_string(from + 1) + "-" + std::to_string(to) +
           " of " + std::to_string(r.size()) + ")\n";
  };
  auto residue = [&](const std::string &r, const char *file) {
    return (at < r.size() ? std::string(1, r[at]) : std::string("the end")) + " in [" + file + "]";
  };
  return row(name_a, file_a, ra) + row(name_b, file_b, rb) + "the rows differ first at residue " +
         std::to_string(at + 1) + ": " + residue(ra, file_a) + ", " + residue(rb, file_b) + "\n";
}

}  // namespace

Sequence *fill_sequence_struc(int n, char **seqs, char **names, Genomic_info *info) {
  if (seqs && n < 1) return nullptr;
  int lo = 0, hi = 0;
  for (int i = 0; seqs && i < n; i++) {
    int l = seqs[i] ? (int)strlen(seqs[i]) : 0;
    lo = i ? std::min(lo, l) : l;
    hi = i ? std::max(hi, l) : l;
  }
  Sequence *S = declare_sequence(lo, hi, n);
  for (int i = 0; i < n; i++) {
    if (seqs && seqs[i]) strcpy(S->seq[i], seqs[i]);
    if (names && names[i]) copy_text(S->name[i], names[i]);
    ungap(S->seq[i]);
    S->len[i] = (int)strlen(S->seq[i]);
  }
  if (info) {
    S->genomic_info = static_cast<Genomic_info *>(vcalloc((size_t)std::max(n, 1), sizeof(Genomic_info)));
    for (int i = 0; i < n; i++) copy_genomic(&S->genomic_info[i], info[i]);
  }
  S->nseq = n;
  return S;
}

Sequence *add_sequence(Sequence *from, Sequence *to, int i) {
  if (!from || i < 0 || i >= from->nseq) return to;
  if (!to) return duplicate_sequence(from);
  const char *name = from->name[i];
  int ps, pr;
  if (profile_member(to, name, ps, pr)) return to;
  int k = -1;
  for (int j = 0; j < to->nseq && k < 0; j++)
    if (same_name(to->name[j], name, 300)) k = j;
  if (k < 0) {
    int l = (int)strlen(from->seq[i]);
    to = realloc_sequence(to, to->nseq + 1, l);
    k = to->nseq++;
    copy_text(to->name[k], name);
    set_text_row(to->file, k, from->file ? from->file[i] : nullptr);
    set_text_row(to->seq_comment, k, from->seq_comment ? from->seq_comment[i] : nullptr);
    set_text_row(to->aln_comment, k, from->aln_comment ? from->aln_comment[i] : nullptr);
    put_residues(to, k, from->seq[i]);
    if (from->genomic_info) {
      if (!to->genomic_info)
        to->genomic_info = static_cast<Genomic_info *>(vcalloc((size_t)to->max_nseq, sizeof(Genomic_info)));
      copy_genomic(&to->genomic_info[k], from->genomic_info[i]);
    }
    if (from->templates && from->templates[i] && to->templates && to->templates[k])
      to->templates[k][0] = from->templates[i][0];
    return to;
  }
  return reconcile_namesake(to, k, from, i);
}

char *namesake_union(const char *a, const char *b) {
  const std::string ra = residues_of(a), rb = residues_of(b);
  std::string la = ra, lb = rb;
  lower_string(&la[0]);
  lower_string(&lb[0]);
  std::string joined;  // in lower case
  if (holds_in_order(la, lb)) {
    joined = la;
  } else if (holds_in_order(lb, la)) {
    joined = lb;
  } else {
    const size_t a_then_b = scan_text(la, lb).tail, b_then_a = scan_text(lb, la).tail;
    // an end overlap that a pairing of the two explains better (more pairs
    // than residues of the shorter left unpaired, by more than the overlap)
    // is chance: the namesakes differ
    const size_t overlap = std::max(a_then_b, b_then_a);
    const size_t pairs = std::max(one_gap_pairs(la, lb), greedy_pairs(la, lb));
    if (overlap == 0 || 2 * pairs > overlap + std::min(la.size(), lb.size())) return nullptr;
    joined = b_then_a >= a_then_b ? lb + la.substr(b_then_a) : la + lb.substr(a_then_b);
  }
  // each residue in the case it was given in, b's where both give one
  std::string kept = joined;
  auto give_case = [&](const std::string &given, const std::string &lower) {
    const size_t at = scan_text(joined, lower).first;
    if (at != std::string::npos) kept.replace(at, given.size(), given);
  };
  give_case(ra, la);
  give_case(rb, lb);
  return new_string(kept);
}

long namesake_offset(const char *whole, const char *piece) {
  std::string w = residues_of(whole), p = residues_of(piece);
  lower_string(&w[0]);
  lower_string(&p[0]);
  const size_t at = scan_text(w, p).first;
  return at == std::string::npos ? -1 : (long)at;
}

Sequence *reconcile_namesake(Sequence *to, int k, Sequence *from, int i) {
  const char *a = from->seq[i], *b = to->seq[k];
  if (case_insensitive_strcmp(a, b)) return to;
  announce_discrepancy(from, i, to, k);
  char *kept = namesake_union(a, b);
  if (!kept) {
    fprintf(stderr, "\n%s", where_namesakes_differ(from->name[i], from->file ? from->file[i] : "", a, to->name[k],
                                                     to->file ? to->file[k] : "", b).c_str());
    printf_exit(1, stderr, "IMPOSSIBLE TO RECONCILIATE SOME SEQUENCES[FATAL:%s]\n", PROGRAM);
    return to;
  }
  put_residues(to, k, kept);
  vfree(kept);
  return to;
}

Sequence *merge_seq(Sequence *from, Sequence *to) {
  if (!from) return to;
  if (!to) return duplicate_sequence(from);
  std::unordered_map<std::string, int> seen;
  for (int i = 0; i < from->nseq; i++) seen[from->name[i]]++;
  for (int i = 0; i < from->nseq; i++)
    if (seen[from->name[i]] > 1)
      printf_exit(1, stderr, "\nERROR: %s is duplicated in file %s[FATAL]\n", from->name[i],
                  from->nseq && from->file ? from->file[0] : "");
  for (int i = 0; i < from->nseq; i++) to = add_sequence(from, to, i);
  return to;
}

Structure *seq2struc(Sequence *S, Structure *T) {
  for (int k = 0; S && T && k < S->nseq && k < T->nseq; k++)
    for (int j = 0; S->seq[k][j] && j < T->len[k]; j++) T->struc[k][j + 1][T->n_fields - 1] = S->seq[k][j];
  return T;
}

int **index_seq_name(Sequence *S, Sequence *S2) {
  if (!S) return nullptr;
  int **index = declare_int(std::max(S->nseq, 1), 2);
  for (int k = 0; k < S->nseq; k++) {
    index[k][0] = index[k][1] = -1;
    for (int j = 0; S2 && j < S2->nseq; j++)
      if (same_name(S2->name[j], S->name[k], 100)) index[k][0] = j;
    int s, r;
    if (profile_member(S2, S->name[k], s, r)) {
      index[k][0] = s;
      index[k][1] = r;
    }
  }
  return index;
}

int **index_seq_res(Sequence *S, Sequence *S2, int **index) {
  if (!S || !index) return nullptr;
  int **pos = static_cast<int **>(vcalloc((size_t)std::max(S->nseq, 1), sizeof(int *)));
  for (int k = 0; k < S->nseq; k++) {
    int s = index[k][0], r = index[k][1];
    const char *str = nullptr;
    if (S2 && s >= 0 && s < S2->nseq) {
      Alignment *P = r >= 0 ? seq2R_template_profile(S2, s) : nullptr;
      str = r < 0 ? S2->seq[s] : P && r < P->nseq ? P->seq_al[r] : nullptr;
    }
    int n = 0;
    for (const char *p = str; p && *p; p++) n += !is_gap(*p);
    pos[k] = static_cast<int *>(vcalloc((size_t)std::max(n, 1), sizeof(int)));
    for (int p = 0, j = 0; str && str[p]; p++)
      if (!is_gap(str[p])) pos[k][j++] = p;
  }
  return pos;
}
