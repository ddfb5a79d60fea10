// quorix text files: a whole file in memory, cut at line ends into pieces that
// threads parse apart. The caller owns the returned buffer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quorix {

// Reads the whole file. False when it cannot be opened or read (errno tells why).
bool read_whole_file(const std::string &path, std::unique_ptr<char[]> &text, size_t &size);

// The end of the line that starts at p: its '\n', or lim.
const char *line_end(const char *p, const char *lim);

// Up to `pieces` + 1 bounds: text, then line starts, then text + size.
std::vector<const char *> cut_at_lines(const char *text, size_t size, size_t pieces);

// Calls fn(begin, end) for every line of [from, to), which starts a line.
template <class Fn>
void for_each_line(const char *from, const char *to, Fn fn) {
  for (const char *p = from; p < to;) {
    const char *e = line_end(p, to);
    fn(p, e);
    if (e == to) break;
    p = e + 1;
  }
}

}  // namespace quorix
