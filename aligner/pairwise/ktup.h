#pragma once
// Alignment-free measures built on shared words (k-tuples): the k-tuple
// distance matrix of a sequence set, the k-tuple similarity of two strings,
// the score-only engines "ktup_pair_wise" and "precomputed_pair_wise", and
// the library method "ktup_msa" (residue pairs of shared two-letter words).
//
// Process-wide state: the residue grouping (chosen by the sequence type of
// the first code_seq call), the common-word work arrays and the group list
// of ktup_pair_wise; all kept until exit.
// Ownership: ktup_dist_mat returns an n x n table (free_int); code_seq,
// makepointtable and makecompositiontable return accounted arrays (vfree);
// seq2hasch's word list is freed with free_word_list.

struct Alignment;
struct Constraint_list;
struct Sequence;

enum { KTUP_END = -99999990 };  // ends the residue and word code lists

// Residue codes: [0] the number of groups g, [1..len] the group of each
// residue (0 for a residue in no group), then KTUP_END.
int *code_seq(const char *seq, const char *type);
// Word codes of length k over a code list (first letter most significant),
// ended by KTUP_END; *tsize receives g^k. Fatal when g^k does not fit.
int *makepointtable(const int *code, int k, long *tsize);
int *makecompositiontable(const int *points, long tsize);
// Sum over word codes of min(occurrences in the table's string, in points).
int commonsextet(const int *table, const int *points, long tsize);

// Similarities in percent off the diagonal (70 for no shared word, 100 for
// the same words), 0 on it; null for no strings.
int **ktup_dist_mat(char **seq, int nseq, int k, const char *type);
int ktup_comparison_hasch(const char *s1, const char *s2, int k);
int ktup_comparison_str(const char *s1, const char *s2, int k);

int ktup_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
int precomputed_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);

// Word tries of the library method: the root first, then one node per
// distinct word in order of first appearance, then null.
struct Word_node {
  Word_node **c;  // 256 children by byte value, made on first use
  int n;          // occurrences
  int *occ;       // n (sequence, start) pairs
};
Word_node **seq2hasch(int i, const char *seq, int k, Word_node **list);
Word_node **cleanhasch(Word_node **list);  // a new list holding the root only
int hasch2sim(Word_node **list, int n);
void free_word_list(Word_node **list);
Constraint_list *hasch2constraint_list(Sequence *S, Constraint_list *CL);
char *dayhoff_translate(char *s);
