#pragma once
// The fast aligner's default merge engine ("fast"): each profile becomes a
// consensus sequence, a diagonal finder (rapsel_diagonals.h) names the
// diagonals on which the two share segments, the fixed band joins them,
// and an affine-gap alignment runs over the matrix borders and the cells of
// those diagonals only, following explicit links between the cells.
//
// The merge holds half a byte per cell (sparse_align); the cell list and
// its linked alignment with a record per cell stay as its plain form.
//
// Ownership: fill_arguments_sparse returns the work record (its diagonal
// list, the state arrays of the plain form's largest merge so far and two
// temporary names); free_sparse releases it (null is ignored).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rapsel/rapsel_common.h"

// One cell: row, column, score and the links to the nearest earlier cell of
// its column (up), the previous cell of its row (left) and the cell it
// extends diagonally.
struct Rapsel_cell {
  int i, j, score, up, left, diag;
};

// One state entry of a cell: score, back cell, rows and columns consumed,
// back state ('m', 'i' vertical, 'j' horizontal).
struct Rapsel_state {
  int64_t score, back, rows, cols, state;
};

struct Sparse_dynamic_param {
  std::vector<int> diagonals;  // triples (position 0, position 1, length)
  std::vector<Rapsel_state> M, V, H;
  std::string file0, file1;  // consensus files for the outside finders
};

Sparse_dynamic_param *fill_arguments_sparse();
void free_sparse(Sparse_dynamic_param *work);

// Merge operation (Rapsel_merge).
int sparse_dyn(Rapsel_profile **profiles, Rapsel_param *param, void *work, int type_is_dna, FILE *edit,
               FILE *profile_file, int parent);

// The consensus of a profile: per column the letter of highest count (the
// earliest letter on ties).
std::string profile2consensus(const Rapsel_profile *profile, const Rapsel_param *param);
// The cell list of two consensus sequences and their diagonals.
std::vector<Rapsel_cell> diagonals2int_gap_test(const std::vector<int> &diagonals, const std::string &s0,
                                                const std::string &s1, const Rapsel_profile *p0,
                                                const Rapsel_profile *p1, const Rapsel_param *param);
// Aligns over the cells, writes the edit and profile records; returns the
// merged length. With diagonals2int_gap_test, the plain form of
// sparse_align: a record of six ints per cell and three state entries.
int list2linked_pair_wise_rapsel(Rapsel_profile *p0, Rapsel_profile *p1, Rapsel_param *param,
                                 const std::vector<Rapsel_cell> &cells, Sparse_dynamic_param *work, FILE *edit,
                                 FILE *profile_file, int parent);
// The same alignment over the same cells, held in half a byte per cell
// (the rows of the cells and their source states; every link found again
// from the geometry), as the merge operation uses it. A merge whose cells
// would not fit the machine's memory ends the run with a message.
int sparse_align(Rapsel_profile *p0, Rapsel_profile *p1, Rapsel_param *param, const std::vector<int> &diagonals,
                 FILE *edit, FILE *profile_file, int parent);
