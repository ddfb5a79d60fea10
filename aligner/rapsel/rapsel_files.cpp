// The fast aligner's work files and the replay of the edit paths.
#include "rapsel/rapsel_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/memory.h"
#include "formats/text_checks.h"

namespace {

// One column line: the letters with a count above 0, "%c%i" then " %c%i".
void write_column(FILE *fp, const Rapsel_param *param, const int *counts) {
  // A letter takes at most 12 characters (blank, letter, 10 digits), so 32 letters and the line
  // end fit.
  char line[32 * 24];
  int at = 0;
  for (int a = 0; a < param->alphabet_size; a++) {
    if (counts[a] <= 0) continue;
    // Counts of 3 for A and 1 for G give "A3 G1".
    at += snprintf(line + at, sizeof line - at, at ? " %c%i" : "%c%i", param->alphabet[a], counts[a]);
  }
  // A column without counts still gets its empty line, since the reader counts one line per
  // column.
  line[at++] = '\n';
  fwrite(line, 1, at, fp);
}

// The name of a header line: the first word after ">" (blanks and tabs
// before it skipped), a final "," or ";" dropped, as the FASTA reader names
// a sequence.
std::string header_name(const std::string &line) {
  // Index 0 is the ">" itself. ">  seq1, human" gives "seq1"; a header of only blanks or a lone
  // "," gives an empty name, which make_index_of_file rejects.
  size_t b = 1;
  while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) b++;
  size_t e = b;
  while (e < line.size() && !isspace((unsigned char)line[e])) e++;
  std::string name = line.substr(b, e - b);
  if (!name.empty() && (name.back() == ',' || name.back() == ';')) name.pop_back();
  return name;
}

// Kind letter and length of each run: "M12" becomes ('M', 12).
typedef std::vector<std::pair<char, int>> Edit_runs;

// The children of an edit record and its runs up to "*".
void read_edit_record(FILE *edit_fp, long offset, int *child0, int *child1, Edit_runs *runs) {
  std::string line;
  fseek(edit_fp, offset, SEEK_SET);
  int header[4] = {0, 0, 0, 0};
  // Four header lines precede the runs. Only the first two, the children, are used, but all four
  // must be read to reach the runs.
  for (int &h : header) {
    if (!rapsel_read_line(edit_fp, &line)) rapsel_fatal("\nTruncated edit record at %ld\n", offset);
    h = atoi(line.c_str());
  }
  *child0 = header[0];
  *child1 = header[1];
  runs->clear();
  while (rapsel_read_line(edit_fp, &line) && line != "*") {
    if (!line.empty()) runs->emplace_back(line[0], atoi(line.c_str() + 1));
  }
}

// The child's pattern from the parent's: runs of the other child turn the
// next X positions into gaps, the child's own runs pass over them.
void derive_pattern(char *pattern, const Edit_runs &runs, char others) {
  // In a pattern "X" is a column the node takes part in and "-" a gap inherited from above. Run
  // lengths count only the X positions. With others = 'D', the pattern "XX-XX" and the runs M1 D2
  // M1 give "X---X".
  char *p = pattern;
  for (const auto &run : runs) {
    for (int k = 0; k < run.second; k++) {
      while (*p == '-') p++;
      // Any other character is the end of the pattern, so runs that reach past it change nothing.
      if (*p != 'X') return;
      if (run.first == others) *p = '-';
      p++;
    }
  }
}

}  // namespace

