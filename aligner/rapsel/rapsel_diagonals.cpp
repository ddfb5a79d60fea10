// Diagonal finders of the sparse engine.
#include "rapsel/rapsel_diagonals.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "alnfiles/program_runs.h"
#include "rapsel/rapsel_common.h"
#include "system/outside_programs.h"
#include "system/tmp_files.h"

namespace {

void add_diagonal(std::vector<int> *diagonals, int pos0, int pos1, int len) {
  diagonals->push_back(pos0);
  diagonals->push_back(pos1);
  diagonals->push_back(len);
}

// Runs an outside finder (path resolved, word for messages): its result
// goes into a new temporary file, named after output_flag or, without one,
// taken from its standard output. A finder that fails or leaves no result
// ends the run, saying what ran and what it printed.
std::string run_finder(const std::string &path, const char *word, const std::vector<std::string> &args,
                       const char *output_flag) {
  std::string result = vtmpnam(nullptr);
  const std::string printed = vtmpnam(nullptr);
  std::vector<std::string> words = args;
  if (output_flag) {
    words.push_back(output_flag);
    words.push_back(result);
  }
  const int status = rapsel_run(path, words, output_flag ? "/dev/null" : result.c_str(), 1, printed.c_str());
  FILE *fp = fopen(result.c_str(), "r");
  if (!fp || status != 0)
    rapsel_fatal("\nThe diagonal finder %s failed: %s%s\n", word,
                 outside_failure_text(path, words, status, printed.c_str()).c_str(),
                 fp ? "" : "\nIt wrote no result file.");
  fclose(fp);
  remove(printed.c_str());
  return result;
}

// Reads a tabular BLAST result (after skip lines) into the list; marks keep
// one hit per diagonal over all attempts.
void read_blast_result(const std::string &file, int skip, std::vector<int> *diagonals, std::vector<char> *seen,
                       int len0, int len1) {
  FILE *fp = rapsel_open(file.c_str(), "r");
  std::string line;
  for (int n = 0; n < skip; n++) rapsel_read_line(fp, &line);
  while (rapsel_read_line(fp, &line) > 0) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() < 9) continue;
    const int length = atoi(fields[3].c_str());
    const int start0 = atoi(fields[6].c_str()) - 1, start1 = atoi(fields[8].c_str()) - 1;
    const int number = len0 + start1 - start0;
    if (start0 < 0 || start1 < 0 || number < 0 || number >= len0 + len1 || (*seen)[number]) continue;
    (*seen)[number] = 1;
    add_diagonal(diagonals, start0, start1, length);
  }
  fclose(fp);
}

// One search of the pairwise BLAST finder, e = 0 for the first one. bl2seq
// runs where it is installed, unless it is Debian's wrapper of BLAST+, which
// cannot express the protein search; otherwise BLAST+ (blastn or blastp with
// -subject) makes the same ungapped, unfiltered, plus-strand search and
// writes the same tabular lines without the three comment lines.
void blast_attempt(const char *file0, const char *file1, int type_is_dna, long long e, std::vector<int> *diagonals,
                   std::vector<char> *seen, int len0, int len1) {
  const std::string bl2seq = resolve_program("bl2seq");
  const std::string value = std::to_string(e);
  std::vector<std::string> args;
  std::string result;
  if (!bl2seq.empty() && !is_legacy_blast_wrapper(bl2seq.c_str())) {
    args = {"-p", type_is_dna ? "blastn" : "blastp", "-i", file0, "-j", file1, "-D", "1", "-g", "F"};
    if (type_is_dna)
      args.insert(args.end(), {"-S", "1", "-F", "F"});
    else
      args.insert(args.end(), {"-F", "F", "-S", "1"});
    if (e && type_is_dna) args.insert(args.end(), {"-W", "6"});
    if (e) args.insert(args.end(), {"-e", value});
    result = run_finder(bl2seq, "bl2seq", args, "-o");
    read_blast_result(result, 3, diagonals, seen, len0, len1);
  } else {
    const char *word = type_is_dna ? "blastn" : "blastp";
    const std::string path = resolve_program(word);
    if (path.empty() && bl2seq.empty())
      rapsel_fatal("\nThe diagonal finder bl2seq (Debian package ncbi-blast+-legacy) was not found on the PATH, "
                   "nor BLAST+'s %s (Debian package ncbi-blast+)\n",
                   word);
    if (path.empty())
      rapsel_fatal("\nThe diagonal finder bl2seq (%s) is Debian's wrapper of BLAST+, whose %s was not found on "
                   "the PATH (Debian package ncbi-blast+)\n",
                   bl2seq.c_str(), word);
    args = {"-query", file0, "-subject", file1, "-outfmt", "6", "-ungapped"};
    if (type_is_dna)
      args.insert(args.end(), {"-task", "blastn", "-strand", "plus", "-dust", "no"});
    else
      args.insert(args.end(), {"-comp_based_stats", "F", "-seg", "no"});
    if (e && type_is_dna) args.insert(args.end(), {"-word_size", "6"});
    if (e) args.insert(args.end(), {"-evalue", value});
    result = run_finder(path, word, args, "-out");
    read_blast_result(result, 0, diagonals, seen, len0, len1);
  }
  remove(result.c_str());
}

}  // namespace

