#pragma once
// Master-sequence libraries (the library method "plib_msa"): the program
// runs itself once per master sequence, asking for the library of every
// sequence against that master only, and each library it writes is read
// into the run's library. Masters are taken one after the other, each time
// the sequence the library supports least.
//
// The child runs start the running executable with an argument vector. The
// FASTA file of the library's sequences is written once per sequence set and
// kept as a temporary file of the run. All functions return the library
// they were given, changed in place; nothing is returned to free.
struct Constraint_list;

// Masters: "N_4_PLIB" (run variable) minus one, 9 when unset, none below 2.
Constraint_list *plib_msa(Constraint_list *CL);
// Adds the library of every sequence against master i.
Constraint_list *add_seq2cl(int i, Constraint_list *CL);
// The sequence outside used[0..n-1] whose summed entry weight per residue is
// smallest (lowest index on ties), -1 when there is none.
int cl2worst_seq(Constraint_list *CL, const int *used, int n);