int make_index_of_file(const char *file, long **index) {
  FILE *fp = rapsel_open_input(file);
  if (!fp) rapsel_fatal("FILE NOT FOUND\n");
  int capacity = 50, n = 0;
  // The caller receives this array and owns it: n offsets of records followed by the end position
  // of the file.
  long *offsets = (long *)vcalloc(capacity, sizeof(long));
  std::string line;
  long pos = 0, read, line_number = 0;
  while ((read = rapsel_read_line(fp, &line)) > 0) {
    line_number++;
    const auto bad = std::find_if(line.begin(), line.end(), [](char c) { return is_control_byte((unsigned char)c); });
    if (bad != line.end())
      rapsel_fatal("\nfile %s line %ld holds the control character 0x%02X\n", file, line_number,
                   (unsigned)(unsigned char)*bad);
    // A record may begin within a line, after the last letters of the previous sequence, so the
    // offset has to include its place in the line.
    const size_t at = rapsel_record_start(line, nullptr);
    if (at < line.size()) {
      const std::string header = line.substr(at);
      if (header_name(header).empty()) nameless_sequence_error(file, line_number, n + 1);
      if ((int)header.size() > RAPSEL_HEADER_MAX)
        rapsel_fatal("\nThe header of sequence %d in %s is longer than %d characters\n", n + 1, file,
                     RAPSEL_HEADER_MAX);
      // One slot is kept free for the end position stored after the loop: at n = 49 the 50 slots
      // already grow to 100.
      if (n + 1 >= capacity) {
        capacity += 50;
        offsets = (long *)vrealloc(offsets, capacity * sizeof(long));
      }
      offsets[n++] = pos + (long)at;
    }
    pos += read;
  }
  fclose(fp);
  offsets[n] = pos;
  *index = offsets;
  return n;
}

void file_pos2profile(FILE *fp, long pos, Rapsel_profile *profile, int number, Rapsel_param *param) {
  profile->leaf_flag = 1;
  profile->member_count = 1;
  profile->node_id = number;
  fseek(fp, pos, SEEK_SET);
  std::string line;
  rapsel_read_line(fp, &line);
  int cols = 0;
  while (rapsel_read_line(fp, &line) > 0) {
    size_t end = 0;
    const bool next_record = rapsel_record_start(line, &end) < line.size();
    // Room is made before the line is stored, counting all its characters as columns; gaps among
    // them only leave more space.
    if (end > 0 && cols + (int)end + 500 >= profile->allocated_cols)
      grow_rapsel_profile(profile, profile->allocated_cols + 550 + (int)end);
    for (size_t k = 0; k < end; k++) {
      const char c = line[k];
      // Gaps in the input are dropped, so a leaf's columns are its residues; edit_seq2aligned_seq
      // must drop them too, or pattern and sequence would drift apart.
      if (c == '-') continue;
      // The profile may still hold counts of an earlier node, so the whole column is cleared
      // before its single 1 is set.
      for (int a = 0; a < profile->rows; a++) profile->counts[a][cols] = 0;
      profile->counts[param->char2index[(unsigned char)toupper((unsigned char)c)]][cols] = 1;
      cols++;
    }
    // The letters before the next record's start belonged to this sequence, hence the test after
    // the loop.
    if (next_record) break;
  }
  profile->col_count = cols;
}

void profile_file2profile(Rapsel_profile *profile, FILE *fp, long pos, Rapsel_param *param) {
  fseek(fp, pos, SEEK_SET);
  std::string line;
  // The five lines stand in the order write2file prints them: node, leaf flag, columns, weight,
  // members.
  int header[5] = {0, 0, 0, 0, 0};
  for (int &h : header) {
    rapsel_read_line(fp, &line);
    h = atoi(line.c_str());
  }
  profile->node_id = header[0];
  profile->leaf_flag = header[1];
  profile->col_count = header[2];
  profile->count_weight = header[3];
  profile->member_count = header[4];
  grow_rapsel_profile(profile, profile->col_count);
  for (int col = 0; col < profile->col_count; col++) {
    rapsel_read_line(fp, &line);
    for (int a = 0; a < profile->rows; a++) profile->counts[a][col] = 0;
    const char *p = line.c_str();
    while (*p) {
      while (*p == ' ') p++;
      if (!*p) break;
      const int letter = param->char2index[(unsigned char)*p++];
      // strtol moves p past the number: in "A3 G1" it reads 3 and stops at the blank before G.
      profile->counts[letter][col] = (int)strtol(p, const_cast<char **>(&p), 10);
      while (*p && *p != ' ') p++;
    }
  }
}

void write2file(int **table, int len, FILE *fp, int node, int nseq, Rapsel_param *param) {
  fprintf(fp, "%i\n0\n%i\n1\n%i\n", node, len, nseq);
  // Bounds the alphabet at 32 letters, as in write_column.
  int counts[32];
  for (int col = 0; col < len; col++) {
    for (int a = 0; a < param->alphabet_size; a++) counts[a] = table[a][col];
    write_column(fp, param, counts);
  }
  fprintf(fp, "*\n");
}

