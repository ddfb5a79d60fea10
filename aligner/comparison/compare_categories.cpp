// Residue categories, annotation layers and category-restricted similarity.
#include "comparison/compare_categories.h"

#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/residue_groups.h"
#include "formats/aln_readers.h"
#include "formats/seq_input.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"

namespace {

// Copies size() + 1 bytes so the terminator comes along. The copy is vcalloc memory, which
// free_category_list later releases with vfree.
char *new_text(const std::string &s) {
  char *t = static_cast<char *>(vcalloc(s.size() + 1, 1));
  memcpy(t, s.c_str(), s.size() + 1);
  return t;
}

// Characters of one layer at residue r (from 1) of sequence s; 0 outside.
int layer_char(Structure *S, int s, int r, int layer) {
  // Residues count from 1, so r equal to len[s] is still inside the sequence. The 0 returned for
  // anything outside becomes '?' in annotation.
  if (!S || s < 0 || s >= S->nseq || r < 1 || r > S->len[s]) return 0;
  return S->struc[s][r][layer];
}

// Builds one character per layer, in layer order, so that position l lines up with the l-th
// dot-separated set of a pattern. The '?' placeholder keeps the length equal to n_fields: 'h' in
// the first layer and no value in the second give "h?".
std::string annotation(Structure *S, int s, int r) {
  std::string a;
  for (int l = 0; l < S->n_fields; l++) {
    int c = layer_char(S, s, r, l);
    a.push_back(c ? (char)c : '?');
  }
  return a;
}

}  // namespace

// Splits the text at ';', then each part at its first '=', then the left side at brackets and '+'.
// "[h][#]=[same]" gives the name "[same]" and the tokens h, h. Null or empty text gives 0
// categories and still a table to free.
int parse_category_list(const char *text, Compare_category **categories) {
  std::vector<Compare_category> list;
  std::string all = text ? text : "";
  size_t start = 0;
  // start may equal the size, which yields one last empty part that is skipped. Then start = end +
  // 1 passes the size and ends the loop.
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    std::string part = all.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    Compare_category c{};
    size_t eq = part.find('=');
    std::string pairs = eq == std::string::npos ? part : part.substr(0, eq);
    c.name = new_text(eq == std::string::npos ? "" : part.substr(eq + 1));
    std::vector<std::string> tokens;
    std::string cur;
    // The added "[" flushes a last token that no bracket closes. Neighbouring separators such as
    // "][" or "]+[" add nothing, because cur is empty between them.
    for (char ch : pairs + "[") {
      if (ch == '[' || ch == ']' || ch == '+') {
        // "#" takes the value of the token before it; as the first token of a part it has nothing
        // to repeat and stays a literal "#".
        if (!cur.empty()) tokens.push_back(cur == "#" && !tokens.empty() ? tokens.back() : cur);
        cur.clear();
      } else {
        cur.push_back(ch);
      }
    }
    c.n_tokens = (int)tokens.size();
    c.tokens = static_cast<char **>(vcalloc(tokens.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < tokens.size(); i++) c.tokens[i] = new_text(tokens[i]);
    list.push_back(c);
  }
  *categories = static_cast<Compare_category *>(vcalloc(list.size() + 1, sizeof(Compare_category)));
  // This copies the pointers only, so the names and token arrays now belong to the table. The
  // vector's end does not release them.
  for (size_t i = 0; i < list.size(); i++) (*categories)[i] = list[i];
  return (int)list.size();
}

void free_category_list(Compare_category *categories, int n) {
  if (!categories) return;
  for (int i = 0; i < n; i++) {
    vfree(categories[i].name);
    for (int t = 0; t < categories[i].n_tokens; t++) vfree(categories[i].tokens[t]);
    vfree(categories[i].tokens);
  }
  vfree(categories);
}

// Callers must go on with the returned pointer, since growing the record reassigns it. A row whose
// name is not found keeps an empty string, and the new layer is not written for it.
Structure *read_structure(const char *file, const char *format, Alignment *al1, Alignment * /*al2*/,
                          Structure *layers, int n_rules, char **rules) {
  // one string per row of al1, taken by name from the layer file
  std::vector<std::string> strings(al1->nseq);
  if (format && !strcmp(format, "aln")) {
    if (Alignment *L = main_read_aln(file, nullptr)) {
      for (int i = 0; i < al1->nseq; i++) {
        int k = name_is_in_list(al1->name[i], L->name, L->nseq, 100);
        if (k < 0) continue;
        // Gaps are dropped so that character r - 1 of the string belongs to residue r, whatever
        // the column.
        for (const char *p = L->seq_al[k]; *p; p++)
          if (!is_gap(*p)) strings[i].push_back(*p);
      }
      free_sequence(free_aln(L), -1);
    }
  } else if (Sequence *L = main_read_seq(file)) {
    for (int i = 0; i < al1->nseq; i++) {
      int k = name_is_in_list(al1->name[i], L->name, L->nseq, 100);
      if (k >= 0) strings[i] = L->seq[k];
    }
    free_sequence(L, -1);
  }
  if (!layers) {
    std::vector<char *> lens(al1->nseq);
    // The first layer's strings are what the record is declared from. Later layers are written
    // only up to the len already held, so a longer string is cut and a shorter one leaves the
    // remaining residues unwritten.
    for (int i = 0; i < al1->nseq; i++) lens[i] = &strings[i][0];
    layers = declare_structure(al1->nseq, lens.data());
  } else {
    layers = extend_structure(layers);
  }
  const int layer = layers->n_fields - 1;
  for (int i = 0; i < al1->nseq && i < layers->nseq; i++)
    for (int r = 1; r <= layers->len[i] && r <= (int)strings[i].size(); r++)
      layers->struc[i][r][layer] = (unsigned char)convert(strings[i][r - 1], n_rules, rules);
  return layers;
}

