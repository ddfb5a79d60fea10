// Constraint_list: the library of weighted residue pairs of one Sequence set
// (its residue index) and the run parameters every later phase reads.
//
// Ownership: a list made by declare_constraint_list owns param, master,
// struc_to_use, weights, distance_matrix, translation, entry_file, matrix,
// ssec_matrix, prot_blast, pdb_blast, fennic, seq_for_quadruplet,
// residue_index, packed and comments; it never owns S (free_constraint_list returns
// it, free_constraint_list_full releases it too). A soft copy (copy_mode 1)
// shares everything with its source and must be freed first; a hard copy
// (copy_mode 2) owns copies of everything, S included (free it with
// free_constraint_list_full), and also its out_aln_format and
// packed_seq_index. frozen_len, frozen_rows, ca_trace, log_stream, sw_defined_pairs and
// ref_aln are never released here.
//
// The residue index: per sequence a block of len + 2 addresses; entries 0 to
// len are int lists whose first int counts the ints in use (itself included),
// the last address stays null.
#ifndef ZV_LIBRARY_CONSTRAINT_LIST_H
#define ZV_LIBRARY_CONSTRAINT_LIST_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "records/alignment.h"
#include "records/sequence.h"
#include "records/small_records.h"

struct Ca_trace;
struct Constraint_list;
struct Packed_library;

typedef int (*Dp_cost_func)(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                            int col2, Constraint_list *CL);
typedef int (*Profile_func)(int *prf1, int *prf2, Constraint_list *CL);
typedef int (*Residue_pair_func)(Constraint_list *CL, int s1, int r1, int s2, int r2);
typedef int (*Pair_wise_func)(Alignment *A, int *ns, int **ls, Constraint_list *CL);

struct Constraint_list {
  ZV_param *param;
  int copy_mode;
  Constraint_list *copy_source;
  Sequence *S;
  int *master;
  int n_master;
  Sequence *struc_to_use;
  char align_pdb_param_file[501];
  char align_pdb_hasch_mode[501];
  Weights *weights;
  Distance_matrix *distance_matrix;
  int *translation;
  char **out_aln_format;
  int **packed_seq_index;
  FILE *entry_file;
  int **matrix;
  char rna_lib[501];
  int ne;
  char list_name[1000];
  int entry_len;
  uint64_t el_size;
  int normalise;
  int max_ext_value;
  int max_value;  // the largest entry weight (max_weight of the scores)
  int filter_lib;
  int pw_parameters_set;
  int gop;
  int gep;
  int f_gop;
  int f_gep;
  int nomatch;
  int tg_mode;
  char dp_mode[501];
  int maximise;
  char sim_matrix[501];
  char matrix_name[501];
  float diagonal_threshold;
  int ktup;
  int diag_mode;
  int ndiag;
  int lalign_n_top;
  int sw_min_dist;
  char **ssec_matrix;
  int ssec_mode;
  char tree_mode[501];
  char distance_matrix_mode[501];
  char distance_matrix_sim_mode[501];
  Alignment *ref_aln;
  Dp_cost_func get_dp_cost;
  Profile_func profile_mode;
  char profile_comparison[501];
  Residue_pair_func evaluate_residue_pair;
  Pair_wise_func pair_wise;
  int weight_field;
  int max_n_pair;
  Blast_param *prot_blast;
  Blast_param *pdb_blast;
  int split;
  int split_nseq_thres;
  int split_score_thres;
  char method_log[1000];
  char evaluate_mode[1100];
  Fennic *fennic;
  int ****sw_defined_pairs;  // [s1][s2][r1] -> flags over r2, or null
  int *seq_for_quadruplet;
  int extend_jit;
  int do_self;
  int ***residue_index;
  int **frozen_len;
  int ***frozen_rows;  // the rows' used ints at the freeze (unfreeze_constraint_list frees)
  Ca_trace **ca_trace;
  int cpu;
  FILE *log_stream;
  char multi_core[100];
  char lib_list[508];
  char *comments;
  // Settings the driver and the analyses keep with the library.
  int extend_threshold;
  int extend_seq;
  int reverse_seq;
  char method_evaluate_mode[501];
  char genepred_score[501];
  int nseq_for_quadruplet;
  int check_pdb_status;
  char clean_mode[501];
  char compact_mode[501];
  // Entries held packed (packed_library.h), while the residue-index rows
  // stay empty: from library production to the relaxation, or beyond when
  // every later reader reads them packed; keep_packed asks library
  // production and the relaxation to leave them so (library production then
  // holds them compact, 3 bytes an entry, until the relaxation).
  Packed_library *packed;
  int keep_packed;
  // Where library production shows the progress of its jobs while the log
  // stream is muted (a descriptor read in place of a child); null: on the
  // log stream.
  FILE *progress_stream;
};

// L must be null (the retired form ends the process).
Constraint_list *declare_constraint_list(Sequence *S, const char *name, Constraint_list *L, int ne, FILE *fp,
                                         int **matrix);
Constraint_list *declare_constraint_list_simple(Sequence *S);
// mode 1: soft copy, mode 2: hard copy.
Constraint_list *copy_constraint_list(Constraint_list *CL, int mode);
Constraint_list *duplicate_constraint_list_soft(Constraint_list *CL);
Constraint_list *duplicate_constraint_list(Constraint_list *CL);
// Record copy sharing S and the parameters, with a new empty residue index and
// no matrix; free with free_constraint_list4lib_computation.
Constraint_list *duplicate_constraint_list4lib_computation(Constraint_list *CL);
Constraint_list *free_constraint_list4lib_computation(Constraint_list *CL);
// Returns the list's S, which stays the caller's.
Sequence *free_constraint_list(Constraint_list *CL);
Sequence *free_constraint_list_full(Constraint_list *CL);
int ***declare_residue_index(Sequence *S);    // free_arrayN(index, 3)
int ***duplicate_residue_index(int ***index);  // free_arrayN(copy, 3)

#endif
