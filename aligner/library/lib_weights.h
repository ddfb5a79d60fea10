#pragma once
// Library weighting and the reference maxima: a constant factor, sequence
// weights (built-in, from a weight file, or none) and the largest entry
// weight (Constraint_list.max_value) and largest summed weight of one residue
// (Constraint_list.max_ext_value) that the consistency scores divide by.
//
// Ownership: compute_zorvak_weight returns a new Weights (free_weights);
// weight_constraint_list hands the Weights it applied to the library
// (Constraint_list.weights, released with the library), replacing any
// earlier one.
struct Constraint_list;
struct Weights;

Constraint_list *weight_constraint_list(Constraint_list *CL, const char *mode);
// Needs the library's similarity matrix (Constraint_list.distance_matrix).
Weights *compute_zorvak_weight(Constraint_list *CL);
Constraint_list *re_weight_constraint_list(Constraint_list *CL, Weights *W);
Constraint_list *set_weight4constraint_list(Constraint_list *CL, int factor);
Constraint_list *evaluate_constraint_list_reference(Constraint_list *CL);
