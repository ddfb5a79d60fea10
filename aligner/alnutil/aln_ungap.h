#pragma once
// Ungapping, reordering and extraction of alignments and sequence sets.
// In-place operations change the record given and return it; extractions
// return new records (free_aln / free_sequence) and leave the input as it was.
// Column removal keeps the order of the other columns and changes nothing but
// the rows and Alignment.len_aln. Rows are matched by name on their first 100
// characters, the last of several equal names winning.
// Coordinate files (extract_aln3): "! name offset" lines set a row's offset,
// '#' lines are comments, other lines read "name start [end]" and select the
// columns whose running count ("cons": columns, else the row's residues)
// lies in [start, end[; an end of 0 means the last column.
#include <cstdio>

struct Alignment;
struct Sequence;

Alignment *ungap_aln_n(Alignment *A, int n);
Alignment *ungap_aln(Alignment *A);  // ungap_aln_n(A, 100)
Alignment *ungap_sub_aln(Alignment *A, int n, const int *rows);
Alignment *compress_aln(Alignment *A);
Alignment *degap_aln(Alignment *A);
Sequence *ungap_seq(Sequence *S);
int aln2ngap(Alignment *A);
Alignment *remove_gap_column(Alignment *A, char *rows);  // rows: "name:#k:..." (cut while read)

Alignment *reorder_aln(Alignment *A, char **names, int n);  // null names: random order
Sequence *reorder_seq(Sequence *S, char **names, int n);
Sequence *reorder_seq_2(Sequence *S, int **table, int column, int n);

Alignment *extract_aln3(Alignment *A, const char *coordinate_file);  // new alignment
Alignment *extract_aln(Alignment *A, int start, int end);            // new alignment
Alignment *extract_aln2(Alignment *A, int start, int end, const char *name);
Sequence *extract_one_seq(const char *id, int start, int end, Alignment *A, int keep_name);  // new set
Sequence *extract_sub_seq(Sequence *ref, Sequence *S);
char *extract_defined_seq(const char *row, int first, int position, const int *list, int direction,
                          int *start_out, char *out);
Alignment *remove_seq_from_aln(Alignment *A, const char *name);
Sequence *remove_empty_sequence(Sequence *S);  // new set; S is freed
Alignment *aln2sub_aln_file(Alignment *A, int n, char **items);

Alignment *rotate_aln(Alignment *A, const char *prefix);  // new alignment
Alignment *invert_aln(Alignment *A);
Sequence *invert_seq2(Sequence *S);
