#pragma once
// Alignment records and the alignment stack. Every live Alignment is
// registered on the stack; free_aln releases only registered alignments (a
// second free_aln of the same record does nothing) and returns the Sequence
// it pointed to, which the alignment never owns. declare_*, copy_aln with a
// null target and extract_sub_aln* return new registered alignments that the
// caller frees with free_aln.

struct Sequence;
struct Profile;
struct Constraint_list;

struct Alignment {
  int max_len;
  int min_len;
  int *len;              // residues per row
  int declared_len;      // width of every seq_al row, terminator included
  int max_n_seq;         // rows allocated
  int nseq;              // rows in use
  int len_aln;           // columns
  char *header_comment;
  char **file;           // per row, sized to its text (set_text_row; at most 299 characters)
  char **seq_comment;    // per row, sized to its text (set_text_row)
  char **aln_comment;    // per row, sized to its text (set_text_row)
  char **name;           // 101 per row
  char **expanded_order; // shared by copies
  char **tree_order;     // per row, sized to its text (set_text_row)
  char **seq_al;         // declared_len per row
  int **order;           // 5 per row: seq index, residues before, segment start/end, rows stood for
  Profile *P;            // owned
  Sequence *S;           // never owned
  void *dp_result;       // pairwise engine path; shared, never released here
  Constraint_list *CL;   // shared, never released here
  int **res_cache;
  int **cdna_cache;
  float *col_weight;     // neither copied nor released here
  Alignment *tree_list;  // owned, not copied
  int **tree_columns;    // owned, not copied
  double **tree_dist_mat;
  int *score_seq;
  int **score_res;       // shared by copies
  int score_aln;
  int score;
  int n_tied_paths;
  int cpu;
  int aux_score;
  int output_res_num;
  int residue_case;
  int expand;
  int output_tm;
  int **viterbi_pos;
  Alignment *next;       // owned, copied and released recursively
  int random_tag;
};

Alignment *declare_Alignment(Sequence *S);
Alignment *declare_aln(Sequence *S);
Alignment *declare_aln2(int nseq, int len);  // room for nseq rows of len, without a Sequence
Alignment *realloc_alignment2(Alignment *A, int nseq, int len);  // grows A (or a new one) to nseq rows of len
Alignment *realloc_aln2(Alignment *A, int nseq, int len);  // same as realloc_alignment2
Alignment *realloc_alignment(Alignment *A, int len);
Alignment *realloc_aln(Alignment *A, int len);
Alignment *copy_aln(Alignment *source, Alignment *target);
Alignment *extract_sub_aln(Alignment *A, int n, const int *rows);
Alignment *extract_sub_aln2(Alignment *A, int n, char **names);
Alignment *shrink_aln(Alignment *A, int n, const int *rows);
Sequence *free_Alignment(Alignment *A);
Sequence *free_aln(Alignment *A);
Alignment *free_data_in_aln(Alignment *A);
Alignment *update_aln_random_tag(Alignment *A);
int aln_stack(Alignment *A, int mode);  // '%' register, '$' unregister (1 when it was registered)
int aln_stack_size(void);               // live registered alignments

Alignment **declare_aln_array(int n);
Alignment **realloc_aln_array(Alignment **table, int change);
Alignment **free_aln_array(Alignment **table);
Alignment **cat_aln_list(Alignment **list, int start, int end, Alignment **target);
