#pragma once
// Ten named residue-pair scoring slots ("custom_pair_score_function1" to
// "custom_pair_score_function10") that the structure pair set-up selects by
// name. Slots 2 to 10 score every pair 0. Slot 1 is a test hook: it writes
// the file "test_file" with the strings of the structure parameters of
// sequence 0's alpha-carbon trace, then "\nTEST OK", and ends the run
// (status 0). The structures live in a higher layer, which connects the
// reader of those strings (connect_custom_score_strings).
struct Constraint_list;

// The strings held for sequence 0 of CL (their number in n); null for none.
typedef char **(*Custom_score_strings)(Constraint_list *CL, int *n);
void connect_custom_score_strings(Custom_score_strings f);

typedef int (*Custom_pair_score)(Constraint_list *CL, int s1, int r1, int s2, int r2);
// The slot of a name, null when the name is none of the ten.
Custom_pair_score custom_pair_score_function(const char *name);

// Slot 1: the test hook above (writes "test_file", ends the run).
int custom_pair_score_function1(Constraint_list *CL, int s1, int r1, int s2, int r2);
// Slots 2 to 10: 0 for every pair.
int custom_pair_score_function2(Constraint_list *CL, int s1, int r1, int s2, int r2);
int custom_pair_score_function3(Constraint_list *CL, int s1, int r1, int s2, int r2);
int custom_pair_score_function4(Constraint_list *CL, int s1, int r1, int s2, int r2);
int custom_pair_score_function5(Constraint_list *CL, int s1, int r1, int s2, int r2);
int custom_pair_score_function6(Constraint_list *CL, int s1, int r1, int s2, int r2);
int custom_pair_score_function7(Constraint_list *CL, int s1, int r1, int s2, int r2);
int custom_pair_score_function8(Constraint_list *CL, int s1, int r1, int s2, int r2);
int custom_pair_score_function9(Constraint_list *CL, int s1, int r1, int s2, int r2);
int custom_pair_score_function10(Constraint_list *CL, int s1, int r1, int s2, int r2);
