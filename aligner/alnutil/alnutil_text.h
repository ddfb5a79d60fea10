#pragma once
// Small helpers shared by the alnutil sources (not part of the module
// interfaces): bounded copies into accounted text fields and row storage
// that grows to fit the text written into it.
#include <cstring>
#include <string>
#include <unordered_map>

#include "records/alignment.h"
#include "base/memory.h"

namespace alnutil {

inline int text_len(const char *s) { return s ? (int)strlen(s) : 0; }

// Length of the longest of the nseq rows.
inline int longest_row(const Alignment *A) {
  int w = 0;
  for (int i = 0; A && i < A->nseq; i++) {
    int l = text_len(A->seq_al[i]);
    if (l > w) w = l;
  }
  return w;
}

// Copies src into an accounted buffer, cut at the buffer's capacity.
inline void copy_text(char *dst, const char *src) {
  if (!dst) return;
  long cap = read_array_size(dst, 1);
  if (cap <= 0) return;
  if (!src) src = "";
  strncpy(dst, src, (size_t)cap - 1);
  dst[cap - 1] = '\0';
}

// Makes sure the accounted text *slot can hold n characters plus NUL.
inline char *fit_text(char *&slot, long n) {
  if (!slot) {
    slot = static_cast<char *>(vcalloc((size_t)n + 1, 1));
  } else if (read_array_size(slot, 1) < n + 1) {
    slot = static_cast<char *>(vrealloc(slot, (size_t)n + 1));
  }
  return slot;
}

// Writes text into row i of A, growing the row when it is too short.
inline void set_row(Alignment *A, int i, const char *text) {
  if (!text) text = "";
  long n = (long)strlen(text);
  fit_text(A->seq_al[i], n);
  memcpy(A->seq_al[i], text, (size_t)n + 1);
}

// Name (first width characters) -> index of the last entry bearing it.
inline std::unordered_map<std::string, int> last_index_by_name(char **names, int n, size_t width = 100) {
  std::unordered_map<std::string, int> map;
  map.reserve((size_t)(n > 0 ? n : 0) * 2 + 1);
  for (int i = 0; names && i < n; i++)
    if (names[i]) map[std::string(names[i], strnlen(names[i], width))] = i;
  return map;
}

inline int find_name(const std::unordered_map<std::string, int> &map, const char *name, size_t width = 100) {
  if (!name) return -1;
  auto it = map.find(std::string(name, strnlen(name, width)));
  return it == map.end() ? -1 : it->second;
}

}  // namespace alnutil
