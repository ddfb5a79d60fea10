#pragma once
// Rewriting a whole library: relaxation (every entry re-weighted by how well
// the partners of its two residues agree, in k child processes that each hand
// back the new weights of their own sequences' rows), transitive extension,
// the RNA base-pair extension, and the "4gp" re-scoring and expansion. All
// return the library they were given, changed in place; nothing is returned
// to free. The relaxation scratch table is kept for the process.
struct Constraint_list;

Constraint_list *relax_constraint_list(Constraint_list *CL);
// k children; n is only printed.
Constraint_list *fork_relax_constraint_list(Constraint_list *CL, int k, int n);
Constraint_list *extend_constraint_list(Constraint_list *CL);
Constraint_list *rna_lib_extension(Constraint_list *CL, Constraint_list *R);
Constraint_list *nfork_relax_constraint_list_4gp(Constraint_list *CL);
Constraint_list *relax_constraint_list_4gp(Constraint_list *CL);
Constraint_list *fork_relax_constraint_list_4gp(Constraint_list *CL);
Constraint_list *expand_constraint_list_4gp(Constraint_list *CL, int T);
