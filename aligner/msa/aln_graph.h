#pragma once
// An alignment held as a graph of cells, one per row and column, linked to
// their four neighbours; residue pairs forced into one column by inserting
// gap columns and sliding a segment of one row; the graph written back into
// alignment rows.
//
// Ownership: cells come one by one from the system allocator, outside the
// accounted memory; vfree_graph releases a whole graph (a released cell
// released again ends the run with "freeing free block"). The residue index
// table returned by aln2graph is kept here for the process, refilled and
// grown to fit by every conversion (never freed by the caller).

struct Alignment;
struct Constraint_list;
struct Sequence;

struct CL_node {
  CL_node *down;   // same column, next row; null in the last row
  CL_node *up;     // same column, previous row; null in the first row
  CL_node *left;   // previous column; null in the first column
  CL_node *right;  // next column; null in the last column
  int seq;         // sequence index of the row (Alignment.order entry 0)
  int res;         // residue index in the sequence, -1 a gap, -2 '*', -3 '#'
  int freed;
};

// [row][residue of the row, from 0] -> cell.
CL_node ***aln2graph(Alignment *A);
// Writes the graph holding cell into A (resized); residues from S.
Alignment *graph2aln(Alignment *A, CL_node *cell, Sequence *S);
// n -1: one gap cell; 0: none; else a run of n gap cells whose first
// left and last right point at each other.
CL_node *declare_cl_nodes(int n, int seq);
// Slides the len cells from start k columns right over the gaps after them
// and removes the columns of gaps only met on the way; returns the last
// cell examined (start when k is 0).
CL_node *shift_segment(CL_node *start, int len, int k);
// Inserts k gap columns right of the column of cell.
void insert_gap_columns(CL_node *cell, int k);
int is_graph_gap_column(CL_node *cell);
// Removes the cell's column when it holds gaps only; returns the cell's
// right neighbour.
CL_node *remove_graph_gap_column(CL_node *cell);
// Signed number of columns from a to b.
int get_node_distance(CL_node *a, CL_node *b);
void vfree_cl_node(CL_node *cell);
void vfree_graph(CL_node *cell);

// Forces residue res1 of row row1 into the column of residue res2 of row
// row2 (rows and residues from 0); rows, residues or columns of the pair
// that A does not hold leave A as it is. Gaps are written '-'.
Alignment *add_constraint2aln(Alignment *A, int row1, int res1, int row2, int res2);
// The retired graph mode: returns A unchanged.
Alignment *graph_aln(Alignment *A, Constraint_list *CL, Sequence *S);
