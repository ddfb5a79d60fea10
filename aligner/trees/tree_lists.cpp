// Tree lists: leaf sets, pruning, topologies and leaf instability.
#include "trees/tree_lists.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/seq_sets.h"
#include "formats/text_checks.h"
#include "trees/newick_trees.h"
#include "trees/tree_edit.h"
#include "trees/tree_splits.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/program_info.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/sorting.h"
#include "base/strings.h"

namespace {

Sequence *names2seq(const std::vector<std::string> &names, const char *comment) {
  std::vector<char *> p;
  // The pointers lead into the strings of names, so that vector must stay unchanged until
  // fill_sequence_struc has returned. The const_cast only satisfies its parameter type.
  for (const std::string &s : names) p.push_back(const_cast<char *>(s.c_str()));
  Sequence *S = fill_sequence_struc((int)p.size(), nullptr, p.data(), nullptr);
  if (comment)
    for (int i = 0; i < S->nseq; i++) set_text_row(S->seq_comment, i, comment, 1000);
  return S;
}

// The leaf names of a tree in leaf order.
std::vector<std::string> leaf_names(tnode *t) {
  Sequence *L = tree2seq(t, nullptr);
  std::vector<std::string> v;
  for (int i = 0; i < L->nseq; i++) v.push_back(L->name[i]);
  free_sequence(L, -1);
  return v;
}

// A subset of S: its first n sequences.
Sequence *first_names(Sequence *S, int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n && i < S->nseq; i++) v.push_back(S->name[i]);
  return names2seq(v, nullptr);
}

Sequence *copy_list(Sequence *list) { return duplicate_sequence(list); }

struct Tree_record {
  std::string name, comment, text;
};

Sequence *records2seq(const std::vector<Tree_record> &r) {
  size_t longest = 1;
  for (const Tree_record &t : r) longest = std::max(longest, t.text.size());
  // Every row is made wide enough for the longest text, and at least one row is declared even for
  // no records; nseq is then set to the true count, which may be 0.
  Sequence *S = declare_sequence(1, (int)longest, r.empty() ? 1 : (int)r.size());
  S->nseq = (int)r.size();
  for (size_t i = 0; i < r.size(); i++) {
    snprintf(S->name[i], 101, "%s", r[i].name.c_str());
    set_text_row(S->seq_comment, (int)i, r[i].comment.c_str(), 1000);
    memcpy(S->seq[i], r[i].text.c_str(), r[i].text.size() + 1);
    S->len[i] = (int)r[i].text.size();
  }
  return S;
}

std::vector<Tree_record> fasta_tree_records(const std::string &content) {
  std::vector<Tree_record> r;
  size_t p = content.find('>');
  while (p != std::string::npos) {
    size_t eol = content.find('\n', p);
    std::string header = content.substr(p + 1, eol == std::string::npos ? std::string::npos : eol - p - 1);
    // The search for the next record starts at the end of the header line, so a > within a header
    // does not split it, while one anywhere in the tree text does. Text before the first > is
    // ignored.
    size_t next = eol == std::string::npos ? std::string::npos : content.find('>', eol);
    Tree_record t;
    size_t b = header.find_first_not_of(" \t\r");
    size_t e = b == std::string::npos ? b : header.find_first_of(" \t\r", b);
    t.name = b == std::string::npos ? "" : header.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (t.name.size() > 100) {
      add_warning(stderr, "Sequence name %s is longer than 100 characters: cut [%s:WARNING]", t.name.c_str(), PROGRAM);
      t.name.resize(100);
    }
    // Drops one trailing separator from the name. The header "T1, first tree" gives the name T1
    // and the comment "first tree".
    if (!t.name.empty() && (t.name.back() == ',' || t.name.back() == ';')) t.name.pop_back();
    if (e != std::string::npos) {
      size_t c = header.find_first_not_of(" \t", e);
      if (c != std::string::npos) t.comment = header.substr(c, 999);
    }
    if (eol != std::string::npos)
      t.text = content.substr(eol + 1, next == std::string::npos ? std::string::npos : next - eol - 1);
    r.push_back(t);
    p = next;
  }
  return r;
}

