#pragma once
// The library file ("! ZV_LIB_FORMAT_01"): the writers (plain, extended,
// contact, header of a subset) and the readers (entries with their run
// lines, the sequence header with genomic information, the CPU footer,
// contact libraries).
//
// Ownership: save_constraint_list returns the stream it wrote (the caller
// closes it with vfclose). read_constraint_list_file returns the library it
// was given, or a new one (free_constraint_list_full) on the file's own
// sequences when given none. The header reader read_seq_in_list is with the
// sequence readers (formats/seq_readers.h). seq2rna_lib returns the path
// given, or a temporary name owned by the temporary-file list.
#include <cstdio>

struct Constraint_list;
struct Sequence;

// Writers.
FILE *save_constraint_list(Constraint_list *CL, int start, int len, const char *path, FILE *fp, const char *mode,
                           Sequence *S);
// A whole library file on an open stream: header, the entries of the
// sequences S holds (every sequence when S is null) and footer; returns fp.
// The numbering is kept for later save_constraint_list calls given a stream.
FILE *write_constraint_list(FILE *fp, Constraint_list *CL, Sequence *S);
FILE *save_constraint_list_ascii(FILE *fp, Constraint_list *CL, int from, int to, const int *translation);
FILE *save_list_header(FILE *fp, Constraint_list *CL);
FILE *save_sub_list_header(FILE *fp, int n, char **names, Constraint_list *CL);
FILE *save_list_footer(FILE *fp, Constraint_list *CL);
FILE *save_extended_constraint_list(Constraint_list *CL, const char *mode, FILE *fp);
FILE *save_extended_constraint_list_pair(Constraint_list *CL, const char *mode, const char *name1,
                                         const char *name2, FILE *fp);
int save_contact_constraint_list(Constraint_list *CL, const char *path);
char *seq2rna_lib(Sequence *S, const char *path);

// The RNA fold predictor of the analyses writes one sequence's base-pair
// library and returns its file name; it connects itself here.
typedef char *(*Rna_fold_lib_writer)(const char *name, const char *residues, const char *path);
void connect_rna_fold_lib_writer(Rna_fold_lib_writer writer);

// Readers. A library file is complete when its last line that is not blank
// is "! SEQ_1_TO_N" (or, in a library without entries, the writer's "! CPU"
// line); a file cut anywhere, or an entry line before the first block line
// (its block line lost), ends the run naming the file and the line.
Constraint_list *read_constraint_list_file(Constraint_list *CL, const char *path);
Constraint_list *old_read_constraint_list_file(Constraint_list *CL, const char *path);
// The header's sequences as a new set (free_sequence), without genomic
// records; null when the count cannot be read.
Sequence *read_lib_sequences(const char *path);
int read_cpu_in_list(const char *path);
Constraint_list *read_contact_lib(Sequence *S, const char *path, Constraint_list *CL);
