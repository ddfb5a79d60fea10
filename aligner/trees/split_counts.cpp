// Split counting over tree lists.
#include "trees/split_counts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "formats/format_lists.h"
#include "formats/seq_input.h"
#include "trees/newick_trees.h"
#include "trees/tree_edit.h"
#include "trees/tree_lists.h"
#include "trees/upgma_tree.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/param_strings.h"
#include "system/tmp_files.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// Writes a split as text, one character per sequence: position i is '1' when flags[i] is set. As
// text, splits can be sorted, compared and counted directly.
std::string code_of(const int *flags, int n) {
  std::string s((size_t)n, '0');
  for (int i = 0; i < n; i++)
    if (flags[i]) s[(size_t)i] = '1';
  return s;
}

int ones(const std::string &code) { return (int)std::count(code.begin(), code.end(), '1'); }

// Gives the same answer for a code and its complement: "11100" has 3 ones out of 5, so the result
// is min(3, 2) = 2, and "00011" gives 2 as well.
int smaller_side(const std::string &code) {
  const int k = ones(code);
  return std::min(k, (int)code.size() - k);
}

// The list read, every tree pruned to S and recoded on it (trees the caller frees).
tnode **pruned_trees(Sequence *list, Sequence *S) {
  tnode **trees = read_tree_list(list);
  for (int i = 0; trees[i]; i++) {
    // Pruning can replace the top node, so the returned pointer is stored back. Recoding comes
    // after it and ties position i of lseq2 to sequence i of S in all the trees, which makes codes
    // from different trees comparable.
    trees[i] = prune_own_tree(trees[i], S);
    recode_tree(trees[i], S);
  }
  return trees;
}

Sequence *first_tree_leaves(Sequence *list) {
  tnode **trees = read_tree_list(list);
  // An empty list still yields a set, because the callers read its nseq without a null test.
  Sequence *S = trees[0] ? tree2seq(trees[0], nullptr) : declare_sequence(1, 1, 0);
  free_treelist(trees);
  return S;
}

// Walks right subtree, left subtree, then the node, and adds a line for a node with both children
// and a parent; leaves and the top give none. For ((A,B),(C,D)) over A, B, C, D the lines are
// "0011 2" and then "1100 2", each followed by the text if there is one.
void split_lines(tnode *t, int n, const char *text, std::vector<std::string> &out) {
  if (!t) return;
  split_lines(t->right, n, text, out);
  split_lines(t->left, n, text, out);
  if (!t->left || !t->right || !t->parent) return;
  const std::string code = code_of(t->lseq2, n);
  out.push_back(code + " " + std::to_string(smaller_side(code)) + (text ? std::string(" ") + text : "") + "\n");
}

// Lists the names on one side of a split, chosen by flag. With names a, b, c, d and code "0110",
// flag '1' gives "b####c" and flag '0' gives "a####d".
std::string join_names(Sequence *S, const std::string &code, char flag) {
  std::string s;
  for (int i = 0; i < S->nseq; i++)
    if (code[(size_t)i] == flag) s += (s.empty() ? "" : "####") + std::string(S->name[i]);
  return s;
}

// Visits the same nodes in the same order as split_lines, but keeps the bare codes.
void all_splits(tnode *t, int n, std::vector<std::string> &out) {
  if (!t) return;
  all_splits(t->right, n, out);
  all_splits(t->left, n, out);
  if (t->left && t->right && t->parent) out.push_back(code_of(t->lseq2, n));
}

// Records for a leaf the code of its parent, which is the smallest group the leaf belongs to in
// that tree. A leaf without a parent has no such group and is skipped.
void leaf_codes(tnode *t, int n, const char *tree, std::vector<std::vector<std::string>> &out) {
  if (!t) return;
  leaf_codes(t->right, n, tree, out);
  leaf_codes(t->left, n, tree, out);
  if (t->leaf && t->parent) out.push_back({t->name, code_of(t->parent->lseq2, n), tree});
}

// The split rows of a tree (tree2split_list: the smaller side as 1 flags).
std::vector<std::string> split_codes(tnode *t, int n) {
  // The table must hold all the rows tree2split_list writes, and its size is checked before
  // allocation. For n = 4 that is 15 rows of 6 integers, of which the first 4 columns go into the
  // code.
  const int rows = 3 * (n + 1);
  check_tree_memory("the split table of a tree", n, int_table_bytes(rows, n + 2));
  int **table = declare_int(rows, n + 2);
  int count = 0;
  tree2split_list(t, n, table, &count);
  std::vector<std::string> codes;
  for (int k = 0; k < count; k++) codes.push_back(code_of(table[k], n));
  free_int(table, -1);
  return codes;
}