std::string file_text(const char *file) {
  char *text = file2string(file);
  std::string s = text ? text : "";
  vfree(text);
  // A byte order mark left in front would hide the first character from callers that test it, such
  // as the check for an opening bracket in get_treelist.
  s.erase(0, byte_order_mark_size(s));
  return s;
}

Alignment *last_list(Alignment *A) {
  while (A && A->tree_list) A = A->tree_list;
  return A;
}

// The rows of the last list without their line breaks; null when there is
// nothing to write.
Alignment *rows_to_write(Alignment *A) {
  // One empty list anywhere in the chain stops the output, although only the last list would be
  // written.
  for (Alignment *L = A; L; L = L->tree_list)
    if (L->nseq == 0) return nullptr;
  Alignment *L = last_list(A);
  for (int i = 0; L && i < L->nseq; i++) {
    // Compacts the row within its own buffer: w never gets ahead of r, so no character is
    // overwritten before it is read. The alignment's rows stay changed after the output.
    char *r = L->seq_al[i], *w = r;
    for (; *r; r++)
      if (*r != '\n' && *r != '\r') *w++ = *r;
    *w = 0;
  }
  return L;
}

}  // namespace

Sequence *get_fasta_tree(const char *file, const char *) { return records2seq(fasta_tree_records(file_text(file))); }

Sequence *get_treelist(const char *file) {
  std::vector<Tree_record> r;
  const std::string content = file_text(file);
  for (size_t p = 0; p < content.size();) {
    size_t eol = content.find('\n', p);
    std::string line = content.substr(p, eol == std::string::npos ? std::string::npos : eol + 1 - p);
    p = eol == std::string::npos ? content.size() : eol + 1;
    std::string bare = line;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
    Tree_record t;
    t.name = "Tree_" + std::to_string(r.size() + 1);
    // A line is replaced by a file's content only if it is not blank, does not start with a
    // bracket and names an existing file. Any other line, even a blank one, is kept as the tree
    // text with its line break, so record numbers follow line numbers.
    t.text = !bare.empty() && bare[0] != '(' && check_file_exists(bare.c_str()) ? file_text(bare.c_str()) : line;
    r.push_back(t);
  }
  return records2seq(r);
}

Sequence *get_nexus(const char *file) {
  std::vector<Tree_record> r;
  for (const Nexus_tree &t : read_nexus_trees(file)) {
    Tree_record record;
    record.name = "tree_" + std::to_string(r.size() + 1);
    record.text = t.text;
    r.push_back(record);
  }
  return records2seq(r);
}

void output_treelist(const char *file, Alignment *A) {
  Alignment *L = rows_to_write(A);
  // Returning before vfopen means that an existing file is left untouched when there is nothing to
  // write.
  if (!L) return;
  FILE *fp = vfopen(file, "w");
  for (int i = 0; i < L->nseq; i++) fprintf(fp, "%s\n", L->seq_al[i]);
  vfclose(fp);
}

void output_fasta_tree(const char *file, Alignment *A) {
  Alignment *L = rows_to_write(A);
  if (!L) return;
  FILE *fp = vfopen(file, "w");
  for (int i = 0; i < L->nseq; i++) fprintf(fp, ">%s %s\n%s\n", L->name[i], L->seq_comment[i], L->seq_al[i]);
  vfclose(fp);
}

tnode **free_treelist(tnode **list) {
  for (int i = 0; list && list[i]; i++) free_tree(list[i]);
  vfree(list);
  return nullptr;
}

// Collects the union of the leaf names over all trees, in order of first appearance. Names that
// agree in their first 100 characters count as one.
Sequence *treelist2seq(Sequence *list) {
  tnode **trees = read_tree_list(list);
  std::vector<std::string> names;
  for (int i = 0; trees[i]; i++)
    for (const std::string &n : leaf_names(trees[i]))
      if (std::none_of(names.begin(), names.end(), [&](const std::string &x) { return x.compare(0, 100, n, 0, 100) == 0; }))
        names.push_back(n);
  free_treelist(trees);
  return names2seq(names, nullptr);
}

