#pragma once
// Small utilities of the lower subsystems that need services of the layers
// above them, so they live here: the mutation of a sign vector (it draws
// from the pairwise layer's additive random generator) and the segments of
// a sequence set that a library does not cover yet (they read the
// library's undefined residues).
//
// Ownership: get_nol_seq returns a new table of n + 1 rows of 3 ints
// (free_int); mutate_sol changes the vector in place.
struct Constraint_list;
struct Sequence;

// Flips the sign of one element of sol (chosen with addrand); its index, or
// -1 when n < 1.
int mutate_sol(int *sol, int n);
// For each of the n coordinates (sequence, residue from 1) of coor: the
// triplet (sequence, residue, length) of the run of residues after it that
// neither an undefined library entry nor a given coordinate covers (0 when
// the next residue is covered or past the end). Row n is all zero.
int **get_nol_seq(Constraint_list *CL, int **coor, int n, Sequence *S);
