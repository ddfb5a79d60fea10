#pragma once
// K best non-intersecting local alignments of two row groups (the SIM
// procedure of Huang and Miller): a linear-space pass keeps the K best
// candidates by their start cells; the best one is re-aligned exactly in
// linear space, its aligned pairs are excluded from every later alignment,
// and only the box that the exclusion can affect is computed again.
// Scores are on the library's x10 scale: a column pair scores
// CL->get_dp_cost, a gap of k positions costs 10 |gop| + 10 k |gep|.
// Each reported alignment becomes one link of the chain hung from A->next
// (owned by A; free_aln(A) frees it); links left from an earlier call are
// reused and the ones not needed are freed. The work storage of a call is
// its own and released when it returns.
struct Alignment;
struct Constraint_list;

// Reports up to K = CL->lalign_n_top alignments of the first rows' groups
// ls[0] and ls[1] (999 counts as 998; -t reports at most 999 while their
// score is at least t; 0 reports none). When both groups start with the same
// row the trivial diagonal is never reported. Each link holds the rows of
// both groups (group 1 first) over the alignment's columns, with len_aln,
// nseq, score_aln (the alignment's score), score (percent identity) and
// order[row][1] moved on by the residues before its first column. The rows
// of A are padded to one length. Returns 1.
int sim_pair_wise_lalign(Alignment *A, int *ns, int **ls, Constraint_list *CL);
