// Option declaration routine. Each call of get_cl_param declares one option
// (name and aliases, type word, number of values, default, default when set,
// range, usage text), reads its values from the argument vector into the
// caller's destinations, checks them and logs one line; a closing call with a
// null name rejects every option word that no declaration named and empties
// the name registry (private to this module; it grows as needed).
//
// After usage come, for a declaration: the destination, then the texts
// default, default-when-set, minimum and maximum. Destinations by type word:
//   "S", "R_F", "W_F": char ** (one string slot per value);
//   "D": int *; "F": float *; "FL": int * (the switch, usually the set flag).
// String slots must be accounted blocks (vcalloc, declare_char rows) or null:
// a slot too short for its value is grown with vrealloc (its address in the
// caller's array changes), a null slot gets a new block; "NULL" defaults
// release slot 0 and set it to null. Slots stay the caller's to free.
// The destination must have room for max_n_val values.
#ifndef ZV_RUNTIME_CL_PARAM_H
#define ZV_RUNTIME_CL_PARAM_H

#include <cstdio>

// Returns the number of values read (0 on the help and closing paths).
int get_cl_param(int argc, char **argv, FILE **fp, const char *para_name, int *set_flag, const char *type,
                 int optional, int max_n_val, const char *usage, ...);

#endif