std::string complement_of(std::string c) {
  for (char &x : c) x = x == '1' ? '0' : '1';
  return c;
}

// The order set of count_splits and the text naming its source.
Sequence *split_order(const char *order, tnode *ref, Sequence *list, std::string *source) {
  // The set returned fixes which position of a code stands for which sequence, and the caller owns
  // it. "NO" takes the leaves of ref, or of the first tree of the list when ref is null; another
  // value names a Newick tree or a sequence file.
  if (!strcmp(order, "NO")) {
    *source = "First Tree";
    if (ref) return tree2seq(ref, nullptr);
    return first_tree_leaves(list);
  }
  *source = order;
  if (is_newick(order)) {
    tnode *T = main_read_tree(order);
    Sequence *S = tree2seq(T, nullptr);
    free_tree(T);
    return S;
  }
  return main_read_seq(order);
}

}  // namespace

// Reads lseq2 as it stands, so the tree must already be recoded on S.
void display_splits(tnode *t, Sequence *S, FILE *fp, const char *text) {
  std::vector<std::string> lines;
  split_lines(t, S->nseq, text, lines);
  for (const std::string &l : lines) fputs(l.c_str(), fp);
}

void treelist2splits(Sequence *list, Sequence *S) {
  // Holds a set only when this function made it, so the release at the end does not touch a set
  // passed by the caller.
  Sequence *own = S ? nullptr : first_tree_leaves(list);
  if (!S) S = own;
  const int n = S->nseq;
  tnode **trees = pruned_trees(list, S);
  std::vector<std::string> lines;
  for (int i = 0; trees[i]; i++) split_lines(trees[i], n, list->name[i], lines);
  // Must precede the opening, since mode "w" empties an existing file.
  refuse_output_over_run_input("+treelist2splits", "split_file");
  FILE *copy = vfopen("split_file", "w");
  for (const std::string &l : lines) fputs(l.c_str(), copy);
  vfclose(copy);
  std::vector<std::vector<std::string>> rows;  // code, tree name
  for (const std::string &l : lines) {
    if (l.find('1') == std::string::npos) continue;
    std::istringstream w(l);
    std::string code, side, name;
    w >> code >> side >> name;
    // The whole line is the first sort key. It begins with the code, and all codes have length n,
    // so sorting brings equal codes together.
    rows.push_back({l, code, name});
  }
  std::sort(rows.begin(), rows.end());
  for (int i = 0; i < n; i++) fprintf(stdout, "SEQ_INDEX %d %s\n", i + 1, S->name[i]);
  fprintf(stdout,
          "#Legend: <1: minimum split size>\t<2: number of occurences>\t<3: coded split>\t<4: File list "
          "<file1>####<file2>>\t<5: Group 1 <leaf1>####<leaf2>>\t<6: Group 2 <leaf1>####<leaf2>>\n");
  // Rows a up to but not including b share one code. Their number is the occurrence count and
  // their tree names are joined: a code "1100" found once in each of 3 trees prints 2 as its
  // smaller side and 3 as its count. A complement forms its own group.
  for (size_t a = 0; a < rows.size();) {
    size_t b = a;
    std::string files;
    while (b < rows.size() && rows[b][1] == rows[a][1]) {
      files += (b == a ? "" : "####") + rows[b][2];
      b++;
    }
    const std::string &code = rows[a][1];
    fprintf(stdout, "%d\t%d\t%s\t%s\t", smaller_side(code), (int)(b - a), code.c_str(), files.c_str());
    fprintf(stdout, "%s,GROUP2::,%s\n", join_names(S, code, '1').c_str(), join_names(S, code, '0').c_str());
    a = b;
  }
  free_treelist(trees);
  free_sequence(own, -1);
  myexit(0);
}

