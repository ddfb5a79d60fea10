// Gap iteration of the fast aligner.
#include "rapsel/rapsel_iterate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rapsel/rapsel_files.h"
#include "system/environment.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "system/tmp_files.h"

namespace {

// Counted from zero: row[58] is a row's 59th character, so iterate accepts alignments of 59
// columns or more.
const int SPLIT_COLUMN = 58;

std::string work_file(const char *name) { return std::string(get_tmp_4_zorvak()) + "/" + name; }

// Reads a FASTA alignment one sequence at a time; records open as
// make_index_of_file opens them (rapsel_record_start).
struct Row_reader {
  // The reader is one record ahead: the line that ends a record also carries the next header,
  // which waits in next_header. An empty next_header therefore means that no record is left.
  FILE *fp;
  std::string next_header;
  bool started = false;
  explicit Row_reader(FILE *f) : fp(f) {}
  // The next header line and its row; false at the end of the file.
  bool next(std::string *header, std::string *row) {
    std::string line;
    row->clear();
    // The first call skips to the first header; with a null row, residues standing before it are
    // dropped.
    if (!started) {
      started = true;
      while (rapsel_read_line(fp, &line) > 0)
        if (take_header(line, nullptr)) break;
    }
    if (next_header.empty()) return false;
    *header = next_header;
    next_header.clear();
    while (rapsel_read_line(fp, &line) > 0)
      if (take_header(line, row)) break;
    return true;
  }
  // A line: the header of the record it opens becomes the next header, the
  // residues before it go to row (when given). False when it opens none.
  bool take_header(const std::string &line, std::string *row) {
    // A record may open in the middle of a line. For "AC>x" the first two characters finish the
    // current row and ">x" becomes the next header, with its '>' kept, so writers print headers as
    // they are.
    size_t end = 0;
    const size_t at = rapsel_record_start(line, &end);
    if (row) row->append(line, 0, end);
    if (at == line.size()) return false;
    next_header = line.substr(at);
    return true;
  }
};

// Drops the columns of a profile that hold no residue; returns their
// aligned positions.
std::vector<int> drop_empty_columns(Rapsel_profile *p, int length) {
  // Packs the kept columns leftwards in place; kept never passes u, so no column is overwritten
  // before it is read. With columns 1 and 3 of 5 empty, columns 0, 2 and 4 move to 0, 1 and 2,
  // col_count becomes 3 and {1, 3} is returned. write_iterated_aln relies on this ascending order.
  std::vector<int> removed;
  int kept = 0;
  for (int u = 0; u < length; u++) {
    if (rapsel_column_residues(p, u) == 0) {
      removed.push_back(u);
      continue;
    }
    for (int a = 0; a < p->rows; a++) p->counts[a][kept] = p->counts[a][u];
    kept++;
  }
  p->col_count = kept;
  return removed;
}

}  // namespace

int split_set(FILE *aln, Rapsel_profile *p0, Rapsel_profile *p1, int length, int split_column,
              const int *char2index, const char *group_file) {
  FILE *gap = rapsel_open(work_file("GAP").c_str(), "w");
  FILE *nogap = rapsel_open(work_file("NOGAP").c_str(), "w");
  fprintf(stderr, "INDEX: %i\n", split_column);
  // The caller has already read the first record through this handle, so reading restarts at the
  // top.
  rewind(aln);
  FILE *groups = rapsel_open(group_file, "w");
  Row_reader reader(aln);
  std::string header, row;
  int count = 0;
  while (reader.next(&header, &row)) {
    // This check comes before row[split_column] and the count loop, which index the row up to
    // length.
    if ((int)row.size() != length)
      rapsel_fatal("\nThe rows of the alignment are not of equal length (%s)\n", header.c_str());
    const bool in_gap = row[split_column] == '-';
    Rapsel_profile *p = in_gap ? p0 : p1;
    // One letter per row, in alignment order. write_iterated_aln reads this file in step with the
    // alignment to find each row's group again.
    fputs(in_gap ? "g\n" : "n\n", groups);
    fprintf(in_gap ? gap : nogap, "%s\n", row.c_str());
    // Both profiles are counted in the alignment's own column numbers; gaps add nothing, which is
    // how a column of one group can end up without residues.
    for (int u = 0; u < length; u++)
      if (row[u] != '-') p->counts[char2index[(unsigned char)row[u]]][u]++;
    p->member_count++;
    count++;
  }
  rapsel_close_written(groups, group_file);
  rapsel_close_written(gap, work_file("GAP").c_str());
  rapsel_close_written(nogap, work_file("NOGAP").c_str());
  return count;
}

void edit2seq_pattern(FILE *edit, std::string *pattern0, std::string *pattern1) {
  std::string line;
  // The first four lines of the record are not edit steps and are passed over; the steps then run
  // up to a line holding just "*".
  for (int k = 0; k < 4; k++) rapsel_read_line(edit, &line);
  while (rapsel_read_line(edit, &line) > 0 && line != "*") {
    if (line.empty()) continue;
    const int n = atoi(line.c_str() + 1);
    if (n <= 0) continue;
    const char kind = line[0];
    // Each step adds n characters to both patterns, so they stay equally long. The steps M3, D2,
    // I1 give "XXX--X" for group 0 and "XXXXX-" for group 1.
    pattern0->append(n, kind == 'D' ? '-' : 'X');
    pattern1->append(n, kind == 'I' ? '-' : 'X');
  }
}

