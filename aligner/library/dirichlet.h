#pragma once
// Dirichlet mixture priors over the 20 amino acids: the built-in nine-
// component mixture estimated from BLOCKS, mixture files, the posterior
// amino-acid log probabilities of a count vector, the log-Beta functions
// they rest on, amino-acid codes (a = 0 .. y = 19), and a matrix-based letter
// estimate.
// Process-wide state (built on first use, kept until exit, not reentrant):
// the built-in mixture, the lgamma look-up table, the result buffers of
// compute_dirichlet_p and compute_matrix_p, the code tables and the
// pam250mt matrix. A caller that keeps a buffer's values copies them.
// Ownership: read_dirichlet returns a new Mixture (free_mixture); aln2prf
// and prf2dmx return their table (the one given when it has len rows, else
// a new one; free_double).

struct Alignment;

struct Mixture {
  int n_comp;         // components (9)
  double *log_B;      // log B(alpha_i)
  double *log_post;   // log posterior terms of the last count vector
  double **alpha;     // n_comp x 20 pseudocounts
  double *weight;     // mixture coefficients q_i
  double *alpha_sum;  // sum over j of alpha_ij
  int n_letters;      // 20
  int count_sum;      // total of the last count vector (truncated)
};

// Code of a letter (case ignored); b, j, o, u take the code of a, i, n, t;
// 'x', 'z' and non-letters end the run.
int dirichlet_code(char c);
// 265 entries indexed by character (and by offset from 'a'): code or -1.
int *aa2dirichlet_code_lu();
// The lower-case letter of every code 0 .. 19.
int *dirichlet_code2aa_lu();

// A mixture file of nine records (q, total alpha, 20 alphas, read with
// "%f"; echoed on standard error), or the built-in mixture for null.
Mixture *read_dirichlet(const char *file);
void free_mixture(Mixture *D);

// Per column, the 20 frequencies of the listed rows (all rows when n, rows
// or len is 0: then len is the alignment length).
double **aln2prf(Alignment *A, int n, int *rows, int len, double **prf);
// The 20 posterior log probabilities of 20 counts under the built-in
// mixture (module buffer).
double *compute_dirichlet_p(double *counts);
// Row i of out: compute_dirichlet_p(prf[i]).
double **prf2dmx(double **prf, double **out, int len);
double compute_X(double *counts, int j, Mixture *D);
// lup[i][j][k] = lgamma(k + alpha_ij) for k below 100 (kept per mixture);
// counts of 100 and more are computed directly by the users of the table.
double ***make_lup_table(Mixture *D);
// log B(counts + alpha_i) of mixture component i, the lgamma of each letter
// read from the look-up table (counts cut to whole numbers there);
// double_logB takes a plain vector.
double double_logB2(int i, double *counts, Mixture *D);
// double_logB2 less the component's own log B(alpha_i).
double compute_exponant(double *counts, int i, Mixture *D);
double double_logB(double *x, int n);
double float_logB(float *x, int n);  // n at most 1000
double int_logB(int *x, int n);      // n at most 1000
double *precompute_log_B(double *out, Mixture *D);
// 26 letter scores in percent from pam250mt and the 26 letter values v
// (module buffer).
double *compute_matrix_p(double *v);
double lgamma2(double x);  // lgamma, under the name the formulas use

// Diagnostic entry: prints the posterior probabilities of a column of half
// 'y', half 'k', then their total, and ends the run with status 0.
[[noreturn]] void sb();
