#pragma once
// Merging one library into another: every entry of A is added, one
// direction at a time, to B (translated into B's sequences when the two
// sets differ). A frozen A gives only what changed since its freeze.
struct Constraint_list;

Constraint_list *merge_constraint_list(Constraint_list *A, Constraint_list *B, const char *mode);
