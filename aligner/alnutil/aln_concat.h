#pragma once
// Concatenation and stacking of alignments, column insertions, moves and
// merges, padding, numbering scales, short forms of rows and annotation rows.
// In-place operations grow their alignment (realloc_aln2) and return it; the
// others return new alignments (free_aln) or strings (vfree).
// Alignment.col_weight (float per column) is set by the orthologous
// concatenation only and belongs to the alignment it is set on. With the
// mode "voronoi" and no weighted set, A gets the set of its rows with their
// column weights (aln2voronoi_weights), which the caller frees.

struct Alignment;
struct Sequence;

Alignment *stack_aln(Alignment *A, Alignment *B);
Alignment *aln_cat(Alignment *A, Alignment *B);
Alignment *concatenate_aln(Alignment *A, Alignment *B, const char *spacer);
Alignment *orthologous_concatenate_aln(Alignment *A, Sequence *set, const char *mode);
char *concatenate_seq(Sequence *S, char *old, const int *order);

Alignment *insert_gap_col(Alignment *A, int position, int n);
Alignment *shift_column(Alignment *A, int from, int to);
Alignment *condense_aln(Alignment *A);
// Pads every row with gaps to the longest one.
Alignment *padd_aln(Alignment *A);
// Adds a ruler: one row per digit of the column numbers (from offset + 1),
// named by the digit's power of ten.
Alignment *aln2scale(Alignment *A, const char *offset);
// Keeps the residues listed in keep; between them, every n other residues
// (started runs count; gaps dropped) become one replacement character.
Alignment *aln2short_aln(Alignment *A, const char *keep, const char *replacement, int n);

Alignment *STseq2STaln(Alignment *A, Alignment *ST);
Alignment *merge_annotation(Alignment *A, Alignment *annotation, const char *name);
// list[-1]->nseq gives the number of alignments in list (the caller's layout).
Alignment **split_seq_in_aln_list(Alignment **list, Sequence *S, int n, char **names);
