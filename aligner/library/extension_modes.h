#pragma once
// Extension modes: the name table that sets a library's residue-pair scorer
// (Constraint_list.evaluate_residue_pair) and column cost
// (Constraint_list.get_dp_cost), and the call that primes the scorer's
// process-wide set-up before an alignment starts. Nothing is allocated.
struct Constraint_list;

// Null CL: a warning, null. An unknown name on a library without a matrix
// ends the run (status 1).
Constraint_list *choose_extension_mode(const char *name, Constraint_list *CL);
// 1 after one scorer call on residue 1 of sequences 0 and 1; 0 when there is
// no scorer or fewer than two non-empty sequences.
int initialize_scoring_scheme(Constraint_list *CL);
