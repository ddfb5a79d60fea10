// Split counting over tree lists.
#include "msa/tree/split_counts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "msa/tree/newick_trees.h"
#include "msa/tree/tree_edit.h"
#include "msa/tree/tree_lists.h"
#include "runtime/arrays.h"
#include "runtime/errors.h"
#include "runtime/file_access.h"
#include "runtime/memory.h"
#include "runtime/sequence.h"
#include "runtime/strings.h"

namespace {

// Position i of the code stands for sequence i, and a nonzero flag counts as set: flags {0, 1, 1,
// 0} with n = 4 give "0110". Codes built over the same sequence set can therefore be compared as
// plain strings.
std::string code_of(const int *flags, int n) {
  std::string s((size_t)n, '0');
  for (int i = 0; i < n; i++)
    if (flags[i]) s[(size_t)i] = '1';
  return s;
}

int ones(const std::string &code) { return (int)std::count(code.begin(), code.end(), '1'); }

// A split cuts the leaves in two, so its size is the smaller part: "01110" has three ones out of
// five and gives 2.
int smaller_side(const std::string &code) {
  const int k = ones(code);
  return std::min(k, (int)code.size() - k);
}

// The list read, every tree pruned to S and recoded on it (trees the caller frees).
tnode **pruned_trees(Sequence *list, Sequence *S) {
  tnode **trees = read_tree_list(list);
  for (int i = 0; trees[i]; i++) {
    // Pruning may hand back a different root, so the slot is overwritten. Recoding has to follow
    // it, because the lseq2 flags read later must be indexed by the order of S.
    trees[i] = prune_own_tree(trees[i], S);
    recode_tree(trees[i], S);
  }
  return trees;
}

// An empty list still yields a Sequence, so callers can read nseq without a null check. The caller
// frees the result.
Sequence *first_tree_leaves(Sequence *list) {
  tnode **trees = read_tree_list(list);
  Sequence *S = trees[0] ? tree2seq(trees[0], nullptr) : declare_sequence(1, 1, 0);
  free_treelist(trees);
  return S;
}

void split_lines(tnode *t, int n, const char *text, std::vector<std::string> &out) {
  if (!t) return;
  split_lines(t->right, n, text, out);
  split_lines(t->left, n, text, out);
  // Leaves and the root are left out, since neither divides the leaf set in a useful way. The
  // recursion comes first, so lines appear right subtree, left subtree, then the node itself.
  if (!t->left || !t->right || !t->parent) return;
  const std::string code = code_of(t->lseq2, n);
  out.push_back(code + " " + std::to_string(smaller_side(code)) + (text ? std::string(" ") + text : "") + "\n");
}

std::string join_names(Sequence *S, const std::string &code, char flag) {
  std::string s;
  for (int i = 0; i < S->nseq; i++)
    if (code[(size_t)i] == flag) s += (s.empty() ? "" : "####") + std::string(S->name[i]);
  return s;
}

void all_splits(tnode *t, int n, std::vector<std::string> &out) {
  if (!t) return;
  all_splits(t->right, n, out);
  all_splits(t->left, n, out);
  if (t->left && t->right && t->parent) out.push_back(code_of(t->lseq2, n));
}

// A leaf is recorded with the code of its parent, that is, the smallest clade holding it together
// with other leaves. The tree name travels along so that equal clades can later be traced to their
// trees.
void leaf_codes(tnode *t, int n, const char *tree, std::vector<std::vector<std::string>> &out) {
  if (!t) return;
  leaf_codes(t->right, n, tree, out);
  leaf_codes(t->left, n, tree, out);
  if (t->leaf && t->parent) out.push_back({t->name, code_of(t->parent->lseq2, n), tree});
}

}  // namespace

void display_splits(tnode *t, Sequence *S, FILE *fp, const char *text) {
  std::vector<std::string> lines;
  split_lines(t, S->nseq, text, lines);
  for (const std::string &l : lines) fputs(l.c_str(), fp);
}