void add_diagonal_band(std::vector<int> *diagonals, int len0, int len1) {
  // wide enough for the indels of divergent families
  const int W = 30;
  if (len0 < len1) {
    for (int k = len1 - len0 + W; k >= 1; k--) add_diagonal(diagonals, 0, k, 100);
    for (int k = 0; k <= W - 1; k++) add_diagonal(diagonals, k, 0, 100);
  } else {
    for (int k = W; k >= 1; k--) add_diagonal(diagonals, 0, k, 100);
    for (int k = 0; k <= len0 - len1 + W - 1; k++) add_diagonal(diagonals, k, 0, 100);
  }
}

int seq_pair2blast_diagonal(const char *file0, const char *file1, std::vector<int> *diagonals, int len0, int len1,
                            int type_is_dna) {
  std::vector<char> seen(len0 + len1 + 1, 0);
  blast_attempt(file0, file1, type_is_dna, 0, diagonals, &seen, len0, len1);
  if (!diagonals->empty()) return (int)diagonals->size() / 3;
  long long e = 1;
  for (int tries = 0; tries < 10; tries++) {
    e *= 10;
    blast_attempt(file0, file1, type_is_dna, e, diagonals, &seen, len0, len1);
    if (diagonals->size() / 3 >= 9) return (int)diagonals->size() / 3;
    diagonals->clear();
  }
  fprintf(stderr, "BLAST NOT SUCCESFULL\n");
  add_diagonal_band(diagonals, len0, len1);
  return (int)diagonals->size() / 3;
}

int seq_pair2blastz_diagonal(const char *file0, const char *file1, std::vector<int> *diagonals, int len0,
                             int len1, int type_is_dna) {
  if (!type_is_dna) rapsel_fatal("SORRY - no BLASTZ with amino accid\n");
  // Debian has lastz, blastz's successor, which reads blastz's options and
  // writes its output
  const std::string path = resolve_program("blastz");
  if (path.empty())
    rapsel_fatal("\nThe diagonal finder blastz was not found on the PATH, nor lastz (Debian package lastz)\n");
  const std::string result = run_finder(path, "blastz", {file0, file1, "B=0", "K=10000"}, nullptr);
  std::vector<char> seen(len0 + len1 + 1, 0);
  FILE *fp = rapsel_open(result.c_str(), "r");
  std::string line;
  bool in_block = false;
  while (rapsel_read_line(fp, &line) > 0) {
    if (!in_block) {
      in_block = !line.empty() && line[0] == 'a';
      continue;
    }
    if (!line.empty() && line[0] == '}') {
      in_block = false;
      continue;
    }
    if (line.size() < 5 || line[2] != 'l') continue;
    int start0 = 0, start1 = 0, end0 = 0;
    if (sscanf(line.c_str() + 4, "%d %d %d", &start0, &start1, &end0) != 3) continue;
    const int number = len0 + start1 - start0;
    if (number < 0 || number >= len0 + len1 || seen[number]) continue;
    seen[number] = 1;
    add_diagonal(diagonals, start0, start1, end0);
  }
  fclose(fp);
  remove(result.c_str());
  if (diagonals->empty()) {
    fprintf(stderr, "BLASTZ NOT SUCCESFULL\n");
    add_diagonal_band(diagonals, len0, len1);
  }
  return (int)diagonals->size() / 3;
}