// Drops the rarest leaves one by one until at least percent of the trees hold all the leaves that
// remain. Returns a new set, or null when the limit is not reached, as for an empty list; percent
// 0 asks for the full union.
Sequence *treelist2sub_seq(Sequence *list, int percent) {
  if (percent == 0) return treelist2seq(list);
  Sequence *all = treelist2seq(list);
  tnode **trees = read_tree_list(list);
  const int ntree = treelist2n(trees), n = all->nseq;
  std::vector<std::vector<char>> holds((size_t)ntree, std::vector<char>((size_t)n, 0));
  int **count = declare_int(n > 0 ? n : 1, 2);
  for (int t = 0; t < ntree; t++) {
    for (const std::string &name : leaf_names(trees[t])) {
      int i = name_is_in_list(name.c_str(), all->name, n, 100);
      // The test on holds counts a leaf once per tree even if its name occurs there twice, so
      // column 1 is the number of trees with that leaf.
      if (i >= 0 && !holds[(size_t)t][(size_t)i]) {
        holds[(size_t)t][(size_t)i] = 1;
        count[i][1]++;
      }
    }
  }
  for (int i = 0; i < n; i++) count[i][0] = i;
  if (n > 0) sort_int(count, 2, 1, 0, n - 1);
  std::vector<char> kept((size_t)n, 1);
  int dropped = 0;
  bool reached = false;
  while (dropped < n && !reached) {
    kept[(size_t)count[dropped++][0]] = 0;
    int full = 0;
    for (int t = 0; t < ntree; t++) {
      bool all_kept = true;
      // A dropped leaf no longer matters; a kept leaf missing from tree t disqualifies the tree.
      // With 3 of 4 trees complete, 300 / 4 = 75 meets a limit of 75.
      for (int i = 0; i < n && all_kept; i++) all_kept = !kept[(size_t)i] || holds[(size_t)t][(size_t)i];
      full += all_kept;
    }
    reached = ntree > 0 && full * 100 / ntree >= percent;
  }
  Sequence *R = nullptr;
  if (reached) {
    std::vector<std::string> names;
    // count is sorted by rising frequency and its first dropped rows are gone, so the names that
    // remain are listed from the rarest to the most common.
    for (int k = dropped; k < n; k++) names.push_back(all->name[count[k][0]]);
    R = names2seq(names, ("LIMIT: " + std::to_string(percent) + " %").c_str());
  }
  free_int(count, -1);
  free_treelist(trees);
  free_sequence(all, -1);
  return R;
}

// Prunes every tree to S and keeps those that hold all of S, moving them to the front of both the
// tree array and list so that index k means the same tree in each. list is rewritten in place, so
// callers that still need it pass a copy. The returned trees belong to the caller.
tnode **treelist2prune_treelist(Sequence *list, Sequence *S, FILE *fp) {
  tnode **trees = read_tree_list(list);
  const int ntree = treelist2n(trees);
  int kept = 0;
  for (int j = 0; j < ntree; j++) {
    tnode *t = prune_own_tree(trees[j], S);
    // After pruning, only leaves named in S are left, so a smaller leaf count means that the tree
    // lacks some of them.
    if (tree2nleaf(t) < S->nseq) {
      free_tree(t);
      continue;
    }
    recode_tree(t, S);
    trees[kept] = t;
    if (kept != j) {
      // Names and files are swapped rather than copied, so each slot keeps one buffer of its own.
      // With the second of three trees rejected, the third moves to index 1 and the rejected name
      // ends up at index 2.
      std::swap(list->name[kept], list->name[j]);
      std::swap(list->file[kept], list->file[j]);
    }
    char *text = tree2string(t);
    text[strcspn(text, "\n")] = 0;  // the Newick text without its line break
    vfree(list->seq[kept]);
    list->seq[kept] = text;
    list->len[kept] = (int)strlen(text);
    if (list->len[kept] > list->max_len) list->max_len = list->len[kept];
    set_text_row(list->seq_comment, kept, (" NSPECIES: " + std::to_string(S->nseq)).c_str());
    kept++;
  }
  // The null entries end the shortened array where the loops over a tree list stop, and cover
  // slots whose trees were freed or moved.
  for (int j = kept; j < ntree; j++) trees[j] = nullptr;
  list->nseq = kept;
  if (fp)
    for (int j = 0; j < kept; j++) print_tree(trees[j], "newick", fp);
  return trees;
}

