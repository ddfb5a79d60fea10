#pragma once
// The output format dispatcher main_output and the two records of the
// reformatting tool: Sequence_data_struc (one data set) and
// Action_data_struc (the settings shared by its actions).
// main_output never changes the data sets it is given: every writer works on
// its own copy of the alignments, so one data set can be written in several
// formats in a row. Names whose writer is not part of this build end the run
// with "... is not available" (they still count as output format names when
// main_output is called without data).
// declare_sequence_data_struc returns an all-empty record; the record owns
// its format and file names (free_sequence_data_struc releases them with the
// record), the data fields are owned by whoever filled them.

struct Alignment;
struct Weights;
struct Sequence;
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
  char *format;  // the format name the data were read with (owned, vfree)
  char *file;    // the file they were read from (owned, vfree)
  int rm_gap;
};

struct Action_data_struc {
  char **symbol_list;
  int n_symbol;
  char *coor_file;  // "-coor" file, null when none (owned, vfree)
  int rm_gap;
  int keep_case;
  int keep_name;
  int use_consensus;
};

Sequence_data_struc *declare_sequence_data_struc(void);
// Frees the record and its names, not its data; null is accepted. Returns null.
Sequence_data_struc *free_sequence_data_struc(Sequence_data_struc *D);

// The name test of main_output without its ending: 1 when main_output would
// return 1 for the name without data, else 0 (unknown names included).
int is_output_format_name(const char *name);

int main_output(Sequence_data_struc *first, Sequence_data_struc *second, Sequence_data_struc *score,
                const char *format, const char *file);

// 1 when main_output knows the name (is_output_format_name).
int is_out_format_list(const char *name);
int is_struc_out_format_list(const char *name);

// Writes a copy of A (and of the score alignment, when given) in format
// through main_output; A itself is not changed. Returns 1.
int output_format_aln(const char *format, Alignment *A, Alignment *score, const char *file);
