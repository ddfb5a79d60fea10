// quorix text files.
#include "textfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quorix {

bool read_whole_file(const std::string &path, std::unique_ptr<char[]> &text, size_t &size) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  size_t cap = 1 << 16;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) cap = size_t(st.st_size) + 1;
  text.reset(new char[cap]);
  size = 0;
  for (;;) {
    if (size == cap) {  // the file grew, or its size was unknown
      std::unique_ptr<char[]> bigger(new char[cap * 2]);
      std::memcpy(bigger.get(), text.get(), size);
      text.swap(bigger);
      cap *= 2;
    }
    size_t got = std::fread(text.get() + size, 1, cap - size, f);
    size += got;
    if (got == 0) break;
  }
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

const char *line_end(const char *p, const char *lim) {
  const char *e = static_cast<const char *>(std::memchr(p, '\n', size_t(lim - p)));
  return e ? e : lim;
}

std::vector<const char *> cut_at_lines(const char *text, size_t size, size_t pieces) {
  pieces = std::max<size_t>(1, pieces);
  const char *lim = text + size;
  std::vector<const char *> cut(pieces + 1, lim);
  cut[0] = text;
  for (size_t k = 1; k < pieces; ++k) {
    const char *p = std::max(cut[k - 1], text + size / pieces * k);
    const char *e = p < lim ? line_end(p, lim) : lim;
    cut[k] = e < lim ? e + 1 : lim;
  }
  return cut;
}

}  // namespace quorix
