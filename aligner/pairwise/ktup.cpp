/*
 * Scores how alike sequences are by the short words they share. For the distance matrix, letters
 * become group numbers, these become word numbers, and commonsextet compares one string's word
 * counts with another string's words; all steps must use the same grouping and k. The library
 * route collects word occurrences in a trie, one sequence per call, and hasch2sim and
 * hasch2constraint_list read them back from the node list. The two pair engines set the scores of
 * A and leave its rows as they are.
 */
#include "pairwise/ktup.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_similarity.h"
#include "alnutil/column_counts.h"
#include "alnutil/ktup_sar_sim.h"
#include "alnutil/pair_services.h"
#include "alnutil/residue_groups.h"
#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// The residue grouping of the first call, kept for the process.
std::vector<std::string> &grouping(const char *type) {
  // Filled once: type matters only while the list is empty, so a later call with another type
  // still gets the first call's groups.
  static std::vector<std::string> groups;
  if (groups.empty()) {
    if (type && (vstrcmp(type, "DNA") == 0 || vstrcmp(type, "RNA") == 0)) {
      groups = {"Aa", "Gg", "TtUu", "Cc"};
    } else {
      int n = 0;
      char **g = make_group_aa(&n, "mafft");
      for (int i = 0; i < n; i++) groups.emplace_back(g[i]);
      free_char(g, -1);
    }
  }
  return groups;
}

int code_length(const int *code) {
  int n = 0;
  while (code[1 + n] != KTUP_END) n++;
  return n;
}

}  // namespace

// A letter found in no group shares code 0 with the members of group 0, so gaps and unknown
// letters form words like any other. Where groups overlap, the first one wins.
int *code_seq(const char *seq, const char *type) {
  const std::vector<std::string> &groups = grouping(type);
  const int len = (int)strlen(seq);
  int *code = (int *)vcalloc((size_t)len + 2, sizeof(int));
  code[0] = (int)groups.size();
  for (int i = 0; i < len; i++) {
    int c = 0;
    for (size_t g = 0; g < groups.size(); g++)
      if (strchr(groups[g].c_str(), seq[i])) {
        c = (int)g;
        break;
      }
    code[1 + i] = c;
  }
  code[1 + len] = KTUP_END;
  return code;
}

// Reads each word as a number in base g and slides along the codes: the leading letter's share is
// taken off, the rest moves up one place and the new letter is added. With g = 4, k = 2 and codes
// 1 2 3, the first word is 1*4 + 2 = 6 and the next is 3 + 4 * (6 - 4*1) = 11.
int *makepointtable(const int *code, int k, long *tsize) {
  const long g = code[0];
  long size = 1;
  for (int p = 0; p < k; p++) {
    size *= g;
    if (size > (1L << 28))
      printf_exit(1, stderr, "\nk-tuple words of length %d over %ld letters do not fit in a table [FATAL:%s]\n", k, g,
                  PROGRAM);
  }
  if (tsize) *tsize = size;
  const int len = code_length(code);
  const int nwords = len >= k ? len - k + 1 : 0;
  int *points = (int *)vcalloc((size_t)nwords + 1, sizeof(int));
  std::vector<long> prod((size_t)k);
  for (int p = 0; p < k; p++) {
    prod[(size_t)p] = 1;
    for (int q = 0; q < k - 1 - p; q++) prod[(size_t)p] *= g;
  }
  const int *c = code + 1;
  long w = 0;
  for (int p = 0; p < k && nwords; p++) w += prod[(size_t)p] * c[p];
  for (int s = 0; s < nwords; s++) {
    points[s] = (int)w;
    if (s + 1 < nwords) w = c[s + k] + g * (w - prod[0] * c[s]);
  }
  points[nwords] = KTUP_END;
  return points;
}

int *makecompositiontable(const int *points, long tsize) {
  int *table = (int *)vcalloc((size_t)tsize + 1, sizeof(int));
  for (int s = 0; points[s] != KTUP_END; s++) table[points[s]]++;
  return table;
}

// Counts a word while its running number in points is not above its count in table, which adds up
// to the smaller of the two. A word held twice in table and three times in points passes at 1 and
// 2 and fails at 3, giving 2. Both arguments must come from the same g and k, since word numbers
// index table directly.
int commonsextet(const int *table, const int *points, long tsize) {
  static std::vector<int> seen, touched;
  if ((long)seen.size() < tsize + 1) seen.assign((size_t)tsize + 1, 0);
  touched.clear();
  int common = 0;
  for (int s = 0; points[s] != KTUP_END; s++) {
    const int w = points[s];
    if (seen[(size_t)w]++ == 0) touched.push_back(w);
    if (seen[(size_t)w] <= table[w]) common++;
  }
  // Clearing just the cells used leaves seen all zero for the next call without a pass over the
  // whole word space.
  for (int w : touched) seen[(size_t)w] = 0;
  return common;
}

