#pragma once
// Profile-profile scores: the column records (as sub_aln2count_mat2 makes
// them: [0] letters, [1] bound of the entries, [2] gaps, then letter, count,
// percent triples from position 3) compared under the library's matrix, the
// name table of the profile functions, and the wrappers that score a residue
// pair through the profiles attached to its sequences ("_R_" templates).
// The name table, the exponential table and the single-residue record are
// made on first use and kept for the process; nothing is returned to free.
struct Constraint_list;
struct Alignment;

typedef int (*Profile_func)(int *prf1, int *prf2, Constraint_list *CL);

int cw_profile_profile(int *c1, int *c2, Constraint_list *CL);
int cw_profile_profile_ref(int *c1, int *c2, Constraint_list *CL);
int cw_profile_profile_old(int *c1, int *c2, Constraint_list *CL);
int cw_profile_profile_count(int *c1, int *c2, Constraint_list *CL);
int muscle_profile_profile(int *c1, int *c2, Constraint_list *CL);
int channel_profile_profile(int *c1, int *c2, Constraint_list *CL);
// name (a buffer of at least 100 chars, or null) receives the row's name.
// An unknown name ends the run.
Profile_func get_profile_mode_function(char *name, Profile_func f);

int generic_evaluate_profile_score(Constraint_list *CL, Alignment *P1, int s1, int r1, Alignment *P2, int s2, int r2,
                                   Profile_func f);
int evaluate_profile_score(Constraint_list *CL, Alignment *P1, int s1, int r1, Alignment *P2, int s2, int r2);
int evaluate_aln_profile_score(Constraint_list *CL, int s1, int r1, int s2, int r2);
int evaluate_blast_profile_score(Constraint_list *CL, int s1, int r1, int s2, int r2);
// Whether sequence s of CL->S carries an "_R_" profile.
int seq_has_profile(Constraint_list *CL, int s);
