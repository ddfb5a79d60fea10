// Leaf walks and presence patterns against trees.
#include "trees/tree_walks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "records/alignment.h"
#include "base/arrays.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"

namespace {

// Names are compared over their first 100 characters and the first match wins. The result points
// into the alignment's own rows, and is null for an unknown name.
char *row_of(Alignment *A, const char *name) {
  for (int i = 0; i < A->nseq; i++)
    if (strncmp(A->name[i], name, 100) == 0) return A->seq_al[i];
  return nullptr;
}

const char *first_file(Alignment *A) { return A->file && A->file[0] ? A->file[0] : ""; }

void write_side(tnode *c, FILE *fp) {
  if (c->nleaf == 1 && !c->left && !c->right) {
    fprintf(fp, " %s", c->name);
    return;
  }
  display_leaf_below_node(c->right, fp);
  display_leaf_below_node(c->left, fp);
}

// aln_row points into an alignment's rows, and compare_aln_tree skips children that already have
// one. Clearing is therefore needed before the tree meets another alignment.
void clear_rows(tnode *t) {
  if (!t) return;
  t->aln_row = nullptr;
  clear_rows(t->left);
  clear_rows(t->right);
  clear_rows(t->bottom);
}

}  // namespace

// Walks outward from n in all directions: up counts steps towards the top, down the steps taken
// since the last one up. Starting from a leaf, the leaf itself gets 0, 0 and its sibling 1, 1.
// Rows are indexed by sequence number and need three columns.
int **display_tree_from_node(tnode *n, int up, int down, int **table) {
  if (!n || n->visited) return table;
  n->visited = 1;
  if (n->leaf) {
    const int s = n->lseq ? n->lseq[0] : n->seq;
    table[s][0] = s;
    table[s][1] = up;
    table[s][2] = down;
  } else {
    display_tree_from_node(n->left, up, down + 1, table);
    display_tree_from_node(n->right, up, down + 1, table);
  }
  display_tree_from_node(n->parent, up + 1, 0, table);
  // The mark covers just the current path, to stop a step back to where the walk came from;
  // clearing it leaves the tree ready for the next walk.
  n->visited = 0;
  return table;
}

// A qsort comparator for an array of row pointers: fewer steps up first, then fewer down. Column 0
// still names the sequence after rows have moved.
int cmp_tree_array(const void *a, const void *b) {
  const int *x = *(int *const *)a, *y = *(int *const *)b;
  if (x[1] != y[1]) return x[1] < y[1] ? -1 : 1;
  if (x[2] != y[2]) return x[2] < y[2] ? -1 : 1;
  return 0;
}

int display_leaf_below_node(tnode *node, FILE *fp) {
  if (!node) return 0;
  if (node->nleaf == 1 && !node->left && !node->right) {
    fprintf(fp, " %s", node->name);
    return 1;
  }
  return display_leaf_below_node(node->right, fp) + display_leaf_below_node(node->left, fp);
}

// Carries patterns from the leaves up. A node takes its children's row if both are equal;
// otherwise it stays null, so a clash is not reported again higher up. The total is in *count; a
// leaf returns 0 whatever the total.
int compare_aln_tree(tnode *t, Alignment *A, int *count, FILE *fp) {
  if (!t) return *count;
  if (t->nleaf != 0 && !t->left && !t->right) {
    t->aln_row = row_of(A, t->name);
    return 0;
  }
  tnode *L = t->left, *R = t->right;
  if (L && !L->aln_row) compare_aln_tree(L, A, count, fp);
  if (R && !R->aln_row) compare_aln_tree(R, A, count, fp);
  char *p = L ? L->aln_row : nullptr, *q = R ? R->aln_row : nullptr;
  // The children's rows are used up here, so a later walk fetches them afresh.
  if (L) L->aln_row = nullptr;
  if (R) R->aln_row = nullptr;
  if (p && q) {
    // A clash needs both the first and the second characters to differ: II against OO is one,
    // while IO against OO differs in the first alone and just leaves the node without a row.
    if (strcmp(p, q) == 0) {
      t->aln_row = p;
    } else if (p[0] != q[0] && p[0] && q[0] && p[1] != q[1]) {
      fprintf(fp, "\nNODE_CLASH: COG %s (%s,%s):(", first_file(A), p, q);
      write_side(L, fp);
      fprintf(fp, ");(");
      write_side(R, fp);
      fprintf(fp, ")");
      (*count)++;
    }
  }
  return *count;
}

int main_compare_aln_tree(tnode *t, Alignment *A, FILE *fp) {
  int count = 0;
  compare_aln_tree(t, A, &count, fp);
  clear_rows(t);
  fprintf(fp, "\nTOT_CLASH COG %s N %d", first_file(A), count);
  // fp is closed here, so the caller must not write to it or close it afterwards.
  vfclose(fp);
  return count;
}

int main_compare_cog_tree(tnode *t, const char *file) {
  char ***list = file2list(file, " \t,;\n");
  int nlines = 0;
  while (list && list[nlines]) nlines++;
  if (nlines < 1) {
    vfree(list);
    return 3;
  }
  // Entry 0 counts itself as well: a label and three names give 5, so nsp is 3.
  const int nsp = atoi(list[0][0]) - 2;  // words after the label
  Alignment *A = declare_aln2(nsp + 1, 3);
  A->nseq = nsp + 1;
  for (int s = 0; s < nsp; s++) {
    snprintf(A->name[s], 101, "%s", list[0][s + 2]);
    strcpy(A->seq_al[s], "a");
  }
  snprintf(A->name[nsp], 101, "cons");
  A->len_aln = 1;
  int handled = 3;
  for (int l = 3; l < nlines; l++, handled++) {
    char **fam = list[l];
    const int nw = atoi(fam[0]);
    for (int s = 0; s < nsp; s++) {
      // A flag missing from a short line counts as absent, O.
      const bool ref = nlines > 1 && atoi(list[1][0]) > s + 2 && atoi(list[1][s + 2]) != 0;
      const bool has = nw > s + 2 && atoi(fam[s + 2]) != 0;
      A->seq_al[s][0] = ref ? 'I' : 'O';
      A->seq_al[s][1] = has ? 'I' : 'O';
      A->seq_al[s][2] = 0;
    }
    A->len_aln = 2;
    // The family's label takes the place of the file name, which is what the clash reports print.
    set_text_row(A->file, 0, nw > 1 ? fam[1] : "", 300);
    int count = 0;
    compare_aln_tree(t, A, &count, stdout);
    clear_rows(t);
    fprintf(stdout, "\nTOT_CLASH COG %s N %d", A->file[0], count);
  }
  free_aln(A);
  for (int l = 0; l < nlines; l++) free_char(list[l], -1);
  vfree(list);
  return handled;
}