// Writes the same sums as merge_column, but straight to the file. The node's header and closing
// "*" are not written here.
void combine_profiles2file(int **c0, int **c1, int col0, int col1, Rapsel_param *param, FILE *fp, char kind) {
  int counts[32];
  for (int a = 0; a < param->alphabet_size; a++) {
    if (kind == 'M')
      counts[a] = c0[a][col0] + c1[a][col1];
    else if (kind == 'D')
      counts[a] = c1[a][col1];
    else
      counts[a] = c0[a][col0];
  }
  write_column(fp, param, counts);
}

// On entry pattern must hold node's own pattern, and a copy of it must already be the last record
// in stack_fp, with the file positioned behind it: the first node's second visit reads a record
// that this function never pushed. The file serves as a stack of records of aln_len + 1 bytes, and
// step has to be minus that size, e.g. -10 for aln_len = 9.
void edit2alignment(FILE *seq_fp, long *index, FILE *edit_fp, long *edit_offsets, int node, int nseq, char *pattern,
                    int aln_len, FILE *stack_fp, int step, FILE *out) {
  // A node waits on the stack while its first child's subtree is written;
  // its pattern waits in the pattern file. The second child replaces it.
  struct Frame {
    int node, stage;
  };
  std::vector<Frame> frames{{node, 0}};
  Edit_runs runs;
  int child0 = 0, child1 = 0;
  auto descend = [&](int child) {
    // Numbers below nseq are sequences, written at once; rows therefore come out in tree order,
    // not input order.
    if (child < nseq) {
      edit_seq2aligned_seq(pattern, seq_fp, index[child], out);
      return;
    }
    fwrite(pattern, 1, aln_len + 1, stack_fp);
    frames.push_back({child, 0});
  };
  while (!frames.empty()) {
    const int current = frames.back().node;
    // Read again at the second visit, because the first child's subtree has overwritten the shared
    // runs.
    read_edit_record(edit_fp, edit_offsets[current - nseq], &child0, &child1, &runs);
    if (frames.back().stage == 0) {
      // Set before descend, which may push a new frame and so change what back() refers to.
      frames.back().stage = 1;
      derive_pattern(pattern, runs, 'D');
      descend(child0);
      continue;
    }
    // Back over the top record, read it, and back again, so that the next push overwrites it. The
    // seeks also meet C's rule that a stream needs repositioning between writing and reading.
    fseek(stack_fp, step, SEEK_CUR);
    if (fread(pattern, 1, aln_len + 1, stack_fp) != (size_t)aln_len + 1)
      rapsel_fatal("\nCould not read back the pattern of node %d\n", current);
    fseek(stack_fp, step, SEEK_CUR);
    derive_pattern(pattern, runs, 'I');
    // Popped before the descent, so the second child takes over this node's place in both stacks.
    frames.pop_back();
    descend(child1);
  }
}

void edit_seq2aligned_seq(const char *pattern, FILE *seq_fp, long pos, FILE *out) {
  fseek(seq_fp, pos, SEEK_SET);
  std::string line, row;
  rapsel_read_line(seq_fp, &line);
  fwrite(line.data(), 1, line.size(), out);
  fputc('\n', out);
  const char *p = pattern;
  while (rapsel_read_line(seq_fp, &line) > 0) {
    size_t end = 0;
    const bool next_record = rapsel_record_start(line, &end) < line.size();
    for (size_t k = 0; k < end; k++) {
      const char c = line[k];
      // Gaps due before the next residue come first: the pattern "X--X" and the residues "AC" give
      // "A--C". Letters keep their case here.
      while (*p == '-') {
        row += '-';
        p++;
      }
      if (c == '-') continue;
      row += c;
      if (*p && *p != '\n') p++;
    }
    if (next_record) break;
  }
  // What is left of the pattern after the last residue becomes trailing gaps, filling the row to
  // the alignment's length.
  for (; *p && *p != '\n'; p++) row += '-';
  row += '\n';
  fwrite(row.data(), 1, row.size(), out);
}
