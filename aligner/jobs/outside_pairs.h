#pragma once
// Library actions that run an outside structure, threading or profile
// aligner on one pair of sequences (seq_msa: on a group) and add its result
// to the library: sap_pair (sap, or SAP_4_ZORVAK, on the two structure
// templates, its result kept in the cache folder), srap_pair (the same on
// C3' traces), hh_pair (hhalign on the two profile templates), the actions
// run through the generic method script (rnapdb_pair, pdb_pair,
// thread_pair, pdbid_pair, profile_pair, seq_msa), lsqman_pair and the
// built-in structure aligners align_pdb_pair and align_pdb_pair_2. The
// pdb_pair and thread_pair records whose program is this aligner itself
// run align_pdb_pair on the structure templates (a threading pair with one
// structure is aligned as two sequences) instead of a child program.
// Programs run from argument vectors, never through a shell; names become
// cache file names only through safe_cache_name.
//
// Ownership: the actions return the list they were given (lsqman_pair
// returns null when lsqman never ran); temporary files go to the run's
// temporary list, sap results to the removal list.
struct Constraint_list;
struct Job_ZV;
struct ZV_method;

// seq: the job's sequence list text ("2 i j"); weight: the method's WEIGHT.
Constraint_list *sap_pair(const char *seq, const char *weight, Constraint_list *CL);
Constraint_list *hh_pair(const char *seq, Constraint_list *CL);
// The pairs of an hhalign table (-atab) as entries of s1 (i) and s2 (j): the
// column line ("i j score SS [probab]", the first line or the first with
// "score" after the lines hhsuite 3 writes before it) decides whether the
// weight is probab x 1000 or 500. Returns the number of pairs.
int hhalign_table2list(const char *table, int s1, int s2, Constraint_list *CL);
Constraint_list *srap_pair(const char *seq, const char *weight, Constraint_list *CL);
// A missing EXECUTABLE2 ends the run (profile_pair only reports it).
Constraint_list *rnapdb_pair(ZV_method *M, const char *seq, Constraint_list *CL);
Constraint_list *pdb_pair(ZV_method *M, const char *seq, Constraint_list *CL);
Constraint_list *thread_pair(ZV_method *M, const char *seq, Constraint_list *CL);
Constraint_list *pdbid_pair(ZV_method *M, const char *seq, Constraint_list *CL);
// A missing output file ends the run.
Constraint_list *profile_pair(ZV_method *M, const char *seq, Constraint_list *CL);
Constraint_list *lsqman_pair(const char *seq, Constraint_list *CL);
Constraint_list *align_pdb_pair(const char *seq, const char *dp_mode, const char *hasch_mode, const char *param_file,
                                Constraint_list *CL, Job_ZV *job);
Constraint_list *align_pdb_pair_2(const char *seq, Constraint_list *CL);
// M's EXECUTABLE2 becomes "blastn" or "blastp" (kept in the record).
Constraint_list *seq_msa(ZV_method *M, const char *seq, Constraint_list *CL);
// The weight of n aligned pairs of which same are identical under the text.
int sap_weight(const char *weight, int same, int n);
// A name as one file name of the cache folder: characters other than
// letters, digits, '.', '_' and '-' become '_', and so does a leading '.'.
char *safe_cache_name(const char *name);  // vfree

// The dispatcher connected to seq2list: 1 when it ran the job's action.
int run_outside_pair_action(Job_ZV *job, Constraint_list **result);
void connect_outside_pair_actions();
