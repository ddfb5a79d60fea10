// Scores and reference alignments of the fast aligner.
#include "rapsel/rapsel_scores.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "rapsel/rapsel_common.h"
#include "rapsel/rapsel_files.h"
#include "base/memory.h"
#include "system/processes.h"
#include "system/tmp_files.h"

namespace {

// isalpha is undefined for negative char values, hence the cast. '-', '.', '*' and digits all
// count as gaps.
bool is_residue(char c) { return isalpha((unsigned char)c) != 0; }

// Every row of the same aligned length, or the end of the run.
void check_row_lengths(const std::vector<std::pair<std::string, std::string>> &rows, const char *file) {
  // With no rows the loop body never runs, so rows[0] is not touched and an empty file passes;
  // callers that need a row must test for it.
  for (const auto &r : rows)
    if (r.second.size() != rows[0].second.size())
      rapsel_fatal("\nThe rows of %s are not of equal length (%s)\n", file, r.first.c_str());
}

}  // namespace

// The header text is kept exactly as read, because agreement_score matches on it and writes it
// back.
std::vector<std::pair<std::string, std::string>> read_fasta_rows(const char *file) {
  FILE *fp = fopen(file, "r");
  if (!fp) rapsel_fatal("FILE COULD NOT BE OPENED!\n");
  std::vector<std::pair<std::string, std::string>> rows;
  std::string line;
  while (rapsel_read_line(fp, &line) > 0) {
    size_t end = 0;
    const size_t header = rapsel_record_start(line, &end);
    // A record may open in the middle of a line, so the part before it must reach the previous row
    // before the new row is added. Text ahead of the first record is dropped.
    if (!rows.empty()) rows.back().second.append(line, 0, end);
    if (header < line.size()) rows.emplace_back(line.substr(header), "");
  }
  fclose(fp);
  return rows;
}

// Substitution and gap extension are summed from letter counts per column, which avoids visiting
// every pair of rows; only gap openings need the pairwise pass over the run lists. gop and gep are
// added, so penalties must be negative to lower the score.
double calculate_sum_of_pairs_score_affine(const char *aln_file, int **matrix, double gop, double gep) {
  const auto rows = read_fasta_rows(aln_file);
  if (rows.empty()) rapsel_fatal("\nNo sequence in %s\n", aln_file);
  check_row_lengths(rows, aln_file);
  const int s = (int)rows.size(), L = (int)rows[0].second.size();
  std::vector<std::vector<int>> counts(L, std::vector<int>(27, 0));  // 26 letters, then gaps
  // gap runs per sequence: (first, last) column, closed by two sentinels
  std::vector<std::vector<int>> runs(s);
  // Run ends are inclusive: with L = 5 the row A--C- gives 1,2, 4,4 and then the sentinels 7,7.
  for (int q = 0; q < s; q++) {
    const std::string &row = rows[q].second;
    int open = -1;
    for (int c = 0; c < L; c++) {
      if (is_residue(row[c])) {
        counts[c][toupper((unsigned char)row[c]) - 'A']++;
        if (open >= 0) {
          runs[q].push_back(open);
          runs[q].push_back(c - 1);
          open = -1;
        }
      } else {
        counts[c][26]++;
        if (open < 0) open = c;
      }
    }
    if (open >= 0) {
      runs[q].push_back(open);
      runs[q].push_back(L - 1);
    }
    // L + 2 lies beyond every column, so it cannot be mistaken for a run, and two entries keep the
    // list in steps of 2.
    runs[q].push_back(L + 2);
    runs[q].push_back(L + 2);
  }
  long double column_part = 0;
  for (int c = 0; c < L; c++) {
    for (int a = 0; a < 26; a++) {
      const long long x = counts[c][a];
      if (!x) continue;
      // x equal letters form x(x-1)/2 pairs, so 3 give 3. The cast comes first so that the product
      // is not computed in integers. Only matrix entries with a <= b are read.
      column_part += (long double)matrix[a][a] * x * (x - 1) / 2;
      for (int b = a + 1; b < 26; b++)
        if (counts[c][b]) column_part += (long double)x * counts[c][b] * matrix[a][b];
    }
    const long long g = counts[c][26];
    // Each gap faces s - g residues and costs gep there; with s = 4 and g = 1 that is 3 * gep. Gap
    // against gap costs nothing.
    column_part += (long double)g * (s - g) * gep;
  }
  long long openings = 0;
  const int sentinel = L + 2;
  for (int p = 0; p < s; p++) {
    for (int q = p + 1; q < s; q++) {
      const std::vector<int> &A = runs[p], &B = runs[q];
      size_t a = 0, b = 0;
      for (;;) {
        // Once one row has no runs left, each remaining run of the other is one opening. Testing
        // the sentinels here keeps them out of the comparisons below.
        if (A[a] == sentinel) {
          for (; B[b] != sentinel; b += 2) openings++;
          break;
        }
        if (B[b] == sentinel) {
          for (; A[a] != sentinel; a += 2) openings++;
          break;
        }
        const int as = A[a], ae = A[a + 1], bs = B[b], be = B[b + 1];
        // Disjoint runs: the earlier one faces only residues, so it opens a gap, and the later one
        // stays for the next comparison.
        if (ae < bs) {
          openings++;
          a += 2;
        } else if (be < as) {
          openings++;
          b += 2;
        } else if (as == bs) {
          // Identical runs cancel out. With a shared start only the shorter is dropped uncounted;
          // the longer stays and may still count: 2-3 against 2-5 ends as one opening, for columns
          // 4-5.
          if (ae == be) {
            a += 2;
            b += 2;
          } else if (ae < be) {
            a += 2;
          } else {
            b += 2;
          }
        } else if (as > bs) {
          // For a partial overlap, the run that ends first is counted and dropped: 3-6 against 1-4
          // gives one opening now and one later for 3-6. A run lying inside the other is dropped
          // uncounted, since it faces only gaps.
          if (ae > be) {
            openings++;
            b += 2;
          } else {
            a += 2;
          }
        } else {
          if (ae < be) {
            openings++;
            a += 2;
          } else {
            b += 2;
          }
        }
      }
    }
  }
  // The sum over pairs is divided by the number of sequences, not by the number of pairs.
  return (double)((column_part + (long double)openings * gop) / s);
}