int seq_pair2diagonal_own(const char *seq0, const char *seq1, std::vector<int> *diagonals, int len0, int len1,
                          int type_is_dna, int ktup) {
  if (ktup < 1 || ktup > 13) rapsel_fatal("\nThe tuple length %d is not between 1 and 13\n", ktup);
  int code[256];
  for (int &c : code) c = 0;
  long long base;
  if (type_is_dna) {
    base = 4;
    for (int i = 0; i < 4; i++) code[(unsigned char)"ACGT"[i]] = i;
    code['U'] = 3;
  } else {
    base = 24;
    const char *letters = "ACDEFGHIKLMNPQRSTVWY";
    for (int i = 0; i < 20; i++) code[(unsigned char)letters[i]] = i;
    code['X'] = code['B'] = code['J'] = 20;
  }
  // base^(k-1); 24^13 still fits in 64 bits
  long long top = 1;
  for (int t = 1; t < ktup; t++) top *= base;
  // tuple codes ending at each position (from ktup - 1 on)
  auto codes_of = [&](const char *s, int len) {
    std::vector<long long> codes(len > 0 ? len : 0, -1);
    long long c = 0;
    for (int p = 0; p < len; p++) {
      if (p >= ktup) c -= code[(unsigned char)toupper((unsigned char)s[p - ktup])] * top;
      c = c * base + code[(unsigned char)toupper((unsigned char)s[p])];
      if (p >= ktup - 1) codes[p] = c;
    }
    return codes;
  };
  const std::vector<long long> codes0 = codes_of(seq0, len0), codes1 = codes_of(seq1, len1);
  // The buckets of sequence 0, only those that hold a tuple: (code, end
  // position) sorted, so that a bucket is a run of equal codes with its
  // positions in increasing order.
  std::vector<std::pair<long long, int>> index;
  for (int p = ktup - 1; p < len0; p++) index.push_back({codes0[p], p});
  std::sort(index.begin(), index.end());
  auto bucket = [&](long long c) {
    return std::equal_range(index.begin(), index.end(), std::make_pair(c, 0),
                            [](const std::pair<long long, int> &a, const std::pair<long long, int> &b) {
                              return a.first < b.first;
                            });
  };
  std::vector<int> counter(len0 + len1 + 1, 0);
  auto add = [&](int p) {
    const auto b = bucket(codes1[p]);
    for (auto it = b.first; it != b.second; ++it) counter[p - it->second + len0]++;
  };
  auto drop = [&](int p) {
    const auto b = bucket(codes1[p]);
    for (auto it = b.first; it != b.second; ++it) {
      int &c = counter[p - it->second + len0];
      if (c > 11)
        c = 114;
      else
        c--;
    }
  };
  for (int p = ktup - 1; p <= 13 && p < len1; p++) add(p);
  for (int p = 14; p < len1; p++) {
    add(p);
    if (p - (14 - ktup) >= ktup - 1) drop(p - (14 - ktup));
  }
  std::vector<int> order;
  for (int d = 0; d < len0 + len1; d++)
    if (counter[d] > 24) order.push_back(d);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return counter[a] > counter[b]; });
  for (int d : order) {
    const int s = d - len0;
    if (s < 0)
      add_diagonal(diagonals, -s, 0, 200);
    else
      add_diagonal(diagonals, 0, s, 200);
  }
  return (int)order.size();
}
