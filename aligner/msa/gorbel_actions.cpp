/*
 * Compares sequences pair by pair and turns the values into a table, a tree, a multiple alignment
 * or a sorted set; two further functions replace residues at random. The matrix comes from
 * gorbel_seq2gorbel_aln, which the tree, alignment and sort functions reach through distances(), a
 * wrapper that forces silent distance output. Keys found inside the parameters string select the
 * behaviour. S is passed on for change in place, so the order in which its fields are read
 * matters, and a returned matrix belongs to the caller.
 */
#include "msa/gorbel_actions.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/residue_groups.h"
#include "formats/aln_writers.h"
#include "alphabet/matrices.h"
#include "alphabet/matrix_files.h"
#include "library/constraint_list.h"
#include "library/extension_modes.h"
#include "trees/guide_tree.h"
#include "msa/tree_aln.h"
#include "trees/newick_trees.h"
#include "pairwise/gorbel_pair.h"
#include "pairwise/gorbel_train.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/debug_env.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/param_strings.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/sorting.h"
#include "system/tmp_files.h"

namespace {

// A plain substring test: a short key such as _MAT is also found inside _MATDIST_ or _MATSIM_.
// Null parameters contain no key.
bool has(const char *parameters, const char *key) { return parameters && strstr(parameters, key); }

bool seeded = false;
// Seeding happens once per process, so a second call continues the random sequence and does not
// restart it.
void seed_once() {
  if (!seeded) vsrand(0);
  seeded = true;
}

// One matrix name, or the lines of a file that is not itself a matrix.
std::vector<std::string> matrix_names(const char *matrix) {
  // Each name stands for one channel. A null matrix gives idmat, and a readable list file without
  // any text falls back to its own path as the name.
  std::vector<std::string> names;
  if (matrix && access(matrix, R_OK) == 0 && !is_gorbel_matrix(matrix) && !is_blast_matrix(matrix)) {
    std::ifstream in(matrix);
    std::string line;
    while (std::getline(in, line)) {
      // On a line of blanks the search finds nothing, and npos + 1 wraps to 0, so the whole line
      // is erased and then skipped.
      line.erase(line.find_last_not_of(" \t\r\n") + 1);
      if (!line.empty()) names.push_back(line);
    }
  }
  if (names.empty()) names.push_back(matrix ? matrix : "idmat");
  return names;
}

int id_mode(const char *parameters) {
  if (parameters && strcmp(parameters, "_ID01_") == 0) return 1;
  const struct {
    const char *key;
    int mode;
  } keys[] = {{"_ID02_", 2}, {"_ID04_", 4}, {"_ID05_", 5}, {"_ID06_", 6}};
  // The first key in table order wins, wherever the keys stand in the string; without a match the
  // mode is 1.
  for (const auto &k : keys)
    if (has(parameters, k.key)) return k.mode;
  return 1;
}

// The two rows channel by channel, '^' rows between channels.
void print_channels(Alignment *A, const char *n0, const char *n1, int nch) {
  // The channels lie one after another in the same row, each equally long: 120 columns with 2
  // channels give 60 per channel.
  const int L = A->len_aln / std::max(nch, 1);
  // Two rows per channel plus one separator between neighbours, so 2 channels need 5 rows and 3
  // need 8.
  const int rows = 2 * nch + (nch - 1);
  Alignment *B = declare_aln2(rows, L + 1);
  int r = 0;
  for (int k = 0; k < nch; k++) {
    if (k > 0) {
      memset(B->seq_al[r], '^', (size_t)L);
      B->seq_al[r][L] = '\0';
      B->name[r][0] = '\0';
      r++;
    }
    for (int s = 0; s < 2; s++, r++) {
      // Channel k starts at column k * L; with L 60, channel 1 covers columns 60 to 119.
      memcpy(B->seq_al[r], A->seq_al[s] + k * L, (size_t)L);
      B->seq_al[r][L] = '\0';
      snprintf(B->name[r], 101, "%s.c%d", s ? n1 : n0, k);
    }
  }
  B->nseq = rows;
  B->len_aln = L;
  output_Alignment_without_header(B, stdout);
  free_aln(B);
}

// Values in the sort: truncated distances of one sequence to the others.
double **distances(Sequence *S, const char *matrix, const char *parameters) {
  // The added keys select distances and suppress printing. Distances are tested before
  // similarities, so they win even when the caller's string asks for _MATSIM_.
  const std::string p = std::string(parameters ? parameters : "") + "_MATDIST_NOPRINT_";
  return gorbel_seq2gorbel_aln(S, matrix, p.c_str());
}

}  // namespace

