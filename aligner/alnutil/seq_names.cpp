/*
 * Renames, looks up and makes unique the names of alignment rows and sequences, and moves text
 * between names and header comments. Most functions edit the caller's records in place, growing a
 * string before longer text is written to it. Lookups over whole lists use a name map built once
 * per call, so names must not change while such a map is in use unless it is updated too.
 */
#include "alnutil/seq_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "alnutil/alnutil_text.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "records/sequence.h"

using alnutil::copy_text;

namespace {

// Names are compared by their first 100 bytes only, so longer names that agree that far share one
// key.
std::string key100(const char *s) { return s ? std::string(s, strnlen(s, 100)) : std::string(); }

// pairs holds old and new names and ends at a null entry or an empty old name. Each pair renames
// one row, the last one bearing the old name.
void rename_list(char **names, int n, char ***pairs) {
  if (!names || !pairs) return;
  std::unordered_map<std::string, std::set<int>> where;
  for (int i = 0; i < n; i++)
    if (names[i]) where[key100(names[i])].insert(i);
  for (int p = 0; pairs[p] && pairs[p][0] && pairs[p][0][0]; p++) {
    auto it = where.find(key100(pairs[p][0]));
    if (it == where.end() || it->second.empty()) continue;
    int i = *it->second.rbegin();
    it->second.erase(i);
    // The row is filed again under the text now stored, so later pairs see the new name: a to b
    // followed by b to c turns a lone a into c.
    copy_text(names[i], pairs[p][1]);
    where[key100(names[i])].insert(i);
  }
}

// r counts from 1. The row it points to is the first bearer of the name, which keeps it, so the
// message shows the original name even after the renaming.
void warn_duplicate(int r, char **names, char **files) {
  if (r <= 0) return;
  add_warning(stderr, "\nWarning: Sequence %s is duplicated in file %s. The sequence will be renamed",
              names[r - 1], files && files[r - 1] ? files[r - 1] : "");
}

}  // namespace

Alignment *rename_seq_in_aln(Alignment *A, char ***pairs) {
  if (!A) return nullptr;
  rename_list(A->name, A->nseq, pairs);
  if (A->S) rename_seq_in_seq(A->S, pairs);
  return A;
}

Sequence *rename_seq_in_seq(Sequence *S, char ***pairs) {
  if (S) rename_list(S->name, S->nseq, pairs);
  return S;
}

// Gives repeated names a numbered suffix: a, b, a, a becomes a, b, a_1, a_2. Returns 1 plus the
// index of the first row whose name recurs, here 1, or 0 when nothing was changed.
int name_list2unique_name_list(int n, char **names) {
  if (!names || n <= 0) return 0;
  int first = 0;  // 1 + the first row whose name comes again
  {
    // The keys point into the names themselves, so this map must be gone before the second pass
    // rewrites them.
    std::unordered_map<std::string_view, int> first_row;
    first_row.reserve((size_t)n);
    for (int i = 0; i < n; i++) {
      const auto at = first_row.emplace(names[i] ? names[i] : "", i);
      if (!at.second && (!first || at.first->second < first - 1)) first = at.first->second + 1;
    }
  }
  if (!first) return 0;
  std::unordered_map<std::string, int> seen;
  seen.reserve((size_t)n * 2);
  for (int i = 0; i < n; i++) {
    std::string name = names[i] ? names[i] : "";
    int k = seen[name]++;
    if (k == 0) continue;
    std::string renamed = name + "_" + std::to_string(k);
    alnutil::fit_text(names[i], (long)renamed.size());
    strcpy(names[i], renamed.c_str());
  }
  return first;
}

Alignment *aln2unique_name_aln(Alignment *A) {
  if (!A) return A;
  int r = name_list2unique_name_list(A->nseq, A->name);
  warn_duplicate(r, A->name, A->file);
  return A;
}

Sequence *seq2unique_name_seq(Sequence *S) {
  if (!S) return S;
  int r = name_list2unique_name_list(S->nseq, S->name);
  warn_duplicate(r, S->name, S->file);
  return S;
}

// Searches from the end, so the last of several equal names is returned. Only the first 101
// characters are compared.
int seq_name2index(const char *name, Sequence *S) {
  if (!S || !name) return -1;
  for (int i = S->nseq - 1; i >= 0; i--)
    if (S->name[i] && strncmp(S->name[i], name, 101) == 0) return i;
  return -1;
}

int *get_name_index(char **names, int n, char **list, int m) {
  int *index = static_cast<int *>(vcalloc((size_t)(n > 0 ? n : 1), sizeof(int)));
  const auto map = alnutil::last_index_by_name(list, m);
  for (int i = 0; i < n; i++) {
    index[i] = names ? alnutil::find_name(map, names[i]) : -1;
  }
  return index;
}

