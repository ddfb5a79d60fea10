#pragma once
// Alignments and sequence sets turned into one another, residue-number tables
// (row and column to residue number and back), column selections and the
// FASTA input files of outside methods.
// Rows and columns count from 0, residues from 1; user columns count from 1
// and a range start, end means [start, end[. A gap is one of "-.#*~"; these
// operations write '-' only. '>' is a residue whose identity is hidden.
// Ownership: every Sequence returned is new (free_sequence); every Alignment
// returned by a non in-place operation is new and registered (free_aln);
// int tables are freed with free_int, int arrays and strings with vfree.
// An alignment made from a set only points to the set (Alignment.S).
#include <cstdio>

struct Alignment;
struct Sequence;
struct ZV_method;

// Pads s in place with c up to len characters (s must hold len + 1 bytes).
char *padd_string(char *s, int len, char c);

Sequence *aln2seq_main(Alignment *A, int mode);  // mode 1: ungapped residues
Sequence *aln2seq(Alignment *A);                 // aln2seq_main(A, 1)
// Mode 1: ungapped rows padded; 0: rows as stored, padded; '+': as stored, not padded.
Alignment *seq2aln(Sequence *S, Alignment *A, int mode);
Alignment *strings2aln(int n, ...);  // n pairs (name, string)
Alignment *chseqIaln(const char *name, int seq_index, int start, int length, Sequence *S, int row,
                     Alignment *A);
Alignment *seq_coor2aln(Sequence *S, Alignment *A, int **coor, int n);
Alignment *add_align_seq2aln(Alignment *A, const char *row, const char *name);
Alignment *aln2number(Alignment *A);
Sequence *seq2number(Sequence *S);
char *aln_column2string(Alignment *A, int column);  // caller vfrees

// Residue-number table [row][column]. With n >= 1 rows 0..n-1; with n <= 0
// two more arguments follow: int *ns (two group sizes), int **ls (two row lists).
int **aln2pos_simple(Alignment *A, int n, ...);
int **aln2pos_simple_2(Alignment *A);
int *seq2inv_pos(const char *row);
int **aln2inv_pos(Alignment *A);
int **seq2aln_pos(Alignment *A, int *ns, int **ls);
int *list2pos(const int *list, int n, int len);
int *pos2list(const int *flags, int len, int *n);
int **aln2resindex(Alignment *A, Alignment *ref, FILE *out);

// Column selections: new alignments (into, when given, is reused).
Alignment *alnpos2block(Alignment *A, const int *flags, Alignment *into);
Alignment *aln2block(Alignment *A, int start, int end, Alignment *into);  // A itself on bad range
Alignment *alnpos_list2block(Alignment *A, int n, char **items);         // A itself on bad item

// Keeps the columns whose flag is nonzero, in place (shared compaction).
Alignment *keep_flagged_columns(Alignment *A, const int *flags);

// FASTA records ">name name\nresidues\n" of the listed sequences (list: a
// count then indices; null: every sequence); mode "aln" writes the coded name
// first. HoT_4_ZORVAK (nonzero) shuffles the listed order. 0 for a null set.
int seq_list2fasta_file(Sequence *S, const char *list, const char *file, const char *mode);
// The input file of an outside method: FASTA of the listed sequences for a
// method of sequence type "s"/"S", else each sequence's template file (the
// sequence itself for a profile method without one) and the target names,
// separated by "#ZV_LINE_SEPARATOR" lines. 0 for a null set.
int seq_list2in_file(ZV_method *M, Sequence *S, const char *list, const char *file);
