/*
 * Aligns two groups of already aligned rows with external programs, exchanging data through
 * temporary files. One path builds a model of each group and turns the reported column pairs into
 * a map for re-spacing the rows; the other lets the program write the finished alignment and
 * collects its rows by name. Both gather complete new rows before put_rows changes the alignment,
 * and both return a constant 100, which says nothing about quality. Failed steps are reported as
 * fatal.
 */
#include "msa/outside_profile_pair.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "formats/aln_readers.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/processes.h"
#include "system/output_open.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "system/tmp_files.h"

namespace {

std::string temp_name() { return vtmpnam(nullptr); }

void write_file(const std::string &path, const std::string &text) {
  FILE *f = open_output_stream(path.c_str(), "w");
  // The result of fclose counts as well, since buffered text may fail to reach the disk only at
  // closing.
  const bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
  if (!f || fclose(f) != 0 || !ok)
    printf_exit(1, stderr, "\nERROR: could not write the temporary file %s [FATAL:%s]\n", path.c_str(), PROGRAM);
}

void run(const std::string &command, const char *program) {
  // The command is passed as an argument to "%s", so a percent sign inside it is not read as a
  // format.
  if (printf_system("%s", command.c_str()) != 0)
    printf_exit(1, stderr, "\nERROR: %s failed in the pairwise alignment [FATAL:%s]\n", program, PROGRAM);
}

bool non_empty(const std::string &path) {
  FILE *f = fopen(path.c_str(), "r");
  if (!f) return false;
  const bool any = fgetc(f) != EOF;
  fclose(f);
  return any;
}

std::string q(const std::string &word) { return shell_quote_text(word.c_str()); }

// Rows of both groups replaced by the new ones (in group order).
void put_rows(Alignment *A, int *ns, int **ls, const std::vector<std::string> &rows) {
  // The first row sets the length for all, so callers must supply equally long rows, group 0 first
  // and each group in list order.
  const int len = rows.empty() ? 0 : (int)rows[0].size();
  if (A->declared_len <= len) realloc_aln2(A, A->max_n_seq, len + 1);
  size_t k = 0;
  for (int g = 0; g < 2; g++)
    for (int m = 0; m < ns[g]; m++) snprintf(A->seq_al[ls[g][m]], (size_t)len + 1, "%s", rows[k++].c_str());
  A->len_aln = len;
}

}  // namespace