// Without S, the leaves of the first tree set the columns and the other trees are pruned to them.
// Ends the run through myexit.
void treelist2splits(Sequence *list, Sequence *S) {
  Sequence *own = S ? nullptr : first_tree_leaves(list);
  if (!S) S = own;
  const int n = S->nseq;
  tnode **trees = pruned_trees(list, S);
  std::vector<std::string> lines;
  for (int i = 0; trees[i]; i++) split_lines(trees[i], n, list->name[i], lines);
  {
    // The inner block closes the stream here, so the file is flushed before the run ends; an exit
    // does not destroy local objects.
    std::ofstream copy("split_file");
    for (const std::string &l : lines) copy << l;
  }
  std::vector<std::vector<std::string>> rows;  // code, tree name
  for (const std::string &l : lines) {
    if (l.find('1') == std::string::npos) continue;
    std::istringstream w(l);
    std::string code, side, name;
    w >> code >> side >> name;
    // The whole line is the first sort key. Its code has fixed width n and comes first, so sorting
    // puts equal codes next to each other, which the grouping below relies on.
    rows.push_back({l, code, name});
  }
  std::sort(rows.begin(), rows.end());
  for (int i = 0; i < n; i++) fprintf(stdout, "SEQ_INDEX %d %s\n", i + 1, S->name[i]);
  fprintf(stdout,
          "#Legend: <1: minimum split size>\t<2: number of occurences>\t<3: coded split>\t<4: File list "
          "<file1>####<file2>>\t<5: Group 1 <leaf1>####<leaf2>>\t<6: Group 2 <leaf1>####<leaf2>>\n");
  // Rows a up to b share one code, and b - a is the occurrence count. Three trees t1, t2, t3 with
  // the same code print 3 and "t1####t2####t3". Complementary codes such as 0011 and 1100 stay
  // separate rows.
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

void count_tree_groups(Sequence *list, const char *group_file) {
  Sequence *S = first_tree_leaves(list);
  const int n = S->nseq;
  tnode **trees = pruned_trees(list, S);
  std::vector<std::string> table;
  for (int i = 0; trees[i]; i++) {
    std::vector<std::string> own;
    all_splits(trees[i], n, own);
    table.insert(table.end(), own.begin(), own.end());
    // The complement goes into the table too, so a group matches whichever side of the split a
    // tree happened to code: "0110" also adds "1001". The loop variable is a copy because it is
    // flipped in place.
    for (std::string c : own) {
      for (char &x : c) x = x == '1' ? '0' : '1';
      table.push_back(c);
    }
  }
  std::vector<std::string> first, second;
  if (group_file) {
    char ***lines = file2list(group_file, " \t,;\n");
    for (int l = 0; lines && lines[l]; l++) {
      // The first field is read as the number of fields in the line, itself included, so names run
      // from index 2 to nw - 1. Testing nw first keeps lines[l][1] from being read on a shorter
      // line.
      const int nw = atoi(lines[l][0]);
      if (nw < 2 || !strstr(lines[l][1], "group")) continue;
      std::string g((size_t)n, '0');
      for (int w = 2; w < nw; w++) {
        const int i = name_is_in_list(lines[l][w], S->name, n, 100);
        // Names not found in S are ignored, so a group may end up smaller than its line.
        if (i >= 0) g[(size_t)i] = '1';
      }
      (strcmp(lines[l][1], "group2") == 0 ? first : second).push_back(g);
    }
    for (int l = 0; lines && lines[l]; l++) free_char(lines[l], -1);
    vfree(lines);
  } else {
    // With no group file, single leaves are tested against the distinct codes of the table, both
    // orientations included.
    for (int i = 0; i < n; i++) {
      std::string g((size_t)n, '0');
      g[(size_t)i] = '1';
      first.push_back(g);
    }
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
      // The leaves of G are forced in for one code and out for the other, while the rest keep
      // their value in H. G = 0001 and H = 0110 give 0111 and 0110.
      std::string with = H, without = H;
      for (int i = 0; i < n; i++)
        if (G[(size_t)i] == '1') {
          with[(size_t)i] = '1';
          without[(size_t)i] = '0';
        }
      const int d = (int)std::count(table.begin(), table.end(), with);
      const int e = (int)std::count(table.begin(), table.end(), without);
      // The smaller count leads the line: d = 7 and e = 2 print 2 first, then + 7 - 2 Delta 5.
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

// For one leaf, or for each leaf of S when leaf is null, reports the groups found directly around
// it and the percentage of trees showing them. Ends the run.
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
    // The leaf name is the same throughout mine, so this orders by code and then tree name, making
    // equal groups adjacent.
    std::sort(mine.begin(), mine.end());
    for (size_t a = 0; a < mine.size();) {
      size_t b = a;
      std::string trees_of;
      while (b < mine.size() && mine[b][1] == mine[a][1]) trees_of += " " + mine[b++][2];
      const std::string &code = mine[a][1];
      // A group seen in 3 of 4 trees prints 75.00. The fallback to 1 keeps the divisor from being
      // zero.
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

void print_node_list(tnode *t, Sequence *S) {
  Sequence *L = tree2seq(t, nullptr);
  // The flags follow the tree's own leaf order L, even when the caller supplies another S for the
  // columns.
  recode_tree(t, L);
  if (!S) S = L;
  tnode **nodes = tree2node_list(t, nullptr);
  for (int k = 0; nodes[k]; k++) {
    tnode *x = nodes[k];
    // Depth is the smaller side of the node: 8 leaves out of 10 give 2.
    fprintf(stdout, "Bootstrap: %5.2f Depth: %5d Splits: ", x->bootstrap, std::min(x->nseq, L->nseq - x->nseq));
    for (int i = 0; i < S->nseq; i++) {
      // Columns follow S but lseq2 is indexed by L, so the position is looked up by name. A
      // sequence of S that the tree lacks prints '-', distinct from '0' for a leaf outside the
      // node.
      const int j = name_is_in_list(S->name[i], L->name, L->nseq, 100);
      fputc(j < 0 ? '-' : (x->lseq2[j] ? '1' : '0'), stdout);
    }
    fprintf(stdout, "\n");
  }
  vfree(nodes);
  free_sequence(L, -1);
  myexit(0);
}