double agreement_score(const char *ref_file, const char *test_file) {
  const auto ref = read_fasta_rows(ref_file), test = read_fasta_rows(test_file);
  check_row_lengths(ref, ref_file);
  check_row_lengths(test, test_file);
  // the test rows of the reference's sequences, in the test file's order
  std::set<std::string> wanted;
  // Rows are matched by the whole header line, so a differing description after the name prevents
  // a match.
  for (const auto &r : ref) wanted.insert(r.first);
  const std::string subset = vtmpnam(nullptr);
  FILE *out = rapsel_open(subset.c_str(), "w");
  size_t copied = 0;
  for (const auto &t : test) {
    // Copying stops once as many rows are written as the reference has.
    if (copied == ref.size()) break;
    if (!wanted.count(t.first)) continue;
    fprintf(out, "%s\n%s\n", t.first.c_str(), t.second.c_str());
    copied++;
  }
  // The file must be complete on disk before the child opens it.
  rapsel_close_written(out, subset.c_str());
  const std::string report = vtmpnam(nullptr);
  const int status = rapsel_run(running_executable(), {"-other_pg", "aln_compare", "-al1", ref_file, "-al2", subset},
                                report.c_str(), 0);
  if (status != 0) rapsel_fatal("\nThe comparison of %s with %s failed (status %d)\n", test_file, ref_file, status);
  // the score is the fourth field of the report's third line
  FILE *fp = rapsel_open(report.c_str(), "r");
  std::string line;
  for (int k = 0; k < 3; k++) rapsel_read_line(fp, &line);
  fclose(fp);
  remove(report.c_str());
  remove(subset.c_str());
  char field[4][256];
  double score = 0;
  // The width 255 leaves room for the terminator in each 256-byte field. A report too short to
  // yield four fields ends the run instead of returning 0.
  if (sscanf(line.c_str(), "%255s %255s %255s %lf", field[0], field[1], field[2], &score) != 4)
    rapsel_fatal("\nThe comparison of %s with %s gave no score\n", test_file, ref_file);
  return score;
}

