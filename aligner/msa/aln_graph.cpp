// Alignment graph and forced residue pairs.
#include "msa/aln_graph.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "alnutil/aln_convert.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/residues.h"
#include "records/sequence.h"

namespace {

// The residue index table, sized for the alignment of every conversion.
std::vector<std::vector<CL_node *>> index_cells;
// Row pointers into index_cells, one per row and a null at the end. aln2graph hands out this array
// itself, so a table from an earlier call is invalid once another conversion has run.
std::vector<CL_node **> index_rows;
CL_node *graph_corner = nullptr;  // first cell of the last graph built

// calloc leaves the four links null and freed at 0, which the link walks and vfree_cl_node depend
// on.
CL_node *new_cell(int seq, int res) {
  CL_node *c = (CL_node *)calloc(1, sizeof(CL_node));
  if (!c) crash("out of memory for the alignment graph");
  c->seq = seq;
  c->res = res;
  return c;
}

CL_node *top_of(CL_node *c) {
  while (c->up) c = c->up;
  return c;
}

// Works from any cell because each row holds a cell in each column. A ring from declare_cl_nodes
// has no null left end, so it must be spliced into a row before this walk can stop.
CL_node *top_left(CL_node *c) {
  c = top_of(c);
  while (c->left) c = c->left;
  return c;
}

int column_of(CL_node *c) {
  int n = 0;
  for (; c->left; c = c->left) n++;
  return n;
}

char cell_char(const CL_node *c, Sequence *S) {
  if (c->res == -1) return '-';
  if (c->res == -2) return '*';
  if (c->res == -3) return '#';
  if (!S || c->seq < 0 || c->seq >= S->nseq || c->res >= (int)strlen(S->seq[c->seq])) return 'X';
  return S->seq[c->seq][c->res];
}

}  // namespace

CL_node ***aln2graph(Alignment *A) {
  const int rows = A->nseq, cols = A->len_aln;
  index_cells.assign((size_t)rows, std::vector<CL_node *>((size_t)cols + 1, nullptr));
  index_rows.assign((size_t)rows + 1, nullptr);
  for (int i = 0; i < rows; i++) index_rows[i] = index_cells[i].data();
  std::vector<CL_node *> above((size_t)cols, nullptr);
  graph_corner = nullptr;
  for (int i = 0; i < rows; i++) {
    CL_node *prev = nullptr;
    int r = 0;
    for (int c = 0; c < cols; c++) {
      const bool gap = is_gap(A->seq_al[i][c]);
      // res adds the row's offset but the table is indexed by r alone: the row A-C with offset 5
      // gives cells 5, -1 and 6, and the two residues are reached as entries 0 and 1.
      CL_node *cell = new_cell(A->order[i][0], gap ? -1 : A->order[i][1] + r);
      if (!gap) index_cells[i][r++] = cell;
      if (!graph_corner) graph_corner = cell;
      cell->left = prev;
      if (prev) prev->right = cell;
      cell->up = above[c];
      if (above[c]) above[c]->down = cell;
      above[c] = cell;
      prev = cell;
    }
  }
  return index_rows.data();
}

Alignment *graph2aln(Alignment *A, CL_node *cell, Sequence *S) {
  if (!cell) return A;
  CL_node *corner = top_left(cell);
  int rows = 0, cols = 0;
  for (CL_node *c = corner; c; c = c->down) rows++;
  for (CL_node *c = corner; c; c = c->right) cols++;
  A = realloc_aln2(A, rows, cols + 1);
  int i = 0;
  for (CL_node *start = corner; start; start = start->down, i++) {
    int c = 0;
    for (CL_node *x = start; x; x = x->right) A->seq_al[i][c++] = cell_char(x, S);
    A->seq_al[i][c] = '\0';
  }
  A->len_aln = rows ? (int)strlen(A->seq_al[0]) : 0;
  A->nseq = rows;
  return A;
}

CL_node *declare_cl_nodes(int n, int seq) {
  if (n == -1) return new_cell(seq, -1);
  if (n <= 0) return nullptr;
  CL_node *first = new_cell(seq, -1), *last = first;
  for (int a = 1; a < n; a++) {
    CL_node *c = new_cell(seq, -1);
    last->right = c;
    c->left = last;
    last = c;
  }
  // Closing the ring lets a caller reach both ends from the one pointer, as first->left is the
  // last cell. With n = 1 the cell points at itself on both sides.
  first->left = last;
  last->right = first;
  return first;
}

void insert_gap_columns(CL_node *cell, int k) {
  if (!cell || k <= 0) return;
  CL_node *prev_run = nullptr;
  for (CL_node *c = top_of(cell); c; c = c->down) {
    CL_node *first = declare_cl_nodes(k, c->seq), *last = first->left;
    last->right = c->right;
    if (c->right) c->right->left = last;
    c->right = first;
    first->left = c;
    // Ties the new run to the one spliced into the row above; in the top row prev_run is null and
    // the up links stay null. The walk ends at last because a->right then leads into older, linked
    // cells.
    for (CL_node *a = first, *b = prev_run; a && b; a = a->right, b = b->right) {
      a->up = b;
      b->down = a;
      if (a == last) break;
    }
    prev_run = first;
  }
}

