#pragma once
// Evaluation of an alignment by the intra-sequence contacts of its rows
// (a contact library: entries linking two residues of one sequence), the
// trees of the rows built from that agreement (per column replicate, kept
// on the alignment as its tree list) and the scores of a sequence group
// against those trees.
//
// Settings read from the environment at every call: TREE_GAP_4_ZORVAK
// (largest gap fraction of a usable column, 0.5), TREE_MODE_4_ZORVAK ("nj"
// or "upgma") and REPLICATES_4_ZORVAK ("columns", a count, or unset for no
// tree).
//
// Ownership: struc_evaluate4zorvak and treealn_evaluate4zorvak return a new
// score alignment (free_aln); the tree list they make or read stays on A
// (A owns it). Rows of A without contact data are left out of a filtered
// copy in the "contacts" and "distances" modes: A's rows never change.
// evaluate_tree_group scores the rows of the last alignment of A's tree
// list chain in place and returns it (owned by its chain, or A itself).
struct Alignment;
struct Constraint_list;
struct Sequence;

// mode: null or "vemlor" (contact potential under a matrix), "contacts",
// "distances"; min_sep: smallest residue separation of a used contact;
// matrix: the potential's matrix (null or "vemlor": vemlorR for RNA, else
// vemlorP).
Alignment *struc_evaluate4zorvak(Alignment *A, Constraint_list *CL, const char *mode, float threshold, int min_sep,
                                 const char *matrix);
// The group's clade scores over A's trees, spread over the columns each
// tree came from; null when A is null.
Alignment *treealn_evaluate4zorvak(Alignment *A, Sequence *group);
// Every tree row gets "GSCORE: %.2f" in its comment and 100 x score.
Alignment *evaluate_tree_group(Alignment *A, Sequence *group);
// The "rna" mode of the evaluation dispatch (library/evaluation.h).
void connect_contact_evaluation(void);