void output_gorbel_distance_matrix(double **value, char **names, int n, FILE *fp) {
  // The width of the longest name keeps the name columns aligned.
  int w = 0;
  for (int i = 0; i < n; i++) w = std::max(w, (int)strlen(names[i]));
  fprintf(fp, "# ZV_DISTANCE_MATRIX_FORMAT_01\n");
  for (int i = 0; i < n; i++) fprintf(fp, "# SEQ_INDEX %s %d\n", names[i], i);
  fprintf(fp, "# PW_SEQ_DISTANCES \n");
  double tot = 0;
  int npairs = 0;
  for (int k = 0; k < n; k++)
    for (int m = k + 1; m < n; m++) {
      // Only the upper triangle is read here, and each pair is written in both directions with the
      // same value, so the matrix is expected to be symmetric.
      const double v = value[k][m];
      fprintf(fp, "BOT\t %4d %4d\t %5.2f %*s\t %*s\t %5.2f\n", k, m, v, w, names[k], w, names[m], v);
      fprintf(fp, "TOP\t %4d %4d\t %5.2f %*s\t %*s\t %5.2f\n", m, k, v, w, names[m], w, names[k], v);
      tot += v;
      npairs++;
    }
  for (int k = 0; k < n; k++) {
    double s = 0;
    for (int m = 0; m < n; m++)
      if (m != k) s += value[k][m];
    // The sequence itself is not part of its mean: distances 10 and 20 to two others give 15. A
    // single sequence has no pair and prints 0.
    fprintf(fp, "AVG\t %d\t %*s\t %*s\t %5.2f\n", k, w, names[k], w, "*", n > 1 ? s / (n - 1) : 0.0);
  }
  fprintf(fp, "TOT\t %*s\t %*s\t %5.2f\n", w, "TOT", w, "*", npairs ? tot / npairs : 0.0);
}

