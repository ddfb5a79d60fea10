/*
 * Selects, edits or groups alignment rows by copying each one into a Record of name, comment and
 * residues, then building new alignments from the Records. Because Records own their text,
 * grep_seq and modify_seq can free the input before records2aln builds the result. seq2id_subset
 * builds one alignment per group in the same way but keeps its input.
 */
#include "alnutil/row_select.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_ungap.h"
#include "alnutil/alnutil_text.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_scan.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"

using alnutil::copy_text;
using alnutil::set_row;

namespace {

struct Record {
  std::string name, comment, row;
};

// The alignment a FASTA reader makes of the records: names are the first
// header word, the rest of the header is the comment, gap-only columns go.
Alignment *records2aln(const std::vector<Record> &records) {
  if (records.empty()) return nullptr;
  size_t w = 1;
  for (const Record &r : records) w = std::max(w, r.row.size());
  Alignment *A = declare_aln2((int)records.size(), (int)w + 1);
  for (size_t i = 0; i < records.size(); i++) {
    std::string header = records[i].name;
    if (!records[i].comment.empty()) header += " " + records[i].comment;
    size_t cut = header.find_first_of(" \t");
    std::string name = header.substr(0, cut);
    std::string comment = cut == std::string::npos ? "" : header.substr(cut + 1);
    copy_text(A->name[i], name.c_str());
    set_text_row(A->seq_comment, (int)i, comment.c_str(), 1000);
    set_row(A, (int)i, records[i].row.c_str());
    A->order[i][0] = (int)i;
    int n = 0;
    for (char c : records[i].row) n += !is_gap(c);
    A->len[i] = n;
  }
  A->nseq = (int)records.size();
  A->len_aln = (int)w;
  return ungap_aln(A);
}

Record record_of(Alignment *A, int i) { return Record{A->name[i], A->seq_comment[i], A->seq_al[i]}; }

// The pattern is literal text here. The search resumes after the inserted text, so replacing "a"
// by "aa" in "aba" gives "aabaa" and ends.
void replace_all(std::string &s, const std::string &pattern, const std::string &replacement) {
  if (pattern.empty()) return;
  for (size_t p = s.find(pattern); p != std::string::npos; p = s.find(pattern, p + replacement.size()))
    s.replace(p, pattern.size(), replacement);
}

}  // namespace

// Mode and field are checked before A, so a wrong word ends the run even without an alignment. SEQ
// patterns see the row with its gaps.
Alignment *grep_seq(Alignment *A, const char *field, const char *mode, const char *pattern) {
  std::string m = mode ? mode : "", f = field ? field : "";
  if (m != "KEEP" && m != "REMOVE") {
    fprintf(stderr, "\nERROR: +grep <field> <KEEP|REMOVE> <string> [FATAL: %s]", PROGRAM);
    myexit(1);
    return nullptr;
  }
  if (f != "NAME" && f != "COMMENT" && f != "SEQ") {
    fprintf(stderr, "\nERROR: +grep <NAME|COMMENT|SEQ> <mode> <string> [FATAL: %s]", PROGRAM);
    myexit(1);
    return nullptr;
  }
  if (!A) return nullptr;
  std::vector<Record> kept;
  for (int i = 0; i < A->nseq; i++) {
    bool match = false;
    if (f == "NAME")
      match = perl_strstr(A->name[i], pattern);
    else if (f == "COMMENT")
      match = A->seq_comment[i][0] && perl_strstr(A->seq_comment[i], pattern);
    else
      match = perl_strstr(A->seq_al[i], pattern);
    if (match == (m == "KEEP")) kept.push_back(record_of(A, i));
  }
  free_aln(A);
  return records2aln(kept);
}

// An unknown field or an empty pattern changes no text, but the rows are still rebuilt and A is
// still freed.
Alignment *modify_seq(Alignment *A, const char *field, const char *pattern, const char *replacement) {
  if (!A) return nullptr;
  std::string f = field ? field : "", p = pattern ? pattern : "", r = replacement ? replacement : "";
  std::vector<Record> rows;
  for (int i = 0; i < A->nseq; i++) {
    Record rec = record_of(A, i);
    if (f == "NAME")
      replace_all(rec.name, p, r);
    else if (f == "COMMENT")
      replace_all(rec.comment, p, r);
    else if (f == "SEQ")
      replace_all(rec.row, p, r);
    rows.push_back(rec);
  }
  free_aln(A);
  return records2aln(rows);
}

// Goes through the rows in order; each ungrouped row opens a group and takes in later rows close
// to it. minid is only checked and does not alter the limit of 5 differences.
Alignment **seq2id_subset(Alignment *A, int, int *n_groups, const char *minid) {
  if (n_groups) *n_groups = 0;
  if (!A || A->nseq == 0) return nullptr;
  if (!minid || atoi(minid) < 100) {
    fprintf_error(stderr, "minid<100 Not supported in seq2id_subset");
    myexit(1);
    return nullptr;
  }
  std::vector<bool> grouped((size_t)A->nseq, false);
  std::vector<Alignment *> groups;
  for (int i = 0; i < A->nseq; i++) {
    if (grouped[(size_t)i]) continue;
    grouped[(size_t)i] = true;
    std::vector<Record> members{record_of(A, i)};
    size_t len = strlen(A->seq_al[i]);
    for (int j = i + 1; j < A->nseq; j++) {
      if (grouped[(size_t)j] || strlen(A->seq_al[j]) != len) continue;
      int diff = 0;
      // Rows are compared with the group's first row only, so two members that each differ from it
      // in 5 places may differ from each other in 10. Case and gap differences count, and counting
      // stops at the sixth.
      for (size_t c = 0; c < len && diff <= 5; c++) diff += A->seq_al[i][c] != A->seq_al[j][c];
      if (diff > 5) continue;
      grouped[(size_t)j] = true;
      members.push_back(record_of(A, j));
    }
    groups.push_back(records2aln(members));
  }
  Alignment **list = static_cast<Alignment **>(vcalloc(groups.size(), sizeof(Alignment *)));
  for (size_t g = 0; g < groups.size(); g++) list[g] = groups[g];
  if (n_groups) *n_groups = (int)groups.size();
  return list;
}