int hh_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *) {
  std::string model[2];
  for (int g = 0; g < 2; g++) {
    // With "-M first", the columns where the first sequence has a residue become the model's match
    // columns. The leading row of X therefore turns every alignment column into one, and model
    // positions can be used directly as column numbers.
    std::string fasta = ">cons\n" + std::string(strlen(A->seq_al[ls[g][0]]), 'X') + "\n";
    for (int m = 0; m < ns[g]; m++)
      fasta += std::string(">") + A->name[ls[g][m]] + "\n" + A->seq_al[ls[g][m]] + "\n";
    const std::string in = temp_name();
    write_file(in, fasta);
    model[g] = temp_name();
    run("hhmake -v 0 -i " + q(in) + " -o " + q(model[g]) + " -id 100 -M first  >/dev/null 2>/dev/null", "hhmake");
    if (!non_empty(model[g]))
      printf_exit(1, stderr, "\nERROR: hhmake wrote no model for the pairwise alignment [FATAL:%s]\n", PROGRAM);
  }
  const std::string table = temp_name();
  run("hhalign -v 0 -i " + q(model[0]) + " -t " + q(model[1]) + " -atab " + q(table) +
          " -global  >/dev/null 2>/dev/null",
      "hhalign");

  const int l1 = (int)strlen(A->seq_al[ls[0][0]]), l2 = (int)strlen(A->seq_al[ls[1][0]]);
  std::vector<std::pair<int, int>> map;
  FILE *f = fopen(table.c_str(), "r");
  int matched = 0, last1 = 0, last2 = 0;
  bool ordered = true;
  if (f) {
    // the table lines, after whatever header lines the program writes
    char line[1000];
    while (fgets(line, sizeof line, f)) {
      int i, j;
      float x, y, z;
      // Lines without five numbers are skipped as headers until the first match; after that, such
      // a line ends the table.
      if (sscanf(line, "%d %d %f %f %f", &i, &j, &x, &y, &z) != 5) {
        if (matched) break;
        continue;
      }
      // Positions count from 1 and must rise in both groups without passing either length;
      // otherwise columns would be repeated, reordered or read beyond the rows.
      if (i <= last1 || j <= last2 || i > l1 || j > l2) {
        ordered = false;
        break;
      }
      // Columns skipped between two matches are placed against gaps, group 0 first. After match
      // (2, 2), the line (5, 3) adds {2, -1} and {3, -1}, then {4, 2}.
      for (int p = last1; p < i - 1; p++) map.push_back({p, -1});
      for (int p = last2; p < j - 1; p++) map.push_back({-1, p});
      map.push_back({i - 1, j - 1});
      last1 = i, last2 = j;
      matched++;
    }
    fclose(f);
  }
  if (!f || !ordered || matched == 0)
    printf_exit(1, stderr, "\nERROR: hhalign left the two groups unaligned [FATAL:%s]\n", PROGRAM);
  // Columns after the last match are added the same way, so no column of either group is lost.
  for (int p = last1; p < l1; p++) map.push_back({p, -1});
  for (int p = last2; p < l2; p++) map.push_back({-1, p});

  std::vector<std::string> rows;
  for (int g = 0; g < 2; g++)
    for (int m = 0; m < ns[g]; m++) {
      const char *old = A->seq_al[ls[g][m]];
      std::string r;
      for (const auto &col : map) {
        // The map moves whole columns, so gaps already inside a group stay where they were
        // relative to its other rows.
        const int p = g == 0 ? col.first : col.second;
        r += p < 0 ? '-' : old[p];
      }
      rows.push_back(r);
    }
  put_rows(A, ns, ls, rows);
  return 100;
}

int co_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *) {
  std::string in[2];
  for (int g = 0; g < 2; g++) {
    std::string fasta;
    // Rows are named by their number in A, so they can be found again whatever their real names or
    // the order of the output.
    for (int m = 0; m < ns[g]; m++) fasta += ">" + std::to_string(ls[g][m]) + "\n" + A->seq_al[ls[g][m]] + "\n";
    in[g] = temp_name();
    write_file(in[g], fasta);
  }
  const std::string out = temp_name();
  // one thread: its thread pool spins for seconds on a busy machine
  run("clustalo --threads 1 --p1 " + q(in[0]) + " --p2 " + q(in[1]) + " -o " + q(out) + ">/dev/null 2>/dev/null",
      "clustalo");
  Alignment *R = non_empty(out) ? main_read_aln(out.c_str(), nullptr) : nullptr;
  // every row of both groups, once, all of one length
  std::vector<std::string> rows;
  // A matching row count alone is not enough: each number must also be found, and its row must be
  // as long as the first.
  bool complete = R && R->nseq == ns[0] + ns[1];
  for (int g = 0; g < 2 && complete; g++)
    for (int m = 0; m < ns[g] && complete; m++) {
      int found = -1;
      for (int r = 0; r < R->nseq; r++)
        if (std::to_string(ls[g][m]) == R->name[r]) found = r;
      complete = found >= 0 && (rows.empty() || strlen(R->seq_al[found]) == rows[0].size());
      if (complete) rows.push_back(R->seq_al[found]);
    }
  // The rows were copied into strings above, so the alignment read back can be released before
  // they are used. Its sequence record goes first, because it is reached through R.
  if (R) free_sequence(R->S, -1);
  free_aln(R);
  if (!complete)
    printf_exit(1, stderr, "\nERROR: clustalo left rows of the two groups unaligned or missing [FATAL:%s]\n", PROGRAM);
  put_rows(A, ns, ls, rows);
  return 100;
}
