#pragma once
// Pair hidden Markov model shared by the pairwise engines: the built-in
// parameter sets (chosen by the run's sequence type), pair emissions derived
// from a named substitution matrix, the log-space model tables
// (ProbabilisticModel) and the per-cell emission tables of two row groups
// (get_tot_prob, get_tot_prob2).
// States: 0 match, 2k+1 insertion in group 1, 2k+2 insertion in group 2, for
// k < NumInsertStates; NumMatrixTypes = 2 NumInsertStates + 1.
// A model made by declare_pair_hmm_model is the caller's (free_pair_hmm_model).
// The working copies of the default emissions (one per sequence type) and
// the name that get_emitPairs applied last are kept for the process.
// Emission tables: TmatchProb holds (L1 + 1) x (L2 + 1) floats, cell (i, j)
// at i * (L2 + 1) + j; TinsProb is [2][NumMatrixTypes][max(L1, L2) + 1]; both
// belong to the caller, and L1, L2 are the lengths of the groups' first rows.

struct Alignment;
struct Constraint_list;

// Built-in tables (alphabet order of each set).
extern const char alphabetDefault[];         // "ARNDCQEGHILKMFPSTWYV"
extern const char DNAalphabetDefault[];      // "ACGUTN"
extern const char RNAalphabetDefault[];      // "ACGUTN"
extern const float emitSingleDefault[20];
extern const float emitPairsDefault[20][20];  // lower triangle; sums to 1 as a square
extern const float DNAemitSingleDefault[6];
extern const float RNAemitSingleDefault[6];
extern const float RNAemitPairsDefault[6][6];  // lower triangle
extern const float initDistrib2Default[5];
extern const float gapOpen2Default[4];
extern const float gapExtend2Default[4];
extern const float initDistrib1Default[3];
extern const float gapOpen1Default[2];
extern const float gapExtend1Default[2];
extern const float DNAgapOpen2Default[2];
extern const float DNAgapExtend2Default[2];
extern const float RNAgapOpen2Default[4];
extern const float RNAgapExtend2Default[4];

struct Pair_hmm_model {
  int NumMatrixTypes;
  int NumInsertStates;
  float *emitSingle;          // [256] probabilities
  float **emitPairs;          // [256][256] probabilities
  float **transMat;           // transition probabilities
  float *initialDistribution; // log
  float **transProb;          // log
  float **insProb;            // [256][NumMatrixTypes] log
  float **matchProb;          // [256][256] log
  int letter_means;           // 1: the engine's tables are get_tot_prob's (RNA runs), else get_tot_prob2's
};

// The model of the posterior engine for a run type: "PROTEIN" (three states
// when NOBIPHASIC is a non-zero number, else five), "DNA" or "RNA"; the
// protein pair emissions come from matrix_name unless it is empty or
// "default". Any other type ends the run with a message naming it.
Pair_hmm_model *declare_pair_hmm_model(const char *seq_type, const char *matrix_name);
Pair_hmm_model *free_pair_hmm_model(Pair_hmm_model *M);  // null is accepted; returns null

// Derives the pair emissions p (n x n, n = strlen(alphabet)) from a matrix:
// p[i][j] = s[i] s[j] 2^(M/2), normalised to sum 1. Leaves p unchanged for a
// null, empty or "default" name and for the name applied last. A name that
// is no matrix ends the run. Returns p.
float **get_emitPairs(const char *matrix_name, const char *alphabet, float **p, const float *s);

// Fills transMat and the log tables from the probabilities.
void ProbabilisticModel(int NumMatrixTypes, int NumInsertStates, const float *initDistribMat,
                        const float *emitSingle, float **emitPairs, const float *gapOpen, const float *gapExtend,
                        float **transMat, float *initialDistribution, float **matchProb, float **insProb,
                        float **transProb);

// Emission tables of groups ls[0] (rows of A1) and ls[1] (rows of A2):
// get_tot_prob averages the letters a to z of each column (RNA runs),
// get_tot_prob2 weighs 20-letter amino-acid profiles (every other run; row 0
// and column 0 of TmatchProb are left as they are). With mode 'C' a group
// whose first row's sequence in CL->S has a profile template (one column per
// residue, else the run ends) is read as all rows of that profile; mode 'B'
// reads the groups as given. Return 1.
int get_tot_prob(Alignment *A1, Alignment *A2, int *ns, int **ls, int NumMatrixTypes, float **matchProb,
                 float **insProb, float *TmatchProb, float ***TinsProb, Constraint_list *CL, int mode);
int get_tot_prob2(Alignment *A1, Alignment *A2, int *ns, int **ls, int NumMatrixTypes, float **matchProb,
                  float **insProb, float *TmatchProb, float ***TinsProb, Constraint_list *CL, int mode);

// Letter classes of plain sequences. For a model whose tables are
// get_tot_prob2's: 0 to 19 the profile letters "acdefghiklmnpqrstvwy" in
// either case, 20 any other byte. For one whose tables are get_tot_prob's
// (letter_means): 0 to 25 the letters a to z in either case, 26 '-', 27 any
// other byte.
enum { PAIR_HMM_CLASSES = 28 };
int pair_hmm_letter_class(unsigned char c, int letter_means);
// The cells the model's emission-table function gives two plain sequences,
// by class: tm[a][b] the match cell of a residue of class a against one of
// class b, ti[a] the insertion cell of a residue of class a (the same in
// every state). Classes the model does not use are 0.
void pair_hmm_class_tables(const Pair_hmm_model *M, float tm[][PAIR_HMM_CLASSES], float ti[PAIR_HMM_CLASSES]);
// True when get_tot_prob and get_tot_prob2 in mode 'C' read the groups as
// two plain sequences: one row each, neither with a profile template.
bool pair_hmm_plain_sequences(Alignment *A1, Alignment *A2, int *ns, int **ls, Constraint_list *CL);
