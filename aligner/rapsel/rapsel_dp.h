#pragma once
// The fast aligner's full dynamic-programming merge engines: "nw"
// (Needleman-Wunsch, one linear gap cost "gop") and "gotoh" (affine gaps,
// three states; "udisc" selects it too). Both fill their tables from the ends
// of the two profiles towards the start, trace back from the start, append
// the edit record and push the merged profile (rapsel_files.h formats).
//
// Ownership: the work records are made once per run by fill_arguments_nw /
// fill_arguments_gotoh, keep their tables between merges (they only grow)
// and are released with free_nw / free_gotoh (null is ignored).
#include <cstdio>
#include <vector>

#include "rapsel/rapsel_common.h"

// A table of doubles that keeps its storage between merges. Growing, it
// gives its old cells back first and takes exactly the new size: the cells
// are filled anew at every merge.
struct Rapsel_matrix {
  std::vector<double> cells;
  int rows = 0, cols = 0;
  void shape(int r, int c) {
    rows = r;
    cols = c;
    if ((size_t)r * c > cells.size()) {
      std::vector<double>().swap(cells);
      cells.resize((size_t)r * c);
    }
  }
  double *operator[](int r) { return cells.data() + (size_t)r * cols; }
};

struct Nw_param {
  Rapsel_matrix matrix;             // (m + 1) x (n + 1) scores
  std::vector<std::vector<int>> table;  // alphabet size + 1 rows: merged columns
  std::vector<std::vector<double>> scores;  // letter scores of profile 0; row alphabet size: residues
};

struct Gotoh_param {
  Rapsel_matrix best, vertical, horizontal;  // B, V (profile 0 against a gap), H
  std::vector<std::vector<int>> table;       // alphabet size + 1 rows: merged columns
  std::vector<std::vector<double>> log1;     // ln of profile 1's counts, -1 for 0
  std::vector<double> log0;                  // ln of one column of profile 0
};

Nw_param *fill_arguments_nw(int alphabet_size);
Gotoh_param *fill_arguments_gotoh(int alphabet_size);
void free_nw(Nw_param *work);
void free_gotoh(Gotoh_param *work);

// Merge operations (Rapsel_merge); the type flag is not used.
int nw_dyn(Rapsel_profile **profiles, Rapsel_param *param, void *work, int type_is_dna, FILE *edit,
           FILE *profile_file, int parent);
int gotoh_dyn(Rapsel_profile **profiles, Rapsel_param *param, void *work, int type_is_dna, FILE *edit,
              FILE *profile_file, int parent);

// Fill the tables, trace back, write the edit record and fill the merged
// columns of work->table; return the merged length.
int prf_nw(Rapsel_profile *p0, Rapsel_profile *p1, Nw_param *work, FILE *edit, Rapsel_param *param);
int prf_gotoh(Rapsel_profile *p0, Rapsel_profile *p1, FILE *edit, Gotoh_param *work, Rapsel_param *param);
