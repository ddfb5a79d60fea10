#pragma once
// Gorbel sequences: strings of symbols with parallel channels, joined into
// one string of equal channel blocks, scored per channel with a gorbel
// matrix (scores x 1000, gap score of letter x in M[x - 'A'][60]) and
// aligned globally. The matrices loaded by gorbel_score stay loaded for the
// process (free_gorbel_scoring releases them); the first year of a joined
// sequence is kept in a process-wide table keyed by its string.

struct Alignment;
struct Constraint_list;
struct Sequence;

// The symbol index that stands for a gap.
enum { GORBEL_GAP = 60 };

// Joins the channels in place (nseq becomes nseq / nch) and records each
// joined string's first year ("FIRSTYEAR%d" in the first channel's comment).
Sequence *seq2gorbel_seq(Sequence *S, int nch);
int gorbel_first_year(const char *joined);

// Score of position i of s1 against position j of s2 over all channels; a
// null string stands for a gap when its position is GORBEL_GAP.
int gorbel_score(const char *s1, int i, const char *s2, int j, char **names, const double *gap, int nch,
                 double factor, const char *parameters);
// Terminal gap factor of align_gorbel_sequences (default 0.5).
void set_gorbel_tg_factor(double factor);
double get_gorbel_tg_factor(void);
// A new two-row alignment (row 0 from s1); free with free_aln.
Alignment *align_gorbel_sequences(const char *s1, const char *s2, char **names, const double *gap, int nch,
                                  const char *parameters);
float gorbel_aln2id(Alignment *A, int mode);
float gorbel_aln2delta_age(Alignment *A, int a, int b, int age_a, int age_b);
// dp_mode "gorbel_pair_wise": the first rows of both groups under CL->matrix.
int gorbel_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// Frees the loaded matrices and forgets the scoring settings.
void free_gorbel_scoring(void);
