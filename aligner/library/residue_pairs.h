#pragma once
// Entry store of the residue-pair library. Stand-in: the store is not built,
// so adding an entry ends the run with a "not available" message.
struct Constraint_list;

// Adds the residue pair of an entry vector ([0] partner sequence, [1] partner
// residue, [2] weight, [3] consistency count, [4] misc, [5] sequence, [6]
// residue, [7] 0: both directions) to the library; returns CL.
Constraint_list *add_entry2list(int *entry, Constraint_list *CL);