void complete_agreement_score(const char *test_file, const char *ref_dir) {
  const char *slash = strrchr(test_file, '/');
  const char *name = slash ? slash + 1 : test_file;
  std::string dir = ref_dir;
  // Only a leading ~ is replaced: with HOME=/data, ~/refs becomes /data/refs.
  if (!dir.empty() && dir[0] == '~') dir = std::string(getenv("HOME") ? getenv("HOME") : "") + dir.substr(1);
  DIR *d = opendir(dir.c_str());
  if (!d) rapsel_fatal("\nCould not open the reference directory %s\n", dir.c_str());
  while (struct dirent *entry = readdir(d)) {
    // Every other entry is taken as a reference alignment, in whatever order readdir gives, and
    // each one costs a child run. An entry that fails in agreement_score ends the whole run.
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    const std::string ref = dir + "/" + entry->d_name;
    printf("%s %f\n", name, agreement_score(ref.c_str(), test_file));
  }
  closedir(d);
  printf("\n");
}

void compute_ref_alignments(const char *seq_file, const char *ref_dir, int count, int size) {
  fprintf(stderr, "%s %s %i %i\n", seq_file, ref_dir, count, size);
  struct stat st;
  if (stat(ref_dir, &st) != 0) {
    // mkdir creates one level only, so the parent directory must exist.
    if (mkdir(ref_dir, 0700) != 0) rapsel_fatal("\nCould not create the directory %s\n", ref_dir);
    fprintf(stderr, "made\n");
  }
  long *index = nullptr;
  const int nseq = make_index_of_file(seq_file, &index);
  // Sequences are drawn without repeats, so a size above nseq would keep the drawing loop below
  // from ending. The check also rules out rand() % 0, as an empty file allows only size 0.
  if (size < 0 || size > nseq)
    rapsel_fatal("\nA reference alignment of %d sequences cannot be drawn from the %d sequences of %s\n", size, nseq,
                 seq_file);
  const std::string self = running_executable();
  FILE *seq_fp = rapsel_open(seq_file, "r");
  for (int i = 0; i < count; i++) {
    std::vector<int> drawn;
    std::set<int> seen;
    while ((int)drawn.size() < size) {
      const int s = rand() % nseq;
      // A repeated draw is discarded and tried again, so the loop slows as size nears nseq.
      // Records are later written in the order drawn.
      if (seen.insert(s).second) drawn.push_back(s);
    }
    const std::string subset = vtmpnam(nullptr);
    FILE *out = rapsel_open(subset.c_str(), "w");
    std::vector<char> buf;
    for (int s : drawn) {
      // A record runs up to the start of the next, so for the last sequence index[nseq] is read as
      // the end.
      buf.resize(index[s + 1] - index[s]);
      fseek(seq_fp, index[s], SEEK_SET);
      if (fread(buf.data(), 1, buf.size(), seq_fp) != buf.size()) rapsel_fatal("\nCould not read %s\n", seq_file);
      // a record that the next one's '>' ends within a line, or the last
      // one without a line end, gets one
      if (!buf.empty() && buf.back() != '\n' && buf.back() != '\r') buf.push_back('\n');
      fwrite(buf.data(), 1, buf.size(), out);
    }
    rapsel_close_written(out, subset.c_str());
    const std::string target = std::string(ref_dir) + "/" + std::to_string(i) + ".fa";
    // the guide tree goes beside the subset, not into the working folder
    const std::string tree = subset + ".dnd";
    const int status = rapsel_run(
        self, {"-in", subset, "-outfile", target, "-output", "fasta_aln", "-newtree", tree}, "/dev/null", 1);
    // Both files are removed before the status is tested, so a failed child leaves neither behind.
    remove(subset.c_str());
    remove(tree.c_str());
    if (status != 0) rapsel_fatal("\nThe reference alignment %s could not be made (status %d)\n", target.c_str(), status);
  }
  fclose(seq_fp);
  vfree(index);
}