void write_iterated_aln(const char *aln_file, const char *result_file, const char *group_file,
                        const std::string &pattern0, const std::vector<int> &removed0, const std::string &pattern1,
                        const std::vector<int> &removed1) {
  FILE *aln = rapsel_open(aln_file, "r");
  FILE *groups = rapsel_open(group_file, "r");
  FILE *out = rapsel_open(result_file, "w");
  Row_reader reader(aln);
  std::string group, header, row;
  // The group letter and the row are taken together, so the alignment must hold its records in the
  // order split_set saw them.
  while (rapsel_read_line(groups, &group) > 0 && reader.next(&header, &row)) {
    const bool in_gap = group == "g";
    const std::string &pattern = in_gap ? pattern0 : pattern1;
    const std::vector<int> &removed = in_gap ? removed0 : removed1;
    std::string aligned;
    // at is the position in the old row and skip the next entry of removed. For the row "A-CD",
    // removed {1} and the pattern "XX-X", the second X steps over column 1 and the result is
    // "AC-D".
    size_t at = 0, skip = 0;
    for (char c : pattern) {
      if (c == '-') {
        aligned += '-';
        continue;
      }
      // A loop, since several removed columns can follow one another. A '-' of the pattern does
      // not reach this point and uses up no column of the row.
      while (skip < removed.size() && at < row.size() && (int)at == removed[skip]) {
        at++;
        skip++;
      }
      // Should the pattern ask for more columns than the row has, the rest is filled with gaps.
      aligned += at < row.size() ? row[at++] : '-';
    }
    fprintf(out, "%s\n%s\n", header.c_str(), aligned.c_str());
  }
  fclose(aln);
  fclose(groups);
  rapsel_close_written(out, result_file);
}

void iterate(Rapsel_param *param, Gotoh_param *gotoh, const char *aln_file, const char *out_file, int) {
  FILE *aln = fopen(aln_file, "r");
  if (!aln) rapsel_fatal("Could not open alignment file %s\n", aln_file);
  Row_reader first(aln);
  std::string header, row;
  // Only the length of the first row is used here; split_set reads the file again and ends the run
  // if another row differs.
  if (!first.next(&header, &row)) rapsel_fatal("\nNo sequence in %s\n", aln_file);
  const int length = (int)row.size();
  if (length <= SPLIT_COLUMN)
    rapsel_fatal("\nThe alignment %s has %d columns: gap iteration needs more than %d\n", aln_file, length,
                 SPLIT_COLUMN);
  const std::string edit_name = work_file("EDIT"), group_name = work_file("AHA");
  const std::string profile_name = vtmpnam(nullptr), result_name = vtmpnam(nullptr);
  FILE *edit = rapsel_open(edit_name.c_str(), "w+");
  FILE *profile_fp = rapsel_open(profile_name.c_str(), "w+");
  // Room for at least the full alignment length, because split_set fills the columns before the
  // empty ones are dropped.
  Rapsel_profile *profiles[2] = {declare_rapsel_profile(param->alphabet_size, length > 550 ? length : 550),
                                 declare_rapsel_profile(param->alphabet_size, length > 550 ? length : 550)};
  split_set(aln, profiles[0], profiles[1], length, SPLIT_COLUMN, param->char2index, group_name.c_str());
  fclose(aln);
  // The removed positions must be kept until the rewrite: the edit record counts columns of the
  // packed profiles, while the rows still have the old ones.
  const std::vector<int> removed0 = drop_empty_columns(profiles[0], length);
  const std::vector<int> removed1 = drop_empty_columns(profiles[1], length);
  Gotoh_param *work = gotoh ? gotoh : fill_arguments_gotoh(param->alphabet_size);
  gotoh_dyn(profiles, param, work, 0, edit, profile_fp, 0);
  if (!gotoh) free_gotoh(work);
  // The record just written is read back through the same handle, and a stream needs repositioning
  // between writing and reading.
  rewind(edit);
  std::string pattern0, pattern1;
  edit2seq_pattern(edit, &pattern0, &pattern1);
  rapsel_close_written(edit, edit_name.c_str());
  rapsel_close_written(profile_fp, profile_name.c_str());
  free_rapsel_profile(profiles[0]);
  free_rapsel_profile(profiles[1]);
  write_iterated_aln(aln_file, result_name.c_str(), group_name.c_str(), pattern0, removed0, pattern1, removed1);
  // copied under a temporary name beside the output, which takes its name
  // with the run's other outputs
  FILE *in = rapsel_open(result_name.c_str(), "r");
  FILE *out = vfopen(out_file, "w");
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0) fwrite(buf, 1, n, out);
  fclose(in);
  vfclose(out);
}
