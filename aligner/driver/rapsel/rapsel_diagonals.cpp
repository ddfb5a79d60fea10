// Diagonal finders of the sparse engine.
#include "driver/rapsel/rapsel_diagonals.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alnutil/files/program_runs.h"
#include "driver/rapsel/rapsel_common.h"
#include "runtime/tmp_files.h"

namespace {

// The list is flat, three ints per diagonal: start in sequence 0, start in sequence 1, length.
// Counts are therefore size / 3, and a push outside this helper would shift the triples that
// follow.
void add_diagonal(std::vector<int> *diagonals, int pos0, int pos1, int len) {
  diagonals->push_back(pos0);
  diagonals->push_back(pos1);
  diagonals->push_back(len);
}

// Runs an outside finder with its standard output into a new temporary
// file; a finder that cannot be started or leaves no result ends the run.
std::string run_finder(const char *word, const std::vector<std::string> &args, bool output_is_stdout,
                       std::string *result) {
  const std::string path = resolve_program(word);
  if (path.empty()) rapsel_fatal("\nThe diagonal finder %s was not found on the PATH\n", word);
  *result = vtmpnam(nullptr);
  std::vector<std::string> words = args;
  // A finder without an option for its result file has its standard output redirected there; for
  // the others that output goes to /dev/null and the file is named with -o.
  if (!output_is_stdout) {
    words.push_back("-o");
    words.push_back(*result);
  }
  const int status = rapsel_run(path, words, output_is_stdout ? result->c_str() : "/dev/null", 1);
  // Whether the result file opens decides success; the exit status is just quoted in the message.
  // An empty file passes and gives the caller no hits. Removing the file is left to the caller.
  FILE *fp = fopen(result->c_str(), "r");
  if (!fp) rapsel_fatal("\nThe diagonal finder %s (exit status %d) wrote no result file\n", word, status);
  fclose(fp);
  return path;
}

// Reads a tabular bl2seq result into the list; marks keep one hit per
// diagonal over all attempts.
void read_blast_result(const std::string &file, std::vector<int> *diagonals, std::vector<char> *seen, int len0,
                       int len1) {
  FILE *fp = rapsel_open(file.c_str(), "r");
  std::string line;
  // Three heading lines precede the tab-separated hits.
  for (int skip = 0; skip < 3; skip++) rapsel_read_line(fp, &line);
  while (rapsel_read_line(fp, &line) > 0) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // Column 8 is the highest one read, so a shorter line is skipped before it is indexed.
    if (fields.size() < 9) continue;
    const int length = atoi(fields[3].c_str());
    // The tabular starts count from 1, the list from 0. Text that atoi turns into 0 becomes -1 and
    // is rejected below.
    const int start0 = atoi(fields[6].c_str()) - 1, start1 = atoi(fields[8].c_str()) - 1;
    // Hits on one diagonal share start1 - start0; adding len0 makes it an index from 0. With len0
    // = 100, starts 10 and 25 give 115, as do 20 and 35.
    const int number = len0 + start1 - start0;
    if (start0 < 0 || start1 < 0 || number < 0 || number >= len0 + len1 || (*seen)[number]) continue;
    (*seen)[number] = 1;
    add_diagonal(diagonals, start0, start1, length);
  }
  fclose(fp);
}

}  // namespace

// Fallback that needs no finder: it appends neighbouring diagonals around both corners, |len0 -
// len1| + 2W in all. Lengths 100 and 120 give starts (0,50) down to (0,1), then (0,0) to (29,0),
// 80 triples. The length 100 is fixed, not measured.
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

// Runs bl2seq with its default threshold first and accepts any hit. Otherwise it retries with
// looser ones, and finally falls back to the band, so the list is not empty on return. The list
// should come in empty: earlier entries would count as hits.
int seq_pair2blast_diagonal(const char *file0, const char *file1, std::vector<int> *diagonals, int len0, int len1,
                            int type_is_dna) {
  std::vector<char> seen(len0 + len1 + 1, 0);
  // "-g F" turns gapped alignment off, so a hit stays on one diagonal and a start pair with a
  // length describes it fully.
  const std::vector<std::string> base = {"-p", type_is_dna ? "blastn" : "blastp", "-i", file0, "-j", file1,
                                         "-D", "1", "-g", "F"};
  auto attempt = [&](const std::vector<std::string> &extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    std::string result;
    run_finder("bl2seq", args, false, &result);
    read_blast_result(result, diagonals, &seen, len0, len1);
    remove(result.c_str());
  };
  if (type_is_dna)
    attempt({"-S", "1", "-F", "F"});
  else
    attempt({"-F", "F", "-S", "1"});
  if (!diagonals->empty()) return (int)diagonals->size() / 3;
  // The expectation limit grows tenfold per try, from 10 to 10^10; the last value does not fit in
  // a 32-bit int.
  long long e = 1;
  for (int tries = 0; tries < 10; tries++) {
    e *= 10;
    const std::string value = std::to_string(e);
    if (type_is_dna)
      attempt({"-S", "1", "-F", "F", "-W", "6", "-e", value});
    else
      attempt({"-F", "F", "-S", "1", "-e", value});
    // A loosened search must yield at least nine diagonals, where the first attempt needed just
    // one.
    if (diagonals->size() / 3 >= 9) return (int)diagonals->size() / 3;
    diagonals->clear();
  }
  printf("BLAST NOT SUCCESFULL\n");
  add_diagonal_band(diagonals, len0, len1);
  return (int)diagonals->size() / 3;
}

