#pragma once
// Small format utilities (the format names are in the format table,
// format_table.h): renaming of user format words, quick content tests
// (oligo alphabet, Newick tree, PIR header), a name comparator for sorting, and a
// few utilities on residue values and sign vectors.

#include <string_view>

struct Sequence;

// In place: "gcg" -> "msf", "fasta" -> "fasta_aln" (buffer of >= 10 chars).
char *format_name2aln_format_name(char *name);
// First line is "ALPHABET".
int format_is_oligo(const char *file);
// First character '(' and a ';' later on.
int is_newick(const char *file);
// The same two tests on a file's text.
int oligo_text(std::string_view text);
int newick_text(std::string_view text);
// Header text (after '>') with ';' third and a PIR type code.
int is_pir_name(const char *text);
// strcmp of two char* for qsort.
int ls_compare(const void *a, const void *b);
// 1 when some letter of alphabet is shared at > 70 percent of len positions
// of s1 (from start1) and s2 (from start2).
int is_strech(const char *alphabet, const char *s1, const char *s2, int len, int start1,
              int start2);
// Score of a sign vector in 1/10000 of the best possible; the best is that
// of the first call of the process.
int evaluate_sol(const int *sol, int n, int **same, int **opposite);
// Mean (integer part), smallest and largest per-residue value over S.
int res_weights2avg(Sequence *S, int **w);
int res_weights2min(Sequence *S, int **w);
int res_weights2max(Sequence *S, int **w);
int **shift_res_weights(Sequence *S, int **w, int shift);