// Cuts the pattern at '.' into one set of accepted characters per layer: "he.b" accepts h or e in
// the first layer and b in the second. A pattern that is just "*" accepts any number of layers.
int struc_matches_pattern(const char *annotation, const char *pattern) {
  if (!strcmp(pattern, "*")) return 1;
  std::vector<std::string> sets;
  std::string cur;
  // The loop has no condition because the terminator must first push the last set, and only then
  // break.
  for (const char *p = pattern;; p++) {
    if (*p == '.' || !*p) {
      sets.push_back(cur);
      cur.clear();
      if (!*p) break;
    } else {
      cur.push_back(*p);
    }
  }
  const size_t n_layers = strlen(annotation);
  // Fewer sets than layers ends the process, as with "h" against "hb". Sets beyond the last layer
  // are not looked at.
  if (sets.size() < n_layers) printf_exit(1, stderr, "\nA Structure is Missing[FATAL]");
  for (size_t l = 0; l < n_layers; l++)
    if (sets[l] != "*" && sets[l].find(annotation[l]) == std::string::npos) return 0;
  return 1;
}

// Tokens are tried two at a time, each pair in both orders, so h,e accepts h-e and e-h alike. One
// matching pair is enough. Without layers every residue pair belongs.
int is_in_struct_category(int seq1, int seq2, int res1, int res2, Structure *layers, char **category, int n_tokens) {
  if (!layers) return 1;
  if (n_tokens < 2) return 0;
  const std::string a = annotation(layers, seq1, res1), b = annotation(layers, seq2, res2);
  for (int t = 0; t + 1 < n_tokens; t += 2) {
    if (struc_matches_pattern(a.c_str(), category[t]) && struc_matches_pattern(b.c_str(), category[t + 1])) return 1;
    if (struc_matches_pattern(a.c_str(), category[t + 1]) && struc_matches_pattern(b.c_str(), category[t])) return 1;
  }
  return 0;
}

namespace {
// The similarity of rows i and j: of their residue pairs in the category,
// the percentage whose two residues fall in one group.
float pair_sim(Alignment *A, int i, int j, Structure *layers, char **category, int n_tokens, const char *group) {
  int ri = 0, rj = 0, counted = 0, similar = 0;
  for (int c = 0; c < A->len_aln; c++) {
    const char a = A->seq_al[i][c], b = A->seq_al[j][c];
    const bool ga = is_gap(a), gb = is_gap(b);
    // The counters advance before any column is skipped, so they stay the 1-based residue numbers
    // the layers use. In "A-DF" the D is residue 2 although it stands in the third column.
    ri += !ga;
    rj += !gb;
    if (ga || gb || !is_in_struct_category(i, j, ri, rj, layers, category, n_tokens)) continue;
    counted++;
    similar += is_in_same_group_aa(a, b, 0, nullptr, group) != 0;
  }
  return counted ? (float)100 * similar / counted : 0;
}
}  // namespace

// Each pair is computed once and stored on both sides of the diagonal, which is itself not
// assigned. An empty grouping is passed on as null.
float **get_aln_compare_sim(Alignment *A, Structure *layers, char **category, int n_tokens, const char *grouping) {
  const int n = A->nseq;
  float **sim = declare_float(n > 0 ? n : 1, n > 0 ? n : 1);
  const char *group = grouping && grouping[0] ? grouping : nullptr;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) sim[i][j] = sim[j][i] = pair_sim(A, i, j, layers, category, n_tokens, group);
  return sim;
}

float *aln_compare_sim_means(Alignment *A, Structure *layers, char **category, int n_tokens, const char *grouping) {
  const int n = A->nseq;
  const char *group = grouping && grouping[0] ? grouping : nullptr;
  // every row's sum receives its pairs in the order of the other row, as
  // analyse_sim sums a row of the table
  std::vector<double> row((size_t)n, 0);
  // Row k receives partners 0 to k - 1 during their turns as i, then k + 1 onwards in its own
  // turn. That is the order in which analyse_sim adds them, so the rounding agrees as well.
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      // Kept as float, like a table entry, so that the sums start from the same rounded values.
      const float v = pair_sim(A, i, j, layers, category, n_tokens, group);
      row[(size_t)i] += v;
      row[(size_t)j] += v;
    }
  float *mean = static_cast<float *>(vcalloc(n + 1, sizeof(float)));
  double total = 0;
  for (int i = 0; i < n; i++) {
    total += row[(size_t)i];
    mean[i] = n > 1 ? (float)(row[(size_t)i] / (n - 1)) : 0;
  }
  // total holds every pair twice, once per row, hence n * (n - 1). The product is taken in double,
  // so it cannot overflow int.
  mean[n] = n > 1 ? (float)(total / ((double)n * (n - 1))) : 0;
  return mean;
}

// Averages each row without its diagonal and puts the overall mean in mean[n]. Pair values 75,
// 66.67 and 100 for three rows total 483.33, and divided by 6 give 80.56. A single sequence gets
// 0.
float *analyse_sim(Alignment *A, float **table) {
  const int n = A->nseq;
  float *mean = static_cast<float *>(vcalloc(n + 1, sizeof(float)));
  double total = 0;
  for (int i = 0; i < n; i++) {
    double row = 0;
    for (int j = 0; j < n; j++)
      if (j != i) row += table[i][j];
    total += row;
    mean[i] = n > 1 ? (float)(row / (n - 1)) : 0;
  }
  mean[n] = n > 1 ? (float)(total / ((double)n * (n - 1))) : 0;
  return mean;
}