// Counts how often a group of leaves occurs in the trees with and without another group. The
// groups come from group_file, or else single sequences are set against the splits found. Prints
// its result and ends the run.
void count_tree_groups(Sequence *list, const char *group_file) {
  Sequence *S = first_tree_leaves(list);
  const int n = S->nseq;
  tnode **trees = pruned_trees(list, S);
  std::vector<std::string> table;
  for (int i = 0; trees[i]; i++) {
    std::vector<std::string> own;
    all_splits(trees[i], n, own);
    table.insert(table.end(), own.begin(), own.end());
    // Both orientations go into the table, because a group looked up later may be on either side
    // of a split.
    for (std::string c : own) {
      for (char &x : c) x = x == '1' ? '0' : '1';
      table.push_back(c);
    }
  }
  std::vector<std::string> first, second;
  if (group_file) {
    char ***lines = file2list(group_file, " \t,;\n");
    for (int l = 0; lines && lines[l]; l++) {
      // The first word of a line is its word count, itself included, so names run from index 2 to
      // nw - 1. The test for fewer than 2 words protects the read of the group word that follows.
      const int nw = atoi(lines[l][0]);
      if (nw < 2 || !strstr(lines[l][1], "group")) continue;
      std::string g((size_t)n, '0');
      for (int w = 2; w < nw; w++) {
        const int i = name_is_in_list(lines[l][w], S->name, n, 100);
        // Names that are not in the set are ignored.
        if (i >= 0) g[(size_t)i] = '1';
      }
      (strcmp(lines[l][1], "group2") == 0 ? first : second).push_back(g);
    }
    for (int l = 0; lines && lines[l]; l++) free_char(lines[l], -1);
    vfree(lines);
  } else {
    for (int i = 0; i < n; i++) {
      std::string g((size_t)n, '0');
      g[(size_t)i] = '1';
      first.push_back(g);
    }
    // A copy is reduced to distinct codes for the pairing; the table keeps its repeats, since the
    // counts below are taken from them.
    std::vector<std::string> distinct = table;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const std::string &d : distinct) {
      fprintf(stdout, "*");
      second.push_back(d);
    }
  }
  for (const std::string &G : first)
    for (const std::string &H : second) {
      // The two codes are H with the members of G added and H with them removed. For G = "0001"
      // and H = "1100" they are "1101" and "1100". If the table holds them 3 and 5 times, the line
      // starts with 3 and ends with Delta 2.
      std::string with = H, without = H;
      for (int i = 0; i < n; i++)
        if (G[(size_t)i] == '1') {
          with[(size_t)i] = '1';
          without[(size_t)i] = '0';
        }
      const int d = (int)std::count(table.begin(), table.end(), with);
      const int e = (int)std::count(table.begin(), table.end(), without);
      fprintf(stdout, "\n%d (", std::min(d, e));
      for (int i = 0; i < n; i++)
        if (H[(size_t)i] == '1') fprintf(stdout, "%s ", S->name[i]);
      fprintf(stdout, ") +/- (");
      for (int i = 0; i < n; i++)
        if (G[(size_t)i] == '1') fprintf(stdout, "%s ", S->name[i]);
      fprintf(stdout, ") + %d - %d Delta %d", d, e, abs(d - e));
    }
  free_treelist(trees);
  free_sequence(S, -1);
  myexit(0);
}

// For one sequence, or for all when leaf is null, prints the groups its parent node forms across
// the trees and the share of trees showing each. Ends the run.
void treelist2leafgroup(Sequence *list, Sequence *S, const char *leaf) {
  Sequence *own = S ? nullptr : first_tree_leaves(list);
  if (!S) S = own;
  const int n = S->nseq;
  tnode **trees = pruned_trees(list, S);
  const int ntree = treelist2n(trees);
  std::vector<std::vector<std::string>> lines;  // leaf name, code, tree name
  for (int i = 0; trees[i]; i++) leaf_codes(trees[i], n, list->name[i], lines);
  for (int s = 0; s < n; s++) {
    if (leaf && strcmp(leaf, S->name[s]) != 0) continue;
    std::vector<std::vector<std::string>> mine;
    for (const auto &l : lines)
      if (l[0] == S->name[s]) mine.push_back(l);
    // The rows of one sequence share their first field, so this orders them by code and then by
    // tree name, which puts equal groups side by side.
    std::sort(mine.begin(), mine.end());
    for (size_t a = 0; a < mine.size();) {
      size_t b = a;
      std::string trees_of;
      while (b < mine.size() && mine[b][1] == mine[a][1]) trees_of += " " + mine[b++][2];
      const std::string &code = mine[a][1];
      // The share is in percent of the trees: a group seen in 3 of 4 trees prints 75.00. The
      // divisor falls back to 1 so that it cannot be zero.
      fprintf(stdout, "%s %6.2f %s", mine[a][0].c_str(), (float)(b - a) * 100 / (float)(ntree ? ntree : 1),
              code.c_str());
      for (int i = 0; i < n; i++)
        if (code[(size_t)i] == '1' && i != s) fprintf(stdout, " %s ", S->name[i]);
      fprintf(stdout, b < mine.size() ? "\n\nLIST: %s\n" : "\n\nLIST %s\n\n", trees_of.c_str());
      a = b;
    }
  }
  free_treelist(trees);
  free_sequence(own, -1);
  myexit(0);
}

