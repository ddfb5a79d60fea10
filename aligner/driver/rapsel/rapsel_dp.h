#pragma once
// The fast aligner's full dynamic-programming merge engines: "nw"
// (Needleman-Wunsch, one linear gap cost "gop") and "gotoh" (affine gaps,
// three states; "udisc" selects it too). Both fill their tables from the ends
// of the two profiles towards the start, trace back from the start, append
// the edit record and push the merged profile (rapsel_files.h formats).
//
// Ownership: the work records are made once per run by fill_arguments_nw /
// fill_arguments_gotoh, keep their tables between merges (they only grow)
// and are released with free_nw / free_gotoh.
#include <cstdio>

#include "driver/rapsel/rapsel_common.h"

struct Nw_param {
  double **matrix;  // (m + 1) x (n + 1) scores
  int rows, cols;
  int **table;      // alphabet size + 1 rows: merged columns
  int **scores;     // alphabet size + 1 rows: letter scores of profile 0 (row alphabet size: residues)
  int capacity;     // columns of table and scores
};

struct Gotoh_param {
  double **best, **vertical, **horizontal;  // B, V (profile 0 against a gap), H
  int rows, cols;
  int **table;  // alphabet size + 1 rows: merged columns
  int capacity;
};

Nw_param *fill_arguments_nw(Nw_param *work, int alphabet_size);
Gotoh_param *fill_arguments_gotoh(Gotoh_param *work, int alphabet_size);
void free_nw(Nw_param *work, int alphabet_size);
void free_gotoh(Gotoh_param *work, int alphabet_size);

// Merge operations (Rapsel_merge); the type flag is not used.
int nw_dyn(Rapsel_profile **profiles, Rapsel_param *param, void *work, int type_is_dna, FILE *edit,
           FILE *profile_file, int parent);
int gotoh_dyn(Rapsel_profile **profiles, Rapsel_param *param, void *work, int type_is_dna, FILE *edit,
              FILE *profile_file, int parent);

// Fill the tables, trace back, write the edit record and fill the merged
// columns; return the merged length.
int prf_nw(Rapsel_profile *p0, Rapsel_profile *p1, Nw_param *work, FILE *edit, Rapsel_param *param);
int prf_gotoh(Rapsel_profile *p0, Rapsel_profile *p1, FILE *edit, Gotoh_param *work, Rapsel_param *param);
