// quorix text files.
#include "textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "links.h"

namespace quorix {

// Turns a file into blocks of whole lines, finds line bounds inside a block and keeps the warnings
// about lines. After a successful open, each call of next begins with the partial line the
// previous call left in carry_ and reads on from there. The state that open notes is compared once
// a read meets the end of the file. Warnings gathered apart come together in merge, which shifts
// their line numbers.
LineBlockReader::~LineBlockReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineBlockReader::fail(ReadFailure why, int error) {
  failure_ = why;
  error_ = error;
  return false;
}

std::string LineBlockReader::failure_text() const {
  switch (failure_) {
    case ReadFailure::kNone: return std::string();
    case ReadFailure::kSystem: return std::strerror(error_);
    case ReadFailure::kDevice: return "a device, not a file";
    case ReadFailure::kLongLine: return "a line longer than " + std::to_string(kMaxLine) + " bytes";
    case ReadFailure::kChanged:
      return "changed while it was being read";
    case ReadFailure::kForeign:
      return "a file of another user (" + user_name(foreign_) + ")";
  }
  return std::string();
}

bool LineBlockReader::open(const std::string &path, const Owners *owners) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  eof_ = false;
  plain_ = false;
  path_ = path;
  carry_.clear();
  failure_ = ReadFailure::kNone;
  struct stat st;
  // lstat looks at the link itself; the stat and fstat below follow it and would only show the
  // owner of its target.
  if (owners && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !owners->allow(st.st_uid)) {
    foreign_ = st.st_uid;
    return fail(ReadFailure::kForeign);
  }
  // A folder or a device is refused before it is opened (opening some
  // devices has effects); a pipe will do.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(ReadFailure::kSystem, EISDIR);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return fail(ReadFailure::kDevice);
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return fail(ReadFailure::kSystem, errno);
  const bool stated = ::fstat(fd_, &st) == 0;
  // Checked again on the descriptor, because the name may have come to mean another file since the
  // stat above.
  const bool device = stated && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
  const bool foreign = stated && owners && !owners->allow(st.st_uid);
  if (device || foreign) {
    ::close(fd_);
    fd_ = -1;
    foreign_ = st.st_uid;
    return fail(device ? ReadFailure::kDevice : ReadFailure::kForeign);
  }
  plain_ = stated && S_ISREG(st.st_mode);
  noted_ = st;
  return true;
}

// The descriptor shows a file that was written to; the name shows one that was replaced, whose old
// inode would still look unchanged.
bool LineBlockReader::unchanged() const {
  if (!plain_) return true;
  struct stat now, named;
  return ::fstat(fd_, &now) == 0 && now.st_size == noted_.st_size && now.st_mtim.tv_sec == noted_.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == noted_.st_mtim.tv_nsec && ::stat(path_.c_str(), &named) == 0 &&
         named.st_dev == noted_.st_dev && named.st_ino == noted_.st_ino;
}

bool LineBlockReader::next(TextBlock &block, size_t want) {
  want = std::max<size_t>(want, 1);
  block.size = 0;
  block.lines = 0;
  block.reserve(std::max(want, carry_.size() + 1));
  if (!carry_.empty()) std::memcpy(block.text(), carry_.data(), carry_.size());
  block.size = carry_.size();
  carry_.clear();
  // Read until the block holds `want` bytes and a line end, or the file ends.
  size_t scanned = 0;  // bytes known to hold no line end
  for (;;) {
    if (block.size >= want || eof_) {
      const char *d = block.text();
      const void *nl = nullptr;
      // Searches backwards in steps of 64 KiB and stops at `scanned`, so a block that grew for a
      // long line is not searched again from its start.
      for (size_t at = block.size; at > scanned && !nl;) {
        const size_t from = at > 65536 ? std::max(scanned, at - 65536) : scanned;
        nl = memrchr(d + from, '\n', at - from);
        at = from;
      }
      if (nl || eof_) {
        // With "ab\ncd" in the block, lines is 3 and "cd" is carried; once the file has ended,
        // lines is 5 and nothing is carried.
        block.lines = nl && !eof_ ? size_t(static_cast<const char *>(nl) - d) + 1 : block.size;
        break;
      }
      if (block.size >= kMaxLine) return fail(ReadFailure::kLongLine);
      scanned = block.size;
      // Growing keeps room for the read below: a read into no room returns 0 and would pass for
      // the end of the file.
      block.reserve(block.size * 2);
    }
    if (fd_ < 0) return fail(ReadFailure::kSystem, EBADF);
    const ssize_t got = ::read(fd_, block.text() + block.size, block.data.size() - block.size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(ReadFailure::kSystem, errno);
    }
    if (got == 0) {
      eof_ = true;
      if (!unchanged()) return fail(ReadFailure::kChanged);
    }
    block.size += size_t(got);
  }
  carry_.assign(block.text() + block.lines, block.size - block.lines);
  return true;
}

void LineWarnings::add(size_t line, std::string text) {
  ++total_;
  if (!keeps(line)) return;
  // upper_bound puts a warning after those already kept for the same line, so they print in the
  // order they were added.
  auto at = std::upper_bound(kept_.begin(), kept_.end(), line,
                             [](size_t l, const std::pair<size_t, std::string> &w) { return l < w.first; });
  kept_.emplace(at, line, std::move(text));
  if (kept_.size() > kShown) kept_.pop_back();
}

void LineWarnings::merge(const LineWarnings &other, size_t offset) {
  for (const auto &[line, text] : other.kept_) add(line + offset, text);
  // add has already counted the kept warnings, so only the rest are left: of 25 with 20 kept, 5
  // are counted here.
  count(other.total_ - other.kept_.size());
}

void LineWarnings::print(FILE *out, const std::string &path) const {
  for (const auto &[line, text] : kept_) std::fprintf(out, "Line %zu of %s: %s\n", line, path.c_str(), text.c_str());
  print_more_warnings(out, total_ - kept_.size(), path);
}

std::string shown_field(std::string_view field) {
  const size_t kShown = 40;
  std::string s = "\"";
  for (size_t i = 0; i < field.size() && i < kShown; ++i)
    s += std::isprint(static_cast<unsigned char>(field[i])) ? field[i] : '?';
  if (field.size() > kShown) s += "...";
  return s + "\"";
}

void print_more_warnings(FILE *out, size_t more, const std::string &path) {
  if (more > 0) std::fprintf(out, "%zu more warnings about lines of %s not shown\n", more, path.c_str());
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
    // Starting no earlier than the previous bound keeps the bounds in order; a line longer than a
    // piece gives equal bounds, that is, empty pieces. For "ab\ncd\nef\n" in 3 pieces the bounds
    // are 0, 6, 9 and 9.
    const char *p = std::max(cut[k - 1], text + size / pieces * k);
    const char *e = p < lim ? line_end(p, lim) : lim;
    cut[k] = e < lim ? e + 1 : lim;
  }
  return cut;
}

size_t count_lines(const char *from, const char *to) {
  size_t n = 0;
  for (const char *p = from; p < to; ++n) {
    const char *e = line_end(p, to);
    // A last line without a line end still counts: "a\nb" and "a\nb\n" both give 2.
    if (e == to) return n + 1;
    p = e + 1;
  }
  return n;
}

}  // namespace quorix
