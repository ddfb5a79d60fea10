#pragma once
// The reformatting tool's data sets (Sequence_data_struc) and its shared step
// settings (Action_data_struc). When the output dispatcher's header declares
// them, that declaration is used.
// Ownership: a data set owns its alignment, sequences, matrix, RNA numbering,
// tree and library; they live until the end of the run.
#if __has_include("formats/output_dispatch.h")
#include "formats/output_dispatch.h"
#else
struct Alignment;
struct Sequence;
struct Weights;
struct Constraint_list;
struct Rna_numbering;
struct tnode;

struct Sequence_data_struc {
  Alignment *A;
  Weights *W;
  Sequence *S;
  int **M;
  Rna_numbering *RNA;
  tnode *T;
  Constraint_list *CL;
  char format[100];
  char file[100];
  int rm_gap;
};

struct Action_data_struc {
  char **symbol_list;
  int n_symbol;
  char coor_file[1025];
  int rm_gap;
  int keep_case;
  int keep_name;
  int use_consensus;
};
#endif
