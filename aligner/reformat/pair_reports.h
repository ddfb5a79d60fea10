#pragma once
// Reports of the pairwise engines' results that need the output formats:
// the state path of the model-driven pairwise aligner (output_model_aln,
// the "model_aln" output) and the report of each local alignment of the
// repeated Smith-Waterman engine (connect_lalign_report: every alignment is
// evaluated against its library and written on the standard output in the
// library's first output format). Nothing here frees the alignment given.
struct Alignment;

// Without a path on A: a warning on standard error and no file. Returns 1
// when written, else 0.
int output_model_aln(const char *file, Alignment *A);
// Connects the local alignment report to the Smith-Waterman engine.
void connect_lalign_report(void);