// Groups the trees by topology on the leaves of S. Returns rows of representative index and
// percentage, most frequent first, ended by a row with index -1. The indices refer to the list
// after pruning, not to the list passed in.
int **treelist2groups(Sequence *list, Sequence *S, const char *threshold, FILE *fp) {
  const int before = list->nseq;
  Sequence *L = copy_list(list);
  tnode **trees = treelist2prune_treelist(L, S, nullptr);
  const int n = treelist2n(trees);
  const int v = threshold ? atoi(threshold) : 0;
  if (v)
    for (int i = 0; i < n; i++) {
      // With a threshold, every node with fewer than v leaves below it gets length 0: for v = 3 a
      // pair of leaves loses its branch. The top node is handled here because the two calls cover
      // only its subtrees.
      const int k = tree2star_nodes(trees[i]->right, v) + tree2star_nodes(trees[i]->left, v);
      if (k < v || (!trees[i]->left && !trees[i]->right && v > 0)) trees[i]->dist = 0;
    }
  std::vector<int> group((size_t)n, -1), size((size_t)n, 0);
  int ntopo = 0;
  for (int i = 0; i < n; i++) {
    if (group[(size_t)i] >= 0) continue;
    if (fp) fprintf(fp, "\nTree %s:", L->name[i]);
    for (int j = 0; j < n; j++) {
      if (group[(size_t)j] >= 0 && j != i) continue;
      // The cast cuts off fractions, so 99.9 becomes 99 and only a full match joins the group. The
      // first tree of a topology is its representative, with group[i] equal to i.
      if ((int)simple_tree_cmp(trees[i], trees[j], S, 1) == 100) {
        group[(size_t)j] = i;
        size[(size_t)i]++;
        if (fp) fprintf(stdout, " %s ", L->name[j]);
      }
    }
    if (fp) fprintf(fp, "__ N=%d\n", size[(size_t)i]);
    ntopo++;
  }
  int **table = declare_int(ntopo + 1, 2);
  int r = 0;
  for (int k = 0; k < n; k++) {
    if (group[(size_t)k] != k) continue;
    if (fp) {
      fprintf(fp, "\n>%-15s %4d %6.2f TOPOLOGY_LIST\n", L->name[k], size[(size_t)k],
              (float)size[(size_t)k] * 100 / (float)n);
      print_tree(trees[k], "newick_tree", fp);
    }
    table[r][0] = k;
    // This share is taken over the list before pruning, the printed one over the kept trees. With
    // 10 trees, 8 kept and 4 alike, the text shows 50.00 and the row holds 40.
    table[r][1] = before ? size[(size_t)k] * 100 / before : 0;
    r++;
  }
  if (fp) fprintf(stdout, "\nTotal Number of different topologies: %d\n", ntopo);
  table[r][0] = -1;
  // The sort stops at row r - 1 so that the -1 row stays last.
  if (r > 0) sort_int_inv(table, 2, 1, 0, r - 1);
  free_treelist(trees);
  free_sequence(L, -1);
  return table;
}

namespace {
void add_pairs(tnode *t, int ***d) {
  if (!t || !t->left || !t->right) return;
  tnode *L = t->left, *R = t->right;
  for (int x = 0; x < L->nseq; x++)
    for (int y = 0; y < R->nseq; y++) {
      // A leaf from the left and one from the right meet at this node, so each pair is handled at
      // exactly one node of the tree. Its distance is the sum of both paths down from here,
      // written to both halves of the table.
      const int a = L->lseq[x], b = R->lseq[y];
      const int nb = L->leaf_nbranch[a] + R->leaf_nbranch[b], bl = L->leaf_blen[a] + R->leaf_blen[b];
      d[0][a][b] += nb;
      d[0][b][a] += nb;
      d[1][a][b] += bl;
      d[1][b][a] += bl;
    }
  add_pairs(L, d);
  add_pairs(R, d);
}
}  // namespace