int **ktup_dist_mat(char **seq, int nseq, int k, const char *type) {
  if (!seq || nseq <= 0) return nullptr;
  // One k serves all strings, cut to the shortest length but not below 1, so that every non-empty
  // string has a word.
  for (int i = 0; i < nseq; i++) k = std::min(k, (int)strlen(seq[i]));
  k = std::max(k, 1);
  std::vector<int *> points((size_t)nseq);
  long tsize = 0;
  for (int i = 0; i < nseq; i++) {
    int *code = code_seq(seq[i], type);
    points[(size_t)i] = makepointtable(code, k, &tsize);
    vfree(code);
  }
  int **K = declare_int(nseq, nseq);
  for (int a = 0; a < nseq; a++) {
    int *table = makecompositiontable(points[(size_t)a], tsize);
    for (int b = a; b < nseq; b++) K[a][b] = commonsextet(table, points[(size_t)b], tsize);
    vfree(table);
  }
  int **D = declare_int(nseq, nseq);
  for (int a = 0; a < nseq; a++)
    for (int b = 0; b < nseq; b++) {
      const int self = K[a][a], shared = K[std::min(a, b)][std::max(a, b)];
      // A string without a word shares none.
      D[a][b] = self > 0 ? (int)((double)(self - shared) / self * 3.0 * 10.0 + 0.5) : 30;
    }
  // Each distance runs from 0 to 30 relative to one string's own word count; the smaller of the
  // two directions becomes the similarity. With 8 and 10 words and 6 shared, the distances are 8
  // and 12, and both cells get 100 - 8 = 92.
  for (int a = 0; a < nseq; a++) {
    D[a][a] = 0;
    for (int b = a + 1; b < nseq; b++) D[a][b] = D[b][a] = 100 - std::min(D[a][b], D[b][a]);
  }
  for (int *p : points) vfree(p);
  free_int(K, -1);
  return D;
}

int ktup_comparison_hasch(const char *s1, const char *s2, int k) { return ktup_comparison(s1, s2, k); }

int ktup_comparison_str(const char *s1, const char *s2, int k) {
  const int len1 = (int)strlen(s1), len2 = (int)strlen(s2), m = std::min(len1, len2);
  const std::string a(s1), b(s2);
  int looked = 0, found = 0;
  for (int s = 0; s < len2 - k; s++) {
    looked++;
    const int from = std::max(0, s - m), to = std::min(len1, s + m);
    const std::string window = a.substr((size_t)from, (size_t)std::max(0, to - from));
    found += window.find(b.substr((size_t)s, (size_t)k)) != std::string::npos;
  }
  const double f = (double)found / std::max(looked, 1);
  // A log scale from 0 for nothing found to 1 for everything found, rising fastest at low shares:
  // a share of 0.5 gives ln 6 / ln 11, about 0.747, and so a result of 74.
  const double x = (std::log(0.1 + f) - std::log(0.1)) / (std::log(1.1) - std::log(0.1));
  return x > 100 ? 10000 : (int)(100 * x);
}

// Brings each group down to one string, its only row or a consensus. The strings are copies
// because both branches below change them in place.
int ktup_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  static char **groups = nullptr;
  static int ngroups = 0;
  if (!groups) groups = make_group_aa(&ngroups, "torvanel");
  char *s[2];
  for (int g = 0; g < 2; g++) {
    if (ns[g] == 1) {
      const char *row = A->seq_al[ls[g][0]];
      s[g] = (char *)vcalloc(strlen(row) + 1, 1);
      strcpy(s[g], row);
    } else {
      s[g] = sub_aln2cons_seq_mat(A, ns[g], ls[g], "blosum62mt");
    }
  }
  int score;
  if (strlen(s[0]) > 9 && strlen(s[1]) > 9) {
    for (char *t : s) string_convert(t, ngroups, groups);
    score = ktup_comparison_hasch(s[0], s[1], CL->ktup);
  } else {
    for (char *t : s) ungap(t);
    Alignment *B = align_two_sequences(s[0], s[1], "blosum62mt", -10, -1, "myers_miller_pair_wise");
    score = aln2sim(B, "idmat");
    free_aln(B);
  }
  for (char *t : s) vfree(t);
  A->score_aln = A->score = score;
  return score;
}

// Takes the rows as already aligned and pools all row pairs across the two groups: 2 equal letters
// in 3 columns without a gap give 66. Upper and lower case count as different, and with no column
// to compare the score is 0.
int precomputed_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  (void)CL;
  const char *f1 = A->seq_al[ls[0][0]], *f2 = A->seq_al[ls[1][0]];
  if (strlen(f1) != strlen(f2)) {
    fprintf(stderr, "\nERROR: improper use of the function precomputed pairwise:[FATAL:%s]", "ZORVAK");
    crash("");
  }
  int compared = 0, same = 0;
  const int len = (int)strlen(f1);
  for (int a = 0; a < ns[0]; a++)
    for (int b = 0; b < ns[1]; b++) {
      const char *r1 = A->seq_al[ls[0][a]], *r2 = A->seq_al[ls[1][b]];
      for (int c = 0; c < len && r1[c] && r2[c]; c++) {
        if (is_gap(r1[c]) || is_gap(r2[c])) continue;
        compared++;
        same += r1[c] == r2[c];
      }
    }
  const int score = compared ? 100 * same / compared : 0;
  A->score_aln = A->score = score;
  return score;
}