// Prepares a matrix name, an alphabet and a gap cost for each channel, then fills a symmetric
// matrix from all pairs. Which values are stored and what is printed depends on the parameters;
// the caller frees the result.
double **gorbel_seq2gorbel_aln(Sequence *S, const char *matrix, const char *parameters) {
  check_gorbel_parameters(parameters);
  const std::vector<std::string> names = matrix_names(matrix);
  // The input holds all sequences of one channel before those of the next: 6 sequences and 2
  // channels give m = 3, with channel 1 at positions 3 to 5.
  const int nch = (int)names.size(), m = S->nseq / nch;
  std::vector<char *> alphabets((size_t)nch);
  // The alphabets must be taken while the channels are still separate sequences, before S goes to
  // seq2gorbel_seq.
  for (int k = 0; k < nch; k++) alphabets[(size_t)k] = array2alphabet(S->seq + k * m, m, "-.");
  seq2gorbel_seq(S, nch);

  char **mnames = declare_char(nch, 1000);
  std::vector<double> gap((size_t)nch, 0);
  for (int k = 0; k < nch; k++) {
    snprintf(mnames[k], 1000, "%s", names[(size_t)k].c_str());
    int gep = 0;
    if (has(parameters, "_GEP") && strget_param(parameters, "_GEP", "0", "%d", &gep)) {
      // The penalty is given as a positive number and stored negative, so 5 becomes -5 for every
      // channel.
      gap[(size_t)k] = -gep;
    } else {
      int **M = read_matrice(mnames[k]);
      // The matrix's own gap entry is used when it is not 0; otherwise the gap costs the matrix
      // mean over the letters that occur in this channel.
      gap[(size_t)k] = M && M[0][GORBEL_GAP] ? M[0][GORBEL_GAP] : gorbel_mat_mean(M, alphabets[(size_t)k]);
      if (M) free_int(M, -1);
    }
  }
  float tg = 50;
  if (has(parameters, "_TGEPF")) strget_param(parameters, "_TGEPF", "50", "%f", &tg);
  // The key is a percentage, so 50 becomes 0.5. The factor is set on each call, default included,
  // so that a value from an earlier call does not linger.
  set_gorbel_tg_factor(has(parameters, "_TGEPF") ? tg / 100.0 : 0.5);

  // nseq is read again here because S has been through seq2gorbel_seq since m was computed.
  const int n = S->nseq, mode = id_mode(parameters);
  double **value = declare_double(n, n);
  // With any matrix key the alignments themselves are not printed.
  const bool any_mat = has(parameters, "_MAT");
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      Alignment *A;
      if (has(parameters, "_MSA_")) {
        // The sequences are taken as already aligned: the pair is cut out as it stands and cleaned
        // of gaps instead of being aligned anew.
        A = strings2aln(2, S->name[i], S->seq[i], S->name[j], S->seq[j]);
        ungap_aln(A);
      } else {
        A = align_gorbel_sequences(S->seq[i], S->seq[j], mnames, gap.data(), nch, parameters);
        snprintf(A->name[0], 101, "%s", S->name[i]);
        snprintf(A->name[1], 101, "%s", S->name[j]);
      }
      const float id = gorbel_aln2id(A, mode);
      // The score is cut to a whole number for printing, while the matrix below keeps the fraction
      // of id.
      A->score = (int)id;
      const float age = gorbel_aln2delta_age(A, 0, 1, gorbel_first_year(S->seq[i]), gorbel_first_year(S->seq[j]));
      if (has(parameters, "_MATDIST_")) {
        // An identity of 80 becomes a distance of 20. For the other two keys the value is negated
        // and scaled, so 3 becomes -300; in both forms a higher id gives a smaller distance.
        value[i][j] = value[j][i] = (has(parameters, "_ID05") || has(parameters, "_ID06")) ? -100.0 * id : 100 - id;
      } else if (has(parameters, "_MATSIM_")) {
        value[i][j] = value[j][i] = id;
      }
      if (!any_mat) {
        printf("#############\nAlignment %s %s: %d %% ID SCORE %d DELTA_AGE %.2f\n", S->name[i], S->name[j],
               A->score, A->score_aln, age);
        print_channels(A, S->name[i], S->name[j], nch);
      }
      free_aln(A);
    }
  if (any_mat && !has(parameters, "_NOPRINT_")) {
    if (has(parameters, "_MFORMAT2")) {
      output_gorbel_distance_matrix(value, S->name, n, stdout);
    } else {
      for (int i = 0; i < n; i++) {
        printf("\n%s ", S->name[i]);
        // Values are printed as whole hundredths, so 20.5 appears as 2050.
        for (int j = 0; j < n; j++) printf("%6d ", (int)(100 * value[i][j]));
      }
    }
  }
  for (char *a : alphabets) vfree(a);
  free_char(mnames, -1);
  return value;
}

// Builds a neighbour-joining tree, frees it and returns the one read back from the file it was
// written to. The caller owns the returned tree.
tnode *gorbel_seq2gorbel_tree(Sequence *S, const char *matrix, const char *parameters) {
  double **d = distances(S, matrix, parameters);
  char *file = vtmpnam(nullptr);
  free_read_tree(dist2nj_tree(d, S->name, S->nseq, file));
  free_double(d, -1);
  return main_read_tree(file);
}

