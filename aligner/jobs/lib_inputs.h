#pragma once
// Reading the run's inputs into the library: every input descriptor (a kind
// letter and a name: A alignment, L library, M method, P structure, R
// profile, S sequences, W structure to use, X substitution matrix)
// contributes its sequences to the run's set and its residue pairs to the
// library, one child process per descriptor.
//
// Ownership: read_seq_in_n_list returns a new set (free_sequence);
// read_constraint_list and the list readers return the library they were
// given.
#include <cstdio>

struct Constraint_list;
struct Sequence;

// The last descriptor that names a substitution matrix (with or without its
// kind letter), -1 for none: with one, the library is that matrix alone and
// no method runs.
int matrix_descriptor(char **list, int n);
Constraint_list *read_n_constraint_list(char **list, int n, const char *in_format, const char *mem_mode,
                                        const char *weight, const char *type, FILE *log, Constraint_list *CL,
                                        const char *seq_source);
Constraint_list *fork_read_n_constraint_list(char **list, int n, const char *in_format, const char *mem_mode,
                                             const char *weight, const char *type, FILE *log, Constraint_list *CL,
                                             const char *seq_source, int nproc);
Constraint_list *read_constraint_list(Constraint_list *CL, const char *descriptor, const char *in_format,
                                      const char *mem_mode, const char *weight);
Sequence *read_seq_in_n_list(char **list, int n, const char *type, const char *seq_source);
Sequence *precompute_blast_db(Sequence *S, char **methods, int n);