int seq_pair2blastz_diagonal(const char *file0, const char *file1, std::vector<int> *diagonals, int len0,
                             int len1, int type_is_dna) {
  if (!type_is_dna) rapsel_fatal("SORRY - no BLASTZ with amino accid\n");
  std::string result;
  run_finder("blastz", {file0, file1, "B=0", "K=10000"}, true, &result);
  std::vector<char> seen(len0 + len1 + 1, 0);
  FILE *fp = rapsel_open(result.c_str(), "r");
  std::string line;
  bool in_block = false;
  while (rapsel_read_line(fp, &line) > 0) {
    // Lines count only inside an alignment block, which a line starting with 'a' opens and one
    // starting with '}' closes; other blocks are passed over.
    if (!in_block) {
      in_block = !line.empty() && line[0] == 'a';
      continue;
    }
    if (!line.empty() && line[0] == '}') {
      in_block = false;
      continue;
    }
    // Segment lines carry 'l' in column 2 and their numbers from column 4; the size test keeps
    // both reads inside the line.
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
    printf("BLASTZ NOT SUCCESFULL\n");
    add_diagonal_band(diagonals, len0, len1);
  }
  return (int)diagonals->size() / 3;
}

// Finds diagonals without an outside program: it indexes the tuples of sequence 0, slides a window
// along sequence 1 counting shared tuples per diagonal, and keeps the dense ones. There is no band
// fallback, so the result can be 0.
int seq_pair2diagonal_own(const char *seq0, const char *seq1, std::vector<int> *diagonals, int len0, int len1,
                          int type_is_dna, int ktup) {
  if (ktup < 1 || ktup > 6) rapsel_fatal("\nThe tuple length %d is not between 1 and 6\n", ktup);
  int code[256];
  // Characters not listed below keep code 0 and so match 'A', for example 'N' in DNA.
  for (int &c : code) c = 0;
  int base;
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
  long top = 1;
  for (int t = 1; t < ktup; t++) top *= base;
  // One bucket per possible tuple, base^ktup: 16 for DNA pairs, 576 for protein pairs. Each
  // further protein letter multiplies the memory by 24.
  const long buckets_count = top * base;
  // tuple codes ending at each position (from ktup - 1 on)
  auto codes_of = [&](const char *s, int len) {
    std::vector<long> codes(len > 0 ? len : 0, -1);
    long c = 0;
    for (int p = 0; p < len; p++) {
      // Rolling code: the letter leaving the tuple is taken off before the shift. For DNA with
      // ktup 2, "CGT" gives CG = 1*4+2 = 6, then (6-4)*4+3 = 11 for GT.
      if (p >= ktup) c -= code[(unsigned char)toupper((unsigned char)s[p - ktup])] * top;
      c = c * base + code[(unsigned char)toupper((unsigned char)s[p])];
      if (p >= ktup - 1) codes[p] = c;
    }
    return codes;
  };
  const std::vector<long> codes0 = codes_of(seq0, len0), codes1 = codes_of(seq1, len1);
  std::vector<std::vector<int>> buckets(buckets_count);
  // Starts at ktup - 1 because earlier entries hold -1, which is no bucket index.
  for (int p = ktup - 1; p < len0; p++) buckets[codes0[p]].push_back(p);
  std::vector<int> counter(len0 + len1 + 1, 0);
  auto add = [&](int p) {
    for (int e : buckets[codes1[p]]) counter[p - e + len0]++;
  };
  auto drop = [&](int p) {
    for (int e : buckets[codes1[p]]) {
      int &c = counter[p - e + len0];
      // A count above 11 when a tuple leaves pins the diagonal: it is set to 114, and later drops
      // reset it to 114 instead of lowering it, so a dense stretch is remembered after the window
      // has moved on.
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
  // One position adds at most 1 to a diagonal, so an unpinned count stays well under 24 and this
  // test selects the pinned ones. If sequence 1 has fewer than 15 letters nothing is dropped,
  // hence nothing is selected.
  for (int d = 0; d < len0 + len1; d++)
    if (counter[d] > 24) order.push_back(d);
  // Stable, so equal counts stay in order of diagonal index.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return counter[a] > counter[b]; });
  for (int d : order) {
    // Undoes the len0 offset. With len0 = 100, d = 90 starts at (10,0) and d = 115 at (0,15); the
    // length 200 is nominal.
    const int s = d - len0;
    if (s < 0)
      add_diagonal(diagonals, -s, 0, 200);
    else
      add_diagonal(diagonals, 0, s, 200);
  }
  // Counts what this call appended, while the other finders return the size of the whole list.
  return (int)order.size();
}