// Without d, the tree is pruned to S and recoded, and two new tables are returned: branch counts
// in d[0], lengths in d[1]. With d, the distances are added to those tables, and the tree must
// already be coded in the numbering they use.
int ***tree2dist(tnode *t, Sequence *S, int ***d) {
  Sequence *own = nullptr;
  if (!d) {
    if (!S) S = own = tree2seq(t, nullptr);
    const int n = S->nseq;
    t = prune_tree(t, S);
    check_tree_memory("the split lists and distance tables", n,
                      coded_tree_bytes(t, n) + 2 * int_table_bytes(n, n));
    d = (int ***)vcalloc(2, sizeof(int **));
    d[0] = declare_int(n, n);
    d[1] = declare_int(n, n);
    recode_tree(t, S);
  }
  add_pairs(t, d);
  free_sequence(own, -1);
  return d;
}

int **treelist2lti(Sequence *list, Sequence *S, int max_dist, FILE *fp) {
  const int before = list->nseq;
  Sequence *L = copy_list(list);
  tnode **trees = treelist2prune_treelist(L, S, nullptr);
  const int nt = treelist2n(trees), n = S->nseq;
  // Without a given limit, distances up to twice the number of leaves are accepted.
  const int M = max_dist ? max_dist : 2 * n;
  std::vector<int ***> d((size_t)nt);
  for (int k = 0; k < nt; k++) d[(size_t)k] = tree2dist(trees[k], S, nullptr);
  int **rows = declare_int(n > 0 ? n : 1, 2);
  for (int i = 0; i < n; i++) {
    double leaf_sum = 0;
    long leaf_count = 0;
    for (int j = 0; j < n; j++) {
      double pair_sum = 0;
      long pair_count = 0;
      for (int k = 0; k < nt; k++)
        for (int e = 0; e < nt; e++) {
          // All ordered tree pairs are visited, a tree with itself included. Distances of 4 and 6
          // in two trees add 0 + 2 + 2 + 0 over 4 pairs, a mean of 1, printed as 100.000.
          const int dk = d[(size_t)k][0][i][j], de = d[(size_t)e][0][i][j];
          if (dk > M || de > M) continue;
          pair_sum += abs(dk - de);
          pair_count++;
        }
      leaf_sum += pair_sum;
      leaf_count += pair_count;
      // no qualifying tree pair: no instability
      const double v = pair_count ? 100 * pair_sum / (double)pair_count : 0;
      if (fp) fprintf(fp, "\n>%-20s %-20s LTI: %7.3f [Kept %d Trees Out of %d] ", S->name[i], S->name[j], v, nt, before);
    }
    const double v = leaf_count ? 100 * leaf_sum / (double)leaf_count : 0;
    rows[i][0] = i;
    // The table holds integers, so the value is kept in hundredths: 12.34 is stored as about 1234.
    // The leaf value pools all its pairs instead of averaging the pair means.
    rows[i][1] = (int)(v * 100);
    if (fp) fprintf(fp, "\n>%-20s %-20s LTI: %7.3f [Kept %d Trees Out of %d] ", S->name[i], "*", v, nt, before);
  }
  if (n > 0) sort_int(rows, 2, 1, 0, n - 1);
  for (int ***t : d) {
    free_int(t[0], -1);
    free_int(t[1], -1);
    vfree(t);
  }
  free_treelist(trees);
  free_sequence(L, -1);
  return rows;
}

void treelist2frame(Sequence *list, Sequence *S) {
  int **lti = treelist2lti(list, S, 0, stdout);
  std::vector<std::string> order;
  for (int i = 0; i < S->nseq; i++) order.push_back(S->name[lti[i][0]]);
  free_int(lti, -1);
  Sequence *O = names2seq(order, nullptr);
  // Starts with the four most stable leaves, since four is the smallest number for which unrooted
  // trees can differ in shape, and adds the next most stable leaf each time.
  for (int f = 4; f <= O->nseq; f++) {
    Sequence *F = first_names(O, f);
    int **g = treelist2groups(list, F, nullptr, nullptr);
    if (g[0][0] >= 0) {
      fprintf(stdout, "\n>Tree_%d [%d %%]\n ", f, g[0][1]);
      // the representative: the list entry of the most frequent topology
      Sequence *L = copy_list(list);
      // The index in g counts the trees kept for F, so the same pruning is repeated on a fresh
      // copy to obtain the same numbering. A first index of -1 means that no tree holds all of F,
      // and the frame is passed over.
      tnode **kept = treelist2prune_treelist(L, F, nullptr);
      print_tree(kept[g[0][0]], "newick", stdout);
      free_treelist(kept);
      free_sequence(L, -1);
    }
    free_int(g, -1);
    free_sequence(F, -1);
  }
  free_sequence(O, -1);
  myexit(0);
}

