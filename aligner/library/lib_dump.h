#pragma once
// Entry dumps: the private files that carry library entries between
// processes. A dump is a flat stream of "%d " integers, entry_len (7) per
// entry, in entry-vector order (s2, r2, weight, cons, misc, s1, r1); every
// stored direction is its own entry.
//
// A frozen library (freeze_constraint_list) dumps only what changed since
// the freeze: new entries as they are, and entries whose weight, cons or
// misc changed with their weight and the cons added since the freeze; so
// the reader, which keeps the larger weight and sums cons, ends up with each
// contribution counted once.
//
// The reader refuses a dump that is cut short (a last number without its
// blank, an incomplete entry) or holds anything but integers, and deletes
// the file it has read. Files are named by the caller (vtmpnam).
struct Constraint_list;
struct Sequence;

// Returns the number of entries written; a failed write is fatal.
int safe_dump_constraint_list(Constraint_list *CL, const char *path, const char *mode, Sequence *S);
int dump_constraint_list(Constraint_list *CL, const char *path, const char *mode);
Constraint_list *undump_constraint_list(Constraint_list *CL, const char *path);
