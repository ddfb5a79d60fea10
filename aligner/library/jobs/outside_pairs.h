#pragma once
// Library actions that run an outside structure or profile aligner on one
// pair of sequences and add its result to the library: sap_pair (sap, or
// SAP_4_ZORVAK, on the two structure templates, its result kept in the
// cache folder) and hh_pair (hhalign on the two profile templates).
// Programs run from argument vectors, never through a shell; template names
// become cache file names only through safe_cache_name.
//
// Ownership: the actions return the list they were given; temporary files
// go to the run's temporary list, sap results to the removal list.
struct Constraint_list;
struct Job_ZV;

// seq: the job's sequence list text ("2 i j"); weight: the method's WEIGHT.
Constraint_list *sap_pair(const char *seq, const char *weight, Constraint_list *CL);
Constraint_list *hh_pair(const char *seq, Constraint_list *CL);
// The weight of n aligned pairs of which same are identical under the text.
int sap_weight(const char *weight, int same, int n);
// A name as one file name of the cache folder: characters other than
// letters, digits, '.', '_' and '-' become '_', and so does a leading '.'.
char *safe_cache_name(const char *name);  // vfree

// The dispatcher connected to seq2list: 1 when it ran the job's action.
int run_outside_pair_action(Job_ZV *job, Constraint_list **result);
void connect_outside_pair_actions();
