#pragma once
// Rewriting a whole library: relaxation (every entry re-weighted by how well
// the partners of its two residues agree, the sequences shared among
// threads; a packed library (Constraint_list.packed) is relaxed as it is and
// becomes the rows of the entries kept, or stays packed while
// Constraint_list.keep_packed asks for it), transitive extension, the RNA
// base-pair extension, and the "4gp" re-scoring and expansion. All return
// the library they were given, changed in place (a packed one unpacked
// first); nothing is returned to free but the table of relax_weights.
struct Constraint_list;

Constraint_list *relax_constraint_list(Constraint_list *CL);
// k threads; n is only printed.
Constraint_list *fork_relax_constraint_list(Constraint_list *CL, int k, int n);
// The relaxed weight of every entry of the rows of residues 1..len, in
// residue-index order, before filtering; CL is left unchanged (a packed one
// unpacked). plain: the reference loop (also used whenever a weight is
// negative or above 65535).
// Caller frees with vfree; NULL when CL has no residue index.
int *relax_weights(Constraint_list *CL, int plain);
Constraint_list *extend_constraint_list(Constraint_list *CL);
Constraint_list *rna_lib_extension(Constraint_list *CL, Constraint_list *R);
Constraint_list *nfork_relax_constraint_list_4gp(Constraint_list *CL);
Constraint_list *relax_constraint_list_4gp(Constraint_list *CL);
Constraint_list *fork_relax_constraint_list_4gp(Constraint_list *CL);
Constraint_list *expand_constraint_list_4gp(Constraint_list *CL, int T);