// Recodes t on its own leaves, so lseq2 follows the order of L, while the columns are printed in
// the order of S. Names link the two, and a sequence of S that the tree lacks shows as '-'.
void print_node_list(tnode *t, Sequence *S) {
  Sequence *L = tree2seq(t, nullptr);
  recode_tree(t, L);
  if (!S) S = L;
  tnode **nodes = tree2node_list(t, nullptr);
  for (int k = 0; nodes[k]; k++) {
    tnode *x = nodes[k];
    // Depth is the size of the smaller side: a node over 8 of 10 leaves prints 2.
    fprintf(stdout, "Bootstrap: %5.2f Depth: %5d Splits: ", x->bootstrap, std::min(x->nseq, L->nseq - x->nseq));
    for (int i = 0; i < S->nseq; i++) {
      const int j = name_is_in_list(S->name[i], L->name, L->nseq, 100);
      fputc(j < 0 ? '-' : (x->lseq2[j] ? '1' : '0'), stdout);
    }
    fprintf(stdout, "\n");
  }
  // Frees the array alone; the nodes still belong to the tree.
  vfree(nodes);
  free_sequence(L, -1);
  myexit(0);
}

// Builds a table of splits with their counts over the tree list, prints the rows that pass the
// filter and returns them as a null-ended array. With ref the rows are its splits; without it they
// are the splits found in the list. The kept entries share one sequence set, which the caller
// frees once.
split_struc **count_splits(tnode *ref, Sequence *list, const char *param) {
  int nb = 0, tlist = 0;
  char order[ZV_SCAN_WORD_MAX + 1], filter[ZV_SCAN_WORD_MAX + 1];
  strget_param(param ? param : "", "_NB_", "0", "%d", &nb);
  strget_param(param ? param : "", "_TLIST_", "0", "%d", &tlist);
  strget_param(param ? param : "", "_ORDER_", "NO", "%s", order);
  strget_param(param ? param : "", "_FILTER_", "NO", "%s", filter);

  fprintf(stderr, "\nREAD TREE LIST [%d Trees...", list->nseq);
  tnode **trees = read_tree_list(list);
  fprintf(stderr, "..]");
  std::string source;
  Sequence *S = split_order(order, ref, list, &source);
  fprintf(stderr, "\nTrees Ordered according to: %s", source.c_str());
  const int n = S->nseq;
  // Numbers the sequences from 1 in the order of the code positions, as a key to the codes.
  for (int i = 0; i < n; i++) fprintf(stdout, "\n#ORDER %15s : %3d", S->name[i], i + 1);
  for (int i = 0; trees[i]; i++) {
    trees[i] = prune_own_tree(trees[i], S);
    recode_tree(trees[i], S);
  }

  std::vector<std::string> rows;
  std::vector<int> counts;
  std::string listing;  // "code complement tree" lines for _TLIST_
  if (ref) {  // a copy: pruning may replace the caller's top node
    char *text = tree2string(ref);
    ref = prune_own_tree(newick_string2tree(text), S);
    vfree(text);
    recode_tree(ref, S);
    // A tree's split matches a row in either orientation, since trees can flag opposite sides:
    // "0011" adds to the count of the row "1100".
    rows = split_codes(ref, n);
    counts.assign(rows.size(), 0);
    for (int t = 0; trees[t]; t++)
      for (const std::string &c : split_codes(trees[t], n))
        for (size_t k = 0; k < rows.size(); k++)
          if (c == rows[k] || c == complement_of(rows[k])) counts[k]++;
  } else {
    std::vector<std::string> lines;
    for (int t = 0; trees[t]; t++)
      for (const std::string &c : split_codes(trees[t], n)) {
        // Without ref each split is entered together with its complement. A split found once in
        // each of 3 trees therefore gives two rows, for example "0011" and "1100", both with count
        // 3.
        lines.push_back(c);
        lines.push_back(complement_of(c));
        listing += c + " " + complement_of(c) + " " + list->name[t] + "\n";
      }
    std::sort(lines.begin(), lines.end());
    for (size_t a = 0; a < lines.size();) {
      size_t b = a;
      while (b < lines.size() && lines[b] == lines[a]) b++;
      rows.push_back(lines[a]);
      counts.push_back((int)(b - a));
      a = b;
    }
  }
  const int nrows = (int)rows.size();
  // Columns 0 to n - 1 hold the flags and column n + 1 the count, so for n = 4 the count is at
  // index 5. At least one row is requested even when there are no splits.
  int **table = declare_int(nrows > 0 ? nrows : 1, n + 2);
  for (int k = 0; k < nrows; k++) {
    for (int i = 0; i < n; i++) table[k][i] = rows[(size_t)k][(size_t)i] == '1';
    table[k][n + 1] = counts[(size_t)k];
  }
  std::string tlist_file;
  if (tlist == 1 && !ref) {
    tlist_file = vtmpnam(nullptr);
    FILE *fp = vfopen(tlist_file.c_str(), "w");
    fputs(listing.c_str(), fp);
    vfclose(fp);
  }
  std::string group;
  if (strcmp(filter, "NO")) {
    Sequence *G = main_read_seq(filter);
    // The filter becomes a code over S, and a row passes when it equals that code exactly. An
    // empty string means that no filter was given.
    group.assign((size_t)n, '0');
    for (int g = 0; G && g < G->nseq; g++) {
      const int i = name_is_in_list(G->name[g], S->name, n, 100);
      if (i >= 0) group[(size_t)i] = '1';
    }
    free_sequence(G, -1);
  }
  const char *file = tlist_file.empty() ? nullptr : tlist_file.c_str();
  std::vector<split_struc *> kept;
  for (int k = 0; k < nrows; k++) {
    if (nb) fprintf(stdout, "\nSPLIT: %d and its Neighborhood +/^- %d\n", k + 1, nb);
    if (!group.empty() && rows[(size_t)k] != group) continue;
    kept.push_back(print_split(k, table, list, S, nullptr, file));
    if (!nb) continue;
    // A neighbour differs from row k in at most nb positions and splits the set into the same two
    // sizes, whichever side is flagged. With n = 6, "110000" and "101000" both have 2 ones and
    // differ in 2 positions, so they are neighbours from nb = 2 on.
    const int k1 = ones(rows[(size_t)k]);
    for (int j = 0; j < nrows; j++) {
      if (j == k) continue;
      int diff = 0;
      for (int i = 0; i < n; i++) diff += rows[(size_t)j][(size_t)i] != rows[(size_t)k][(size_t)i];
      const int j1 = ones(rows[(size_t)j]);
      // Neighbours are wanted for their printout alone, so they are freed at once. S is still
      // needed afterwards, so free_split must leave the shared set alone.
      if (diff <= nb && (j1 == k1 || j1 == n - k1)) free_split(print_split(j, table, list, S, nullptr, file));
    }
  }
  // Comes after the last print_split, which is given this file name.
  if (file) vremove(file);
  free_int(table, -1);
  free_treelist(trees);
  if (ref) free_tree(ref);
  // The extra slot stays null and ends the array; split2tree relies on it.
  split_struc **out = (split_struc **)vcalloc(kept.size() + 1, sizeof(split_struc *));
  for (size_t k = 0; k < kept.size(); k++) out[k] = kept[k];
  // The kept splits carry S to the caller. When none is kept nobody else holds it, so it is freed
  // here.
  if (kept.empty()) free_sequence(S, -1);
  return out;
}

tnode *split2tree(tnode *ref, Sequence *list, const char *param) {
  split_struc **splits = count_splits(ref, list, param);
  tnode *T = nullptr;
  // With no split kept there is no set to build from, and the result is null.
  if (splits[0]) {
    Sequence *S = splits[0]->seq;
    Alignment *A = seq2aln(S, nullptr, 1);
    T = split2upgma_tree(splits, A, A->nseq, "no");
    free_aln(A);
    // The splits share this set, so it is freed once through the first of them, and free_split
    // then releases the entries one by one.
    free_sequence(S, -1);
  }
  for (int k = 0; splits[k]; k++) free_split(splits[k]);
  vfree(splits);
  return T;
}