Alignment *gorbel_seq2gorbel_msa(Sequence *S, const char *matrix, const char *parameters) {
  check_gorbel_parameters(parameters);
  const std::vector<std::string> names = matrix_names(matrix);
  // Extra channels are not an error: the run goes on with the first matrix name.
  if (names.size() > 1)
    add_warning(stderr, "\nWarning: Multiple Channel Not Supported. Used First Channel Only for MSA [Matrix: %s][WARNING:%s]",
                names[0].c_str(), PROGRAM);
  Alignment *A = seq2aln(S, nullptr, 1);
  int **M = read_matrice(names[0].c_str());
  char *alphabet = array2alphabet(S->seq, S->nseq, "-.");
  // The mean is cut toward zero, so -1.7 becomes -1.
  const int gep = (int)gorbel_mat_mean(M, alphabet);
  vfree(alphabet);
  Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, M);
  snprintf(CL->dp_mode, sizeof CL->dp_mode, "myers_miller_pair_wise");
  snprintf(CL->tree_mode, sizeof CL->tree_mode, "nj");
  snprintf(CL->distance_matrix_mode, sizeof CL->distance_matrix_mode, "idscore");
  choose_extension_mode("matrix", CL);
  // Opening a gap costs nothing extra, so the price of a gap grows with its length alone.
  CL->gop = 0;
  CL->gep = gep;
  CL->pw_parameters_set = 1;
  CL->log_stream = stderr;

  Tree_node_lists T = nullptr;
  char *file = vtmpnam(nullptr);
  if (has(parameters, "_QUICKTREE_")) {
    T = make_tree(A, CL, CL->gop, CL->gep, S, file);
  } else if (has(parameters, "_USETREE")) {
    std::string given;
    // The tree file name runs from the end of the key to the next underscore or the end of the
    // string.
    for (const char *p = strstr(parameters, "_USETREE") + strlen("_USETREE"); *p && *p != '_'; p++) given += *p;
    T = read_tree(given.c_str(), nullptr, S->nseq, S->name);
  } else {
    double **d = distances(S, matrix, parameters);
    T = dist2nj_tree(d, S->name, S->nseq, file);
    free_double(d, -1);
  }
  // The progressive alignment starts from bare sequences, so gaps in the input are removed first.
  for (int i = 0; i < A->nseq; i++) ungap(A->seq_al[i]);
  tnode *root = T[3][0];
  tree_aln(root->left, root->right, A, S->nseq, CL);
  // The rows follow the order recorded in tree_order, which must be read after tree_aln and before
  // the tree is freed.
  A = reorder_aln(A, A->tree_order, A->nseq);
  free_read_tree(T);
  free_constraint_list(CL);
  return A;
}

