// quorix text files: read in blocks of whole lines, cut at line ends into
// pieces that threads parse apart, and the warnings about their lines. Each
// reader owns its file descriptor and the partial line carried from one block
// to the next; block buffers belong to the caller.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bigarray.h"

namespace quorix {

// A block of text: `size` bytes at `data`, of which the first `lines` are
// whole lines. Reused from block to block; it only grows.
struct TextBlock {
  BigArray<char> data;  // its size is the room for text
  size_t size = 0;
  size_t lines = 0;

  char *text() { return data.data(); }
  const char *text() const { return data.data(); }
  void reserve(size_t n) { data.grow(n); }  // keeps the bytes held
};

// Why LineBlockReader::open or next failed.
enum class ReadFailure {
  kNone,
  kSystem,    // error() holds the errno (EISDIR for a folder)
  kDevice,    // a device: no file of lines, and it may never end
  kLongLine,  // no line end within kMaxLine bytes
  kChanged,   // a plain file whose identity, size or time changed while it was read
  kForeign,   // the file, or a link at its name, belongs to a user the Owners refuse
};

// Who may own a file found by name, and a link at its name: the user who
// runs the program and the owner of the input it goes with.
struct Owners {
  uid_t user;
  uid_t other;
  bool allow(uid_t uid) const { return uid == user || uid == other; }
};

// Reads a file, a pipe included, front to back in blocks that end at a line end.
class LineBlockReader {
 public:
  // The longest line read: past it without a line end, next fails.
  static constexpr size_t kMaxLine = size_t(16) << 20;

  LineBlockReader() = default;
  ~LineBlockReader();
  LineBlockReader(const LineBlockReader &) = delete;
  LineBlockReader &operator=(const LineBlockReader &) = delete;

  // False when the file cannot be opened, or is a folder or a device, or
  // (with `owners`) when it or a link at its name belongs to another user.
  // A plain file's identity, size and modification time are noted: next
  // fails at its end when they changed.
  bool open(const std::string &path, const Owners *owners = nullptr);

  // Fills `block` with the next lines: the carried partial line, then new
  // bytes up to at least `want` bytes, more when no line ends there. Bytes
  // past block.lines are carried to the next call. At the end of the file the
  // last line counts whole without its line end, and then blocks are empty.
  // False on a read error or a line longer than kMaxLine (its first line).
  bool next(TextBlock &block, size_t want);

  bool at_end() const { return eof_ && carry_.empty(); }

  // Why the last open or next failed, and its errno for kSystem.
  ReadFailure failure() const { return failure_; }
  int error() const { return error_; }
  // The reason in words: the system's text, "a device, not a file", ...
  std::string failure_text() const;

 private:
  bool fail(ReadFailure why, int error = 0);
  // True unless a plain file's identity (at its name), size or time changed since open.
  bool unchanged() const;

  int fd_ = -1;
  bool eof_ = false;
  std::string path_;
  bool plain_ = false;  // a regular file: checked for changes at its end
  struct stat noted_ = {};
  uid_t foreign_ = 0;  // kForeign: the owner refused
  std::string carry_;
  ReadFailure failure_ = ReadFailure::kNone;
  int error_ = 0;
};

// Warnings about lines of one file, gathered in any order and shown in line
// order: the first kShown of them by line are kept, the rest only counted.
class LineWarnings {
 public:
  static constexpr size_t kShown = 20;

  // True when a warning about `line` would be kept; add counts it either way.
  bool keeps(size_t line) const { return kept_.size() < kShown || line < kept_.back().first; }
  void add(size_t line, std::string text);  // line counted from 1
  // add, the text made by make() only when it is kept
  template <class Make>
  void add_made(size_t line, Make make) {
    if (keeps(line))
      add(line, make());
    else
      count(1);
  }
  void count(size_t n) { total_ += n; }      // warnings that are not kept
  // Adds the warnings of `other`, its lines moved on by `offset`.
  void merge(const LineWarnings &other, size_t offset = 0);
  size_t total() const { return total_; }
  bool empty() const { return total_ == 0; }
  // "Line <n> of <path>: <text>" for each kept warning, then how many more
  // there were.
  void print(FILE *out, const std::string &path) const;

 private:
  std::vector<std::pair<size_t, std::string>> kept_;  // by line, stable
  size_t total_ = 0;
};

// A field as shown in a message: quoted, at most 40 characters, anything
// unprintable shown as '?'.
std::string shown_field(std::string_view field);

// The line that ends a list of warnings about lines of `path` when `more` of
// them were not shown.
void print_more_warnings(FILE *out, size_t more, const std::string &path);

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

// Number of lines in [from, to) as for_each_line sees them.
size_t count_lines(const char *from, const char *to);

}  // namespace quorix