// '*' and '#' cells count as content: a column is a gap column only when each res is -1.
int is_graph_gap_column(CL_node *cell) {
  for (CL_node *c = top_of(cell); c; c = c->down)
    if (c->res != -1) return 0;
  return 1;
}

// The vertical links need no repair since the column goes as a whole. After a removal cell itself
// is released, so a caller has to continue from the returned neighbour.
CL_node *remove_graph_gap_column(CL_node *cell) {
  CL_node *next = cell->right;
  if (!is_graph_gap_column(cell)) return next;
  for (CL_node *c = top_of(cell), *down = nullptr; c; c = down) {
    down = c->down;
    if (c->left) c->left->right = c->right;
    if (c->right) c->right->left = c->left;
    vfree_cl_node(c);
  }
  return next;
}

int get_node_distance(CL_node *a, CL_node *b) { return column_of(b) - column_of(a); }

// Moves residue indices between cells and leaves the links alone. One step on AB-- with len 2
// turns it into -AB-; k steps bring k gaps in front of the segment.
CL_node *shift_segment(CL_node *start, int len, int k) {
  if (!start || k <= 0 || len <= 0) return start;
  CL_node *first = start;
  for (int move = 0; move < k; move++) {
    CL_node *last = first;
    for (int a = 1; a < len && last->right; a++) last = last->right;
    CL_node *g = last->right;
    if (!g) break;
    if (g->res != -1) fprintf(stderr, "\nERROR: NOT a GAP");
    // the cell after the segment moves before it; the segment one column right
    const int moved = g->res;
    // Runs from right to left so that each res is copied before it is overwritten.
    for (CL_node *c = g; c != first; c = c->left) c->res = c->left->res;
    first->res = moved;
    first = first->right;
  }
  CL_node *last = first;
  for (int a = 1; a < len && last->right; a++) last = last->right;
  // columns of gaps only between the first moved gap and the segment's end
  CL_node *c = start;
  while (c && c != last) c = is_graph_gap_column(c) ? remove_graph_gap_column(c) : c->right;
  if (c && is_graph_gap_column(c)) {
    CL_node *before = c->left;
    remove_graph_gap_column(c);
    return before;
  }
  return last;
}

void vfree_cl_node(CL_node *cell) {
  if (!cell) return;
  if (cell->freed) crash("freeing free block");
  cell->freed = 1;
  free(cell);
}

void vfree_graph(CL_node *cell) {
  if (!cell) return;
  CL_node *row = top_left(cell);
  while (row) {
    CL_node *below = row->down;
    for (CL_node *c = row, *right = nullptr; c; c = right) {
      right = c->right;
      vfree_cl_node(c);
    }
    row = below;
  }
}

Alignment *add_constraint2aln(Alignment *A, int row1, int res1, int row2, int res2) {
  if (!A || row1 < 0 || row2 < 0 || row1 >= A->nseq || row2 >= A->nseq || res1 < 0 || res2 < 0) return A;
  // the graph is built on row indices: row j stands for sequence j
  std::vector<int> kept_seq((size_t)A->nseq), kept_offset((size_t)A->nseq);
  // Row indices and zero offsets make cell.seq and cell.res fit S, which is built from these same
  // rows; the true entries come back at the end.
  for (int i = 0; i < A->nseq; i++) {
    kept_seq[i] = A->order[i][0];
    kept_offset[i] = A->order[i][1];
    A->order[i][0] = i;
    A->order[i][1] = 0;
  }
  Sequence *S = aln2seq(A);
  CL_node ***table = aln2graph(A);
  const int len1 = S->len[row1], len2 = S->len[row2];
  CL_node *X = res1 < len1 ? table[row1][res1] : nullptr, *Y = res2 < len2 ? table[row2][res2] : nullptr;
  CL_node *kept = graph_corner;  // a cell that outlives the forcing
  if (X && Y) {
    const int k = get_node_distance(X, Y);
    CL_node *R = k > 0 ? Y : X, *L = k > 0 ? X : Y;
    const int gap = k > 0 ? k : -k;
    if (gap) {
      // With X in column 2 and Y in column 5, gap is 3: three gap columns follow column 5, then
      // the four cells of X's row from column 2 slide three right, which puts X's residue in
      // column 5.
      insert_gap_columns(R, gap);
      shift_segment(L, gap + 1, gap);
    }
    kept = R;  // R's column keeps both residues
    A = graph2aln(A, kept, S);
  }
  // Any live cell leads to the whole graph; graph_corner will not do after a shift, since its
  // column may have been removed.
  vfree_graph(kept);
  for (int i = 0; i < A->nseq && i < (int)kept_seq.size(); i++) {
    A->order[i][0] = kept_seq[i];
    A->order[i][1] = kept_offset[i];
  }
  free_sequence(S, -1);
  return A;
}

Alignment *graph_aln(Alignment *A, Constraint_list *, Sequence *) {
  HERE("Function graph_aln is deprecated");
  return A;
}
