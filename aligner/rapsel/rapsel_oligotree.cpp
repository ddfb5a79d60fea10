// The oligomer feature tree of the fast aligner.
#include "rapsel/rapsel_oligotree.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "rapsel/rapsel_common.h"

// Text is added to the last string of the list, which starts with one empty string, so that
// residues before the first header have a place to go.
std::vector<std::string> feature_extract(const char *seq_file) {
  FILE *fp = rapsel_open_input(seq_file);
  if (!fp) rapsel_fatal("FILE NOT FOUND\n");
  std::vector<std::string> seqs(1);
  bool seen_header = false;
  std::string line;
  while (rapsel_read_line(fp, &line) > 0) {
    size_t end = 0;
    const bool header = rapsel_record_start(line, &end) < line.size();
    for (size_t k = 0; k < end; k++) seqs.back() += (char)toupper((unsigned char)line[k]);
    if (!header) continue;
    // The first header opens no new string because the starting one serves its record. Later
    // headers each add one, even when a record has no residues, so list positions match record
    // numbers.
    if (seen_header) seqs.emplace_back();
    seen_header = true;
  }
  fclose(fp);
  // Without headers or residues the list is emptied; residues without a header still count as one
  // sequence.
  if (!seen_header && seqs.back().empty()) seqs.clear();
  return seqs;
}

std::vector<int> recode_sequence(const std::string &seq, int k, const int *char2index, int base) {
  const int len = (int)seq.size();
  std::vector<int> codes;
  if (len < k) return codes;
  // top becomes base^(k-1), the weight of the oldest letter in a code.
  int top = 1;
  for (int t = 1; t < k; t++) top *= base;
  int code = 0;
  for (int p = 0; p < len; p++) {
    const int index = char2index[(unsigned char)seq[p]];
    // The code rolls along the sequence: the letter leaving the window is subtracted before the
    // shift. With base 4, k 2 and letter indexes 1, 2, 3 the codes are 1*4+2 = 6 and (6-1*4)*4+3 =
    // 11. A sequence of len letters gives len-k+1 codes.
    if (p >= k) code -= char2index[(unsigned char)seq[p - k]] * top;
    code = code * base + index;
    if (p >= k - 1) codes.push_back(code);
  }
  return codes;
}

std::vector<double> get_features(const std::vector<int> &codes, int g, int c) {
  // Each entry stands for an ordered pair of codes and a distance i - j. With c 4, g 1 and codes
  // {2, 3}, entries 20 and 30 count each code paired with itself at distance 0, and entry 23
  // counts 2 followed by 3.
  std::vector<double> v((size_t)c * c * (g + 1), 0.0);
  const int last = (int)codes.size() - 1;
  for (int j = 0; j <= last; j++)
    for (int i = j; i <= std::min(j + g, last); i++) v[(size_t)(g + 1) * (codes[i] + (size_t)c * codes[j]) + (i - j)] += 1;
  double norm = 0;
  for (double x : v) norm += x * x;
  // Scaling to unit length keeps long sequences from outweighing short ones; the test avoids
  // dividing by zero when there were no codes.
  if (norm > 0) {
    norm = std::sqrt(norm);
    for (double &x : v) x /= norm;
  }
  return v;
}

namespace {

// The median halves [lo, j] and [j + 1, hi] cut through groups: a few
// rounds of two-means move every record to the nearer half's mean. Reorders
// the range half by half and returns the new last record of the first half
// (the median's when a half would empty).
int two_means_halves(std::vector<Cluster_info> &records, int lo, int hi, int j) {
  const int count = hi - lo + 1;
  if (count <= 2) return j;
  const size_t D = records[lo].features.size();
  std::vector<int> side(count);
  // Side 0 is the first half and side 1 the second; the rounds change only these marks, and the
  // records move once at the end.
  for (int r = lo; r <= hi; r++) side[r - lo] = r > j;
  for (int round = 0; round < 10; round++) {
    std::vector<double> c[2] = {std::vector<double>(D, 0.0), std::vector<double>(D, 0.0)};
    int n2[2] = {0, 0};
    for (int r = lo; r <= hi; r++) {
      const int t = side[r - lo];
      n2[t]++;
      for (size_t d = 0; d < D; d++) c[t][d] += records[r].features[d];
    }
    // An emptied half has no mean; stopping here leaves all marks on one side, and the test below
    // then keeps the median split.
    if (!n2[0] || !n2[1]) break;
    for (int t = 0; t < 2; t++)
      for (double &x : c[t]) x /= n2[t];
    bool moved = false;
    for (int r = lo; r <= hi; r++) {
      double d0 = 0, d1 = 0;
      for (size_t d = 0; d < D; d++) {
        const double x = records[r].features[d];
        d0 += (x - c[0][d]) * (x - c[0][d]);
        d1 += (x - c[1][d]) * (x - c[1][d]);
      }
      // A record equally near to both means goes to the first half.
      const int t = d1 < d0;
      if (t != side[r - lo]) moved = true;
      side[r - lo] = t;
    }
    if (!moved) break;
  }
  int n0 = 0;
  for (int t : side) n0 += t == 0;
  if (n0 > 0 && n0 < count) {
    // The records pass through a second list because the halves are interleaved in the range.
    // Order within each half is kept.
    std::vector<Cluster_info> part;
    for (int t = 0; t < 2; t++)
      for (int r = lo; r <= hi; r++)
        if (side[r - lo] == t) part.push_back(std::move(records[r]));
    std::move(part.begin(), part.end(), records.begin() + lo);
    j = lo + n0 - 1;
  }
  return j;
}

}  // namespace