// Orders the set by distance to one master sequence, which is either the closest to all others on
// average or one named in the parameters. A tree sort is handed to the alignment function; without
// any known key the result is null.
Alignment *gorbel_seq2gorbel_sort(Sequence *S, const char *matrix, const char *parameters) {
  if (!has(parameters, "_IDSORT_") && !has(parameters, "_MASTERSORT")) {
    if (has(parameters, "_TREESORT_")) return gorbel_seq2gorbel_msa(S, matrix, parameters);
    fprintf(stderr, "\nERROR: gorbel_seq2sort <matrix> <_IDSORT_ | _TREESORT_>");
    return nullptr;
  }
  double **d = distances(S, matrix, parameters);
  const int n = S->nseq;
  int master = 0;
  if (has(parameters, "_IDSORT_")) {
    int **avg = declare_int(n, 2);
    for (int i = 0; i < n; i++) {
      double s = 0;
      // Each distance is cut to a whole number before it is added, so 1.9 counts as 1.
      for (int j = 0; j < n; j++)
        if (j != i) s += (int)d[i][j];
      avg[i][0] = i;
      avg[i][1] = n > 1 ? (int)(s / (n - 1)) : 0;
    }
    // Sorting on column 1 in rising order puts the sequence with the lowest mean distance first,
    // and it becomes the master.
    sort_int(avg, 2, 1, 0, n - 1);
    master = avg[0][0];
    fprintf(stderr, "\nAVG\t %s\t %s\t %d", S->name[master], "avg", avg[0][1]);
    free_int(avg, -1);
  } else {
    char wanted[1000] = "";
    // The key is certain to be present: the test at the top let through only the two sort keys,
    // and the other one was handled above.
    const char *p = strstr(parameters, "_MASTERSORT") + strlen("_MASTERSORT");
    size_t k = 0;
    while (p[k] && p[k] != '_' && k < sizeof wanted - 1) wanted[k] = p[k], k++;
    wanted[k] = '\0';
    master = -1;
    for (int i = 0; i < n; i++)
      if (strcmp(S->name[i], wanted) == 0) master = i;
    if (master < 0) printf_exit(1, stderr, "\nERROR: Sequence %s is not in the dataset [FATAL:%s]", wanted, PROGRAM);
  }
  int **order = declare_int(n, 2);
  for (int i = 0; i < n; i++) {
    order[i][0] = i;
    // The value -1 puts the master ahead of distances of 0 and above, so an identical sequence at
    // distance 0 cannot take its place.
    order[i][1] = i == master ? -1 : (int)d[master][i];
  }
  // Stable: equal distances keep the input order.
  std::stable_sort(order, order + n, [](const int *a, const int *b) { return a[1] < b[1]; });
  char **names = declare_char(n, 101);
  for (int k = 0; k < n; k++) {
    const int i = order[k][0];
    snprintf(names[k], 101, "%s", S->name[i]);
    fprintf(stderr, "\nTOP\t %s\t %s\t %d", S->name[master], S->name[i], i == master ? 0 : (int)d[master][i]);
  }
  fprintf(stderr, "\n");
  Alignment *A = seq2aln(S, nullptr, 1);
  A = reorder_aln(A, names, n);
  free_char(names, -1);
  free_int(order, -1);
  free_double(d, -1);
  return A;
}

// Replaces each occurrence of the first symbol by a random pick from the rest, in place: with XACG
// every X becomes A, C or G. Fewer than two symbols leave S unchanged.
Sequence *gorbel_seq2random_seq(Sequence *S, const char *symbols) {
  seed_once();
  if (!symbols || !symbols[0] || !symbols[1]) return S;
  const char target = symbols[0];
  const int nr = (int)strlen(symbols + 1);
  for (int i = 0; i < S->nseq; i++)
    for (int p = 0; p < S->len[i] && S->seq[i][p]; p++)
      if (S->seq[i][p] == target) S->seq[i][p] = symbols[1 + rand() % nr];
  return S;
}

// Replaces randomly chosen positions of S in place. Without symbols, the letters are those that
// occur in S itself, gaps excluded; a pick may equal the old letter.
Sequence *gorbel_seq2noisy_seq(Sequence *S, int percentage, const char *symbols) {
  seed_once();
  char *own = nullptr;
  const char *alphabet = symbols;
  if (!alphabet || !alphabet[0]) alphabet = own = array2alphabet(S->seq, S->nseq, "-.");
  const int na = (int)strlen(alphabet);
  // An empty alphabet skips the loop, which also keeps the remainder by na from dividing by zero.
  for (int i = 0; i < S->nseq && na > 0; i++)
    for (char *p = S->seq[i]; *p; p++) {
      const int r = rand();
      if (r % 100 + 1 < percentage) *p = alphabet[rand() % na];
    }
  // Only an alphabet built here is freed; symbols belongs to the caller.
  if (own) vfree(own);
  return S;
}
