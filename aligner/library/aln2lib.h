#pragma once
// Alignments into a library: the aligned residue pairs of an alignment (and
// of the alignments chained through Alignment.next) become library entries
// weighted per row pair, or per column, by a weight mode. A mode holding
// "extend" weighs the rows with every nucleotide recoded with the one after
// it (the rows and sets are restored before the call returns).
//
// Ownership: seqpair2weight fills W, or returns a new int array (vfree) when
// W is null. The alignment read by aln_file2constraint_list is freed there.
struct Alignment;
struct Constraint_list;

// Each column pairs its first residue row with every later row.
Constraint_list *aln2constraint_list(Alignment *A, Constraint_list *CL, const char *mode);
// Every pair of rows of every column.
Constraint_list *aln2constraint_list_full(Alignment *A, Constraint_list *CL, const char *mode);
Constraint_list *aln2constraint_list_generic(Alignment *A, Constraint_list *CL, const char *mode, int star);
Constraint_list *aln_file2constraint_list(const char *path, Constraint_list *CL, const char *mode);
// W[0] UNDEFINED: W[1] weighs the whole pair; otherwise W[c] weighs column c.
int *seqpair2weight(int i, int j, Alignment *A, Constraint_list *CL, const char *mode, int *W);
Constraint_list *make_test_lib(Constraint_list *CL);