// For each sequence of S that has no row in A, adds its name to the comment of the nearest row.
// Both indices of distance are positions in S, so rows are first mapped to their sequences, and a
// row without one cannot be the nearest.
Alignment *seq_name2removed_seq_name(Sequence *S, Alignment *A, float **distance) {
  if (!S || !A || !distance || A->nseq == 0) return A;
  const auto rows = alnutil::last_index_by_name(A->name, A->nseq);
  const auto seqs = alnutil::last_index_by_name(S->name, S->nseq);
  std::vector<int> row_seq((size_t)A->nseq, -1);
  for (int j = 0; j < A->nseq; j++) {
    row_seq[(size_t)j] = alnutil::find_name(seqs, A->name[j]);
  }
  for (int i = 0; i < S->nseq; i++) {
    if (alnutil::find_name(rows, S->name[i]) >= 0) continue;
    float best = 100;
    int target = 0;
    for (int j = 0; j < A->nseq; j++) {
      int s = row_seq[(size_t)j];
      if (s < 0) continue;
      // Distances 30, 12, 12 choose the second row, as a tie keeps the earlier one. If no distance
      // is below 100, the name goes to row 0.
      if (distance[i][s] < best) {
        best = distance[i][s];
        target = j;
      }
    }
    std::string comment = std::string(A->seq_comment[target]) + " " + S->name[i];
    alnutil::fit_text(A->seq_comment[target], (long)comment.size());
    strcpy(A->seq_comment[target], comment.c_str());
  }
  return A;
}

// Splits each line at a tag, so "s1_P_abc" becomes ">s1 _P_ abc". Lines without a tag get no text,
// but output and input indices still match.
char **rm_name_tag(char **lines, int n, const char *tag) {
  if (!lines) return nullptr;
  char **out = declare_char(n > 0 ? n : 1, 101);
  for (int i = 0; i < n; i++) {
    const char *line = lines[i];
    if (!line) continue;
    const char *found = nullptr;
    std::string used;
    // The order decides, not the place in the line: the caller's tag wins even if "_P_" occurs
    // earlier.
    for (const char *t : {tag, "_P_", "_G_"}) {
      if (!t || !t[0]) continue;
      found = strstr(line, t);
      if (found) {
        used = t;
        break;
      }
    }
    if (!found) continue;
    std::string name(line, (size_t)(found - line));
    std::string letter = used.size() > 2 ? used.substr(1, used.size() - 2) : used;
    std::string rest(found + used.size());
    std::string text = ">" + name + " _" + letter + "_ " + rest;
    copy_text(out[i], text.c_str());
  }
  return out;
}

Sequence *swap_header(Sequence *S, Sequence *H) {
  if (!S || !H) return S;
  const auto headers = alnutil::last_index_by_name(H->name, H->nseq, 1000);
  for (int i = 0; i < S->nseq; i++) {
    int j = alnutil::find_name(headers, S->name[i], 1000);
    if (j < 0) continue;
    std::vector<std::string> words;
    std::string w;
    for (const char *p = H->seq_comment[j]; ; p++) {
      // The end of the string also closes a word, otherwise the last one would be lost.
      if (*p == '\0' || strchr("\n \t,;", *p)) {
        if (!w.empty()) words.push_back(w);
        w.clear();
        if (*p == '\0') break;
      } else {
        w += *p;
      }
    }
    if (words.empty()) continue;
    // The first two words join the name and the others form the comment, all without separators:
    // name "s1" with "a b c d" gives "s1ab" and "cd".
    std::string name = std::string(H->name[j]) + words[0] + (words.size() > 1 ? words[1] : "");
    std::string comment;
    for (size_t k = 2; k < words.size(); k++) comment += words[k];
    copy_text(S->name[i], name.c_str());
    set_text_row(S->seq_comment, i, comment.c_str(), 1000);
  }
  return S;
}

// Cuts name in place at the first delimiter, so the text must be writable. With ':' the name
// "c1:100:200" becomes "c1", with start 100 and end 200; a missing number leaves 0.
char *seq_name2coor(char *name, int *start, int *end, char delimiter) {
  if (start) *start = 0;
  if (end) *end = 0;
  if (!name) return name;
  char *p = strchr(name, delimiter);
  if (!p) return name;
  *p++ = '\0';
  if (start) *start = atoi(p);
  char *q = strchr(p, delimiter);
  if (q && end) *end = atoi(q + 1);
  return name;
}