// Walks the trie one letter per level and records the occurrence at depth k. Callers must go on
// with the returned pointer, since appending a node can move the array. Adding each sequence in a
// single call keeps its pairs side by side, which hasch2sim relies on.
Word_node **seq2hasch(int i, const char *seq, int k, Word_node **list) {
  int count = 0;
  if (!list) {
    list = (Word_node **)vcalloc(2, sizeof(Word_node *));
    list[0] = (Word_node *)vcalloc(1, sizeof(Word_node));
  }
  while (list[count]) count++;
  const int len = (int)strlen(seq);
  for (int s = 0; s + k < len; s++) {
    Word_node *node = list[0];
    for (int t = 0; t < k; t++) {
      if (!node->c) node->c = (Word_node **)vcalloc(256, sizeof(Word_node *));
      Word_node *&next = node->c[(unsigned char)seq[s + t]];
      if (!next) next = (Word_node *)vcalloc(1, sizeof(Word_node));
      node = next;
    }
    if (node->n == 0) {
      list = (Word_node **)vrealloc(list, (size_t)(count + 2) * sizeof(Word_node *));
      list[count++] = node;
      list[count] = nullptr;
    }
    node->occ = (int *)vrealloc(node->occ, (size_t)(node->n + 1) * 2 * sizeof(int));
    node->occ[2 * node->n] = i;
    node->occ[2 * node->n + 1] = s;
    node->n++;
  }
  return list;
}

namespace {
// The nodes in the word list belong to the trie, so freeing from the root reaches them; the list
// itself must not be used to free them again.
void free_word_node(Word_node *node) {
  if (!node) return;
  if (node->c)
    for (int b = 0; b < 256; b++) free_word_node(node->c[b]);
  vfree(node->c);
  vfree(node->occ);
  vfree(node);
}
}  // namespace

void free_word_list(Word_node **list) {
  if (!list) return;
  free_word_node(list[0]);
  vfree(list);
}

Word_node **cleanhasch(Word_node **list) {
  free_word_list(list);
  Word_node **fresh = (Word_node **)vcalloc(2, sizeof(Word_node *));
  fresh[0] = (Word_node *)vcalloc(1, sizeof(Word_node));
  return fresh;
}

// Counts a word's sequences as the runs of equal sequence numbers among its pairs, and returns the
// percentage of words found in exactly n sequences. Entry 0 is the root, not a word, and is
// skipped.
int hasch2sim(Word_node **list, int n) {
  int words = 0, with_n = 0;
  for (int w = 1; list && list[w]; w++) {
    const Word_node *node = list[w];
    int runs = 0;
    for (int o = 0; o < node->n; o++) runs += o == 0 || node->occ[2 * o] != node->occ[2 * o - 2];
    words++;
    with_n += runs == n;
  }
  return words ? 100 * with_n / words : 0;
}

Constraint_list *hasch2constraint_list(Sequence *S, Constraint_list *CL) {
  Word_node **list = nullptr;
  for (int i = 0; i < S->nseq; i++) list = seq2hasch(i, S->seq[i], 2, list);
  std::vector<int> entry((size_t)std::max(CL->entry_len + 1, 8), 0);
  for (int w = 1; list && list[w]; w++) {
    const Word_node *node = list[w];
    for (int a = 0; a < node->n; a++)
      for (int b = a + 1; b < node->n; b++) {
        const int s1 = node->occ[2 * a], p1 = node->occ[2 * a + 1];
        const int s2 = node->occ[2 * b], p2 = node->occ[2 * b + 1];
        if (s1 == s2) continue;
        // Each shared word pairs two residues. Starts count from 0 and residues from 1, so a start
        // of 4 gives residues 5 and 6.
        for (int step = 1; step <= 2; step++) {
          std::fill(entry.begin(), entry.end(), 0);
          entry[SEQ1] = s1;
          entry[R1] = p1 + step;
          entry[SEQ2] = s2;
          entry[R2] = p2 + step;
          entry[WE] = 100;
          entry[CONS] = 1;
          add_entry2list(entry.data(), CL);
        }
      }
  }
  free_word_list(list);
  return CL;
}

// Works in place, giving one lower-case letter per group. Letters in no group, such as c, and gaps
// keep their character and case; a null string comes back as null.
char *dayhoff_translate(char *s) {
  for (char *p = s; p && *p; p++) {
    const char c = (char)tolower((unsigned char)*p);
    if (strchr("agpst", c)) *p = 'a';
    else if (strchr("denq", c)) *p = 'd';
    else if (strchr("fwy", c)) *p = 'f';
    else if (strchr("hkr", c)) *p = 'h';
    else if (strchr("ilmv", c)) *p = 'i';
  }
  return s;
}
