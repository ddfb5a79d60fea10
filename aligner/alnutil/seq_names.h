#pragma once
// Names of rows and sequences: renaming, unique names, look-ups, the names of
// removed sequences kept in header comments, template-list lines built from
// tagged names, header swaps and coordinates written into names.
// Names are compared on their first 100 characters and the last of several
// equal names wins, unless a function says otherwise. Look-ups over many
// names go through hash maps that keep that rule.
// Ownership: get_name_index returns an int array (vfree); rm_name_tag a list
// (free_char). The other functions change their arguments in place.

struct Alignment;
struct Sequence;

// pairs[i][0] old name, pairs[i][1] new name; ends at an empty old name.
Alignment *rename_seq_in_aln(Alignment *A, char ***pairs);
Sequence *rename_seq_in_seq(Sequence *S, char ***pairs);

// 0 when the n names differ; else the number (from 1) of the first name seen
// again later, after renaming the k-th further copy of a name to name_k.
// The names must be accounted blocks (they grow to hold the new names).
int name_list2unique_name_list(int n, char **names);
Alignment *aln2unique_name_aln(Alignment *A);
Sequence *seq2unique_name_seq(Sequence *S);

int seq_name2index(const char *name, Sequence *S);
int *get_name_index(char **names, int n, char **list, int m);
Alignment *seq_name2removed_seq_name(Sequence *S, Alignment *A, float **distance);
char **rm_name_tag(char **lines, int n, const char *tag);
Sequence *swap_header(Sequence *S, Sequence *H);
char *seq_name2coor(char *name, int *start, int *end, char delimiter);