int cluster_recursive(int lo, int hi, std::vector<Cluster_info> &records, int *split_dim, FILE *tree, int *node) {
  // A single record writes no line; its sequence number is its node number.
  if (hi <= lo) return records[lo].seq_number;
  const size_t D = records[lo].features.size();
  const int count = hi - lo + 1;
  std::vector<double> mean(D, 0.0), variance(D, 0.0);
  for (int r = lo; r <= hi; r++)
    for (size_t d = 0; d < D; d++) mean[d] += records[r].features[d];
  for (double &x : mean) x /= count;
  for (int r = lo; r <= hi; r++)
    for (size_t d = 0; d < D; d++) {
      const double dev = records[r].features[d] - mean[d];
      // The sums are not divided by count: it is the same for every dimension, so the largest
      // stays the largest.
      variance[d] += dev * dev;
    }
  size_t best = 0;
  for (size_t d = 1; d < D; d++)
    if (variance[d] > variance[best]) best = d;
  *split_dim = (int)best;
  std::stable_sort(records.begin() + lo, records.begin() + hi + 1, [](const Cluster_info &a, const Cluster_info &b) {
    return a.features[*a.split_dim] < b.features[*b.split_dim];
  });
  // Starts at the lower median, then moves past equal values so they stay in one half, but no
  // further than hi - 1. Values 0, 0, 0, 1 move the cut from position 1 to 2, and the second half
  // keeps a record.
  int j = lo + (hi - lo) / 2;
  const double value = records[j].features[best];
  while (j < hi - 1 && records[j + 1].features[best] == value) j++;
  j = two_means_halves(records, lo, hi, j);
  // Both calls overwrite *split_dim, which the sort reads through the records, so this range must
  // be sorted before them.
  const int first = cluster_recursive(lo, j, records, split_dim, tree, node);
  const int second = cluster_recursive(j + 1, hi, records, split_dim, tree, node);
  // Taken after both children, so a parent has a higher number than its inner children and its
  // line follows theirs.
  const int number = (*node)++;
  fprintf(tree, "%i %i %i\n", first, second, number);
  return number;
}

void compute_oligomer_distance_tree(const char *seq_file, const int *char2index, const char *tree_file, int g,
                                    int k, int alphabet_size) {
  if (k < 1 || g < 0) rapsel_fatal("\nThe oligomer length (%d) must be positive and the distance (%d) not negative\n", k, g);
  // Held as a double so that the size test itself cannot overflow an int. An alphabet of 4 with k
  // 6 has 4096 codes: g 4 needs 83,886,080 entries per sequence and passes, g 5 needs 100,663,296
  // and is refused.
  double codes_count = std::pow((double)alphabet_size, k);
  if (codes_count * codes_count * (g + 1) > 1e8)
    rapsel_fatal("\nOligomer length %d and distance %d give too many features\n", k, g);
  const int c = (int)codes_count;
  const std::vector<std::string> seqs = feature_extract(seq_file);
  int split_dim = 0;
  std::vector<Cluster_info> records(seqs.size());
  for (size_t s = 0; s < seqs.size(); s++) {
    records[s].seq_number = (int)s;
    records[s].split_dim = &split_dim;
    records[s].features = get_features(recode_sequence(seqs[s], k, char2index, alphabet_size), g, c);
  }
  FILE *tree = rapsel_open(tree_file, "w");
  // Inner nodes are numbered after the sequences, which hold 0 to n-1. A lone sequence leaves the
  // tree file empty.
  int node = (int)records.size();
  if (!records.empty()) cluster_recursive(0, (int)records.size() - 1, records, &split_dim, tree, &node);
  rapsel_close_written(tree, tree_file);
}
