#pragma once
// Small helpers shared by the alnutil sources (not part of the module
// interfaces): bounded copies into accounted text fields and row storage
// that grows to fit the text written into it.
#include <cstring>

#include "runtime/alignment.h"
#include "runtime/memory.h"

namespace alnutil {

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

}  // namespace alnutil
