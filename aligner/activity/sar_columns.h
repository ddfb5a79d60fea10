#pragma once
// Column analyses of the activity analyses: every alignment column (or pair
// of columns) rated by how its residues go with each compound's activity,
// the per-column report and the simple predictor that uses each compound's
// best column. M is compound-major: row i is compound i, place k belongs to
// alignment row k. The column table is kept for the run (grown to fit
// larger inputs); raw scores add up over repeated calls in one run.
// Nothing returned here needs freeing.
#include <string>
#include <vector>

struct Alignment;

struct Sar_column_entry {
  int raw;      // sum of 10 x the column score over the calls of the run
  int residue;  // best residue (method 1), '-' when none
  int z;        // 10 x z-score of raw among the compound's columns
  int column;
};

// Column scores of an activity row against a column (only the first
// strlen(activity) places count); any gap gives 0 with threshold 0.
// Integer strings hold -1 at gaps. best keeps its value unless method 1
// sets it. The digit is the method number:
// 1: the best score of one residue over the actives that hold it;
double sar_vs_iseq1(const char *activity, const std::vector<int> &column, double threshold, int **sim, int *best);
// 2: as 1 for each letter, every pair of rows weighted by sim (row x row, in %);
double sar_vs_seq2(const char *activity, const char *column, double threshold, int **sim, int *best);
// 3: the score of the set of residues the actives hold;
double sar_vs_seq3(const char *activity, const char *column, double threshold, int **sim, int *best);
// 4: 100 x the share of inactives without a residue every active holds;
double sar_vs_iseq4(const char *activity, const std::vector<int> &column, double threshold, int **sim, int *best);
// 5: as 3, but 0 when an inactive holds one of those residues.
double sar_vs_seq5(const char *activity, const char *column, double threshold, int **sim, int *best);
// The character codes of text, for the integer methods.
std::vector<int> seq2iseq(const char *text);
// 256 x code of s + code of t per place, -1 where either is a gap.
std::vector<int> pair_seq2seq(const char *s, const char *t);

// The column table [compound][column] ("_METHOD_" 1 to 5, default 3).
const std::vector<std::vector<Sar_column_entry>> &simple_sar_analyze_col(Alignment *A, Alignment *M,
                                                                          const char *parameters);
void simple_sar_predict(Alignment *A, Alignment *M, const char *parameters);
void display_simple_sar_analyze_col(Alignment *A, Alignment *M, const char *parameters);

struct Sar_pair_entry {
  int compound, p, q, score;
};
// The ten best pairs of every compound, sorted by score, ended by an entry
// whose compound is -1.
std::vector<Sar_pair_entry> simple_sar_analyze_pair_col(Alignment *A, Alignment *M);
void display_simple_sar_analyze_pair_col(Alignment *A, Alignment *M, const char *parameters);
