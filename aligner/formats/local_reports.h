#pragma once
// Reports of local and pairwise results: the LALIGN-like report of the best
// local alignments of two sequences, the GLALIGN list of local genome
// alignments with column reliabilities, the two files of an RNA alignment,
// the dump with residue numbers of the alignment check and the score
// display of alignments whose cells hold scores.
//
// Nothing here frees the alignments it is given. Per-process state: the
// LALIGN header flag (reset_lalign_header clears it), the name column of
// the dump with residue numbers and that of the score display, both fixed
// at their first call.
#include <cstdio>

struct Alignment;
struct Sequence;

int output_lalign_header(const char *file, Alignment *A);
int output_lalign_aln(const char *file, Alignment *A);
// Header once per process, then every alignment of A's next chain; without
// a chain the header flag is cleared and nothing is written.
int output_lalign(const char *file, Alignment *A);
void reset_lalign_header(void);
// S: the score alignments, chained like A (S's next chain walks with A's);
// no file when A has no chain.
int output_glalign(const char *file, Alignment *A, Alignment *S);
// Writes file.mss (structure line and all rows but the last) and
// file.one_rna (the last row); ST's first sequence is row 0's structure.
int output_rnalign(const char *file, Alignment *A, Sequence *ST);

// Returns the stream; null for a null stream.
FILE *output_Alignment_with_res_number(Alignment *A, FILE *fp);
FILE *output_aln_with_res_number(Alignment *A, FILE *fp);
// Renames the spare row of A "CONS"; returns the stream.
FILE *output_Alignment_score(Alignment *A, FILE *fp);
FILE *output_aln_score(Alignment *A, FILE *fp);