int **treelist2lti2(Sequence *list, Sequence *S) {
  const int n = S->nseq, rounds = 50;
  std::vector<long> sum((size_t)n, 0), drawn((size_t)n, 0);
  // A fixed seed makes repeated runs draw the same frames with the same C library; it also resets
  // rand for the rest of the process.
  srand(0);
  int **key = declare_int(n > 0 ? n : 1, 2);
  for (int r = 0; r < rounds && n > 0; r++) {
    // shuffle by random keys; the first five sequences form the frame
    for (int i = 0; i < n; i++) {
      key[i][0] = i;
      key[i][1] = rand() % 10000;
    }
    sort_int(key, 2, 1, 0, n - 1);
    std::vector<std::string> frame;
    for (int i = 0; i < 5 && i < n; i++) frame.push_back(S->name[key[i][0]]);
    Sequence *F = names2seq(frame, nullptr);
    int **g = treelist2groups(list, F, nullptr, nullptr);
    // The share of the most frequent topology, or 0 when no tree holds the whole frame. Each leaf
    // of the frame is credited with it.
    const int best = g[0][0] >= 0 ? g[0][1] : 0;
    for (int i = 0; i < 5 && i < n; i++) {
      sum[(size_t)key[i][0]] += best;
      drawn[(size_t)key[i][0]]++;
    }
    free_int(g, -1);
    free_sequence(F, -1);
  }
  free_int(key, -1);
  int **rows = declare_int(n > 0 ? n : 1, 3);
  for (int i = 0; i < n; i++) {
    rows[i][0] = i;
    // The mean share over the rounds in which the leaf was drawn, rounded down: 40, 50 and 61 give
    // 151 / 3 = 50. A leaf that was never drawn gets 0 instead of a division by zero.
    rows[i][1] = drawn[(size_t)i] ? (int)(sum[(size_t)i] / drawn[(size_t)i]) : 0;
    rows[i][2] = (int)drawn[(size_t)i];
  }
  if (n > 0) sort_int_inv(rows, 3, 1, 0, n - 1);
  return rows;
}

int **tree2dist_split(tnode *t, Sequence *S) {
  Sequence *own = nullptr;
  if (!S) S = own = tree2seq(t, nullptr);
  const int n = S->nseq;
  t = prune_tree(t, S);
  check_tree_memory("the split lists, split codes and distance table", n,
                    coded_tree_bytes(t, n) + (double)tree2nnode(t) * (n + 1) + int_table_bytes(n, n));
  recode_tree(t, S);
  // the split codes, one per line (blank lines between them)
  char *text = nullptr;
  size_t size = 0;
  FILE *fp = open_memstream(&text, &size);
  display_code(t, n, fp);
  // The buffer and its size are only dependable after the stream is flushed or closed, so this
  // must come before text is read.
  fclose(fp);
  int **table = declare_int(n > 0 ? n : 1, n > 0 ? n : 1);
  for (const char *line = text; line && *line;) {
    const size_t len = strcspn(line, "\n");
    // Only lines of exactly n characters are split codes. Each adds 1 to every pair of leaves on
    // opposite sides: 1100 raises leaves 0 and 1 against 2 and 3, in both halves of the table.
    if ((int)len == n)
      for (int a = 0; a < n; a++)
        for (int b = 0; b < n; b++) table[a][b] += line[a] != line[b];
    line += len + (line[len] ? 1 : 0);
  }
  // open_memstream allocates with malloc, so this buffer goes to free and not to vfree.
  free(text);
  free_sequence(own, -1);
  return table;
}
