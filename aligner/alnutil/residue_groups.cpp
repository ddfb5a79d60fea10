/*
 * Builds lists of residue groups from a grouping name, a substitution matrix or a string, and
 * compares or counts residues by those groups. resolve turns a name into groups, and to_list
 * copies them into memory the caller owns. The same-group test and the group counts each hold a
 * separate file-level grouping, built on first use. Later names leave a filled grouping as it is,
 * unless "clean" has first dropped the one of the same-group test. Column weights are computed
 * through the count grouping, so they share its first name.
 */
#include "alnutil/residue_groups.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "alphabet/matrices.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"

namespace {

const int kMaxGroups = 100;

struct Named_grouping {
  const char *name;
  std::vector<const char *> groups;
};

const std::vector<Named_grouping> &fixed_groupings() {
  static const std::vector<Named_grouping> table = {
      {"simple", {"avilmAVILM", "dekrDEKR", "stcnqhSTCNQH", "wfyWFY", "gG", "pP"}},
      {"mafft", {"agjopstAGJOPST", "ilmvILMV", "bdenqzBDENQZ", "hkrHKR", "fwyFWY", "cC"}},
      {"clustalw",
       {"astaASTA", "bneqkBNEQK", "cnhqkCNHQK", "dndeqDNDEQ", "eqhrkEQHRK", "fmilvFMILV", "gmilfGMILF", "hhyHHY",
        "ifywIFYW", "jcJC", "kpKP"}},
      {"polarity", {"eqrsdnkhtEQRSDNKHT", "pP", "gG", "cC", "fywFYW", "iavlmIAVLM"}},
      {"torvanel", {"rkRK", "deDE", "qhQH", "vilmVILM", "fyFY", "sS", "wW", "aA", "cC", "gG", "nN", "pP", "tT"}},
      {"clustalw_col",
       {"staSTA", "neqkNEQK", "nhqkNHQK", "ndeqNDEQ", "qhrkQHRK", "milvMILV", "milfMILF", "hyHY", "fywFYW", "gG",
        "pP", "cC"}},
      {"clustalw_dot",
       {"csaCSA", "atvATV", "sagSAG", "stnkSTNK", "stpaSTPA", "sgndSGND", "sndeqkSNDEQK", "ndeqhkNDEQHK",
        "neqhrkNEQHRK", "fvlimFVLIM", "hfyHFY"}},
      {"make_all", {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"}},
  };
  return table;
}

// Slots after the last group get no string, so readers must stop at the group count. The copy
// leaves out the terminator and relies on the extra zeroed byte.
char **to_list(const std::vector<std::string> &groups, int rows) {
  char **list = static_cast<char **>(vcalloc((size_t)(rows > 0 ? rows : 1), sizeof(char *)));
  for (size_t i = 0; i < groups.size() && (int)i < rows; i++) {
    list[i] = static_cast<char *>(vcalloc(groups[i].size() + 1, 1));
    memcpy(list[i], groups[i].c_str(), groups[i].size());
  }
  return list;
}

std::vector<std::string> single_letters() {
  std::vector<std::string> g;
  for (char c = 'a'; c <= 'z'; c++) g.push_back(std::string(1, c) + (char)toupper(c));
  return g;
}

// Makes one group per letter whose self score is positive: that letter with every letter scoring
// above 0 against it, in both cases. If row A is positive only for A and S, the group is "AaSs".
// Groups may overlap, because only identical ones are merged.
std::vector<std::string> matrix_groups(const char *matrix) {
  std::vector<std::string> g;
  int **M = read_matrice(matrix);
  if (!M) return g;
  for (int i = 0; i < 26; i++) {
    if (M[i][i] <= 0) continue;
    std::string group;
    for (int j = 0; j < 26; j++)
      if (M[i][j] > 0 && M[j][j] > 0) {
        group += (char)('A' + j);
        group += (char)('a' + j);
      }
    // Letters are appended in index order, so equal sets always give equal strings and a plain
    // comparison finds the duplicates.
    bool known = false;
    for (const std::string &h : g) known = known || h == group;
    if (!known && (int)g.size() < kMaxGroups) g.push_back(group);
  }
  free_int(M, -1);
  return g;
}

// One leading underscore is ignored, and an empty name means the groups of the matrix "idmat".
// Text after "mat_" is read as a matrix name, so "_mat_blosum62mt" loads "blosum62mt". An unknown
// name gives no groups.
std::vector<std::string> resolve(const char *name) {
  std::string n = name ? name : "";
  if (!n.empty() && n[0] == '_') n.erase(0, 1);
  if (n.empty()) return matrix_groups("idmat");
  size_t m = n.find("mat_");
  if (m != std::string::npos) return matrix_groups(n.substr(m + 4).c_str());
  // The fixed tables must be searched before the "sim" test below, since "simple" contains "sim"
  // and would otherwise become single letters.
  for (const Named_grouping &g : fixed_groupings())
    if (n == g.name) return std::vector<std::string>(g.groups.begin(), g.groups.end());
  if (n == "idmat") return single_letters();
  if (n.find("sim") != std::string::npos) return single_letters();
  return {};
}

bool group_holds(const char *group, char c) { return group && c && strchr(group, c); }

// Cache of is_in_same_group_aa, and which character pairs share one of its
// groups (filled when the cache is built).
char **same_cache = nullptr;
// Zero means the grouping has to be built; a name that resolves to no groups leaves it at zero, so
// the next call tries again.
int same_count = 0;
unsigned char same_pairs[256][256];
bool same_pairs_clear = true;

// The pair table is wiped only if an earlier grouping marked it. After "clean" the old marks
// remain until the next build passes through here.
void index_same_cache() {
  if (!same_pairs_clear) memset(same_pairs, 0, sizeof same_pairs);
  same_pairs_clear = same_count == 0;
  for (int i = 0; i < same_count; i++)
    for (const char *x = same_cache[i]; *x; x++)
      for (const char *y = same_cache[i]; *y; y++) same_pairs[(unsigned char)*x][(unsigned char)*y] = 1;
}

// Cache and counters of find_group_aa_distribution.
char **dist_cache = nullptr;
int dist_count = 0;
bool dist_built = false;
std::vector<int> &dist_counters() {
  static auto *v = new std::vector<int>();
  return *v;
}

}  // namespace

// The array has kMaxGroups slots whatever the number of groups, so count is the only bound to loop
// by.
char **make_group_aa(int *count, const char *name) {
  std::vector<std::string> g = resolve(name);
  if (count) *count = (int)g.size();
  return to_list(g, kMaxGroups);
}

// Starts with 26 one-letter groups and merges the best scoring pair until n_groups, clamped to
// 1..26, remain. The groups hold lower-case letters only. A matrix that cannot be read counts as
// all zeros.
char **make_group_aa_upgma(const char *matrix_name, int n_groups) {
  if (n_groups < 1) n_groups = 1;
  if (n_groups > 26) n_groups = 26;
  int **R = read_matrice(matrix_name);
  int M[26][26] = {};
  for (int i = 0; R && i < 26; i++)
    for (int j = 0; j < 26; j++) M[i][j] = R[i][j];
  if (R) free_int(R, -1);
  std::vector<std::string> groups;
  bool active[26];
  for (int i = 0; i < 26; i++) {
    groups.push_back(std::string(1, (char)('a' + i)));
    active[i] = true;
  }
  int left = 26;
  while (left > n_groups) {
    int ba = -1, bb = -1;
    for (int a = 0; a < 25; a++) {
      if (!active[a]) continue;
      for (int b = a + 1; b < 26; b++) {
        if (!active[b]) continue;
        // The strict comparison keeps the first pair found on a tie, so the result depends on
        // letter order.
        if (ba < 0 || M[a][b] > M[ba][bb]) {
          ba = a;
          bb = b;
        }
      }
    }
    for (int k = 0; k < 26; k++) {
      // The merged group takes the mean of both rows whatever their sizes, in integers: scores 4
      // and 1 give 2. Row and column are both written to keep M symmetric for the next search.
      int e = (M[ba][k] + M[bb][k]) / 2;
      M[k][ba] = e;
      M[ba][k] = e;
    }
    active[bb] = false;
    groups[(size_t)ba] += groups[(size_t)bb];
    left--;
  }
  std::vector<std::string> kept;
  for (int i = 0; i < 26; i++)
    if (active[i]) kept.push_back(groups[(size_t)i]);
  return to_list(kept, n_groups);
}

// Both letters are upper-cased first, so a list passed in groups must hold upper-case letters.
// Without a name the test is plain equality, and a name containing "cov" puts any two characters
// together.
int is_in_same_group_aa(char a, char b, int n_groups, char **groups, const char *name) {
  a = (char)toupper((unsigned char)a);
  b = (char)toupper((unsigned char)b);
  if (!name) return a == b;
  if (strcmp(name, "clean") == 0) {
    free_char(same_cache, -1);
    same_cache = nullptr;
    same_count = 0;
    return 0;
  }
  if (strstr(name, "cov")) return 1;
  // This runs even when the caller passes its own groups, so such a call can also fix the cached
  // grouping.
  if (same_count == 0) {
    free_char(same_cache, -1);
    same_cache = make_group_aa(&same_count, name);
    index_same_cache();
  }
  if (!groups) return same_pairs[(unsigned char)a][(unsigned char)b];
  for (int i = 0; i < n_groups; i++)
    if (group_holds(groups[i], a) && group_holds(groups[i], b)) return 1;
  return 0;
}

// Returns the size of the largest group count among the first n residues. A residue counts once in
// every group that holds it, so the counts can add up to more than n. Case matters here, and
// counts, if given, needs one place per group, including when the cached groups are used.
int find_group_aa_distribution(const char *residues, int n, int n_groups, char **groups, int *counts,
                               const char *name) {
  if (!dist_built) {
    dist_cache = make_group_aa(&dist_count, name);
    dist_built = true;
  }
  if (!groups) {
    groups = dist_cache;
    n_groups = dist_count;
  }
  std::vector<int> &buffer = dist_counters();
  if ((int)buffer.size() < n_groups) buffer.resize((size_t)n_groups);
  int *c = counts ? counts : buffer.data();
  for (int g = 0; g < n_groups; g++) c[g] = 0;
  for (int i = 0; residues && i < n; i++)
    for (int g = 0; g < n_groups; g++)
      if (group_holds(groups[g], residues[i])) c[g]++;
  int best = 0;
  for (int g = 0; g < n_groups; g++)
    if (c[g] > best) best = c[g];
  return best;
}

// Each weight is the share of rows in the column's largest group, as a truncated percentage: 2
// rows of 3 give 66. Gaps are in no built-in group but stay in the divisor, so they lower the
// weight.
int *get_aln_col_weight(Alignment *aln, const char *name) {
  if (!aln) return nullptr;
  int *w = static_cast<int *>(vcalloc((size_t)(aln->len_aln > 0 ? aln->len_aln : 1), sizeof(int)));
  if (aln->nseq == 0) return w;
  std::string col((size_t)aln->nseq, ' ');
  for (int c = 0; c < aln->len_aln; c++) {
    for (int i = 0; i < aln->nseq; i++) col[(size_t)i] = aln->seq_al[i][c];
    w[c] = find_group_aa_distribution(col.data(), aln->nseq, 0, nullptr, nullptr, name) * 100 / aln->nseq;
  }
  return w;
}

// Lists the distinct letters in order of appearance, then "*", and unless n is 1 the combinations
// of 2 to n letters and another "*". For "abca" and n 2 the list is a, b, c, *, ab, ac, bc, *,
// with a count of 8.
char **string2alphabet(const char *s, int n, int *count) {
  std::vector<std::string> out;
  std::string letters;
  for (const char *p = s; p && *p; p++)
    if (letters.find(*p) == std::string::npos) letters += *p;
  for (char c : letters) out.push_back(std::string(1, c));
  out.push_back("*");
  if (n != 1) {
    int k = (int)letters.size();
    for (int j = 2; j <= n && j <= k; j++) {
      std::vector<int> pos((size_t)j);
      for (int t = 0; t < j; t++) pos[(size_t)t] = t;
      while (true) {
        std::string word;
        for (int t : pos) word += letters[(size_t)t];
        out.push_back(word);
        // Finds the rightmost position that can still move. With 3 letters in pairs, positions 0,2
        // cannot move the 2, so the 0 becomes 1 and the next pair is 1,2.
        int t = j - 1;
        while (t >= 0 && pos[(size_t)t] == k - j + t) t--;
        if (t < 0) break;
        pos[(size_t)t]++;
        for (int u = t + 1; u < j; u++) pos[(size_t)u] = pos[(size_t)u - 1] + 1;
      }
    }
    out.push_back("*");
  }
  if (count) *count = (int)out.size();
  return to_list(out, (int)out.size());
}

// Characters are folded to lower case before counting and come out in byte order. exclude is
// compared with the folded character, so an upper-case letter in it removes nothing.
char *array2alphabet(char **strings, int n, const char *exclude) {
  int seen[256] = {};
  for (int i = 0; strings && i < n; i++)
    for (const char *p = strings[i]; p && *p; p++) seen[(unsigned char)tolower((unsigned char)*p)]++;
  char *alphabet = static_cast<char *>(vcalloc(257, 1));
  int k = 0;
  for (int c = 1; c < 256; c++)
    if (seen[c] && !(exclude && strchr(exclude, c))) alphabet[k++] = (char)c;
  return alphabet;
}

char *aln2alphabet(Alignment *A) { return A ? array2alphabet(A->seq_al, A->nseq, "") : nullptr; }

char *seq2alphabet(Sequence *S) { return S ? array2alphabet(S->seq, S->nseq, "") : nullptr; }
