// quorix stream: blocks of ensemble lines in, blocks of details lines out.
#include "stream.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <utility>

#include "ensemble.h"
#include "team.h"

namespace quorix {

Spool::~Spool() {
  if (file_) std::fclose(file_);
}

void Spool::add(const std::string &text) {
  mem_ += text;
  if (mem_.size() < kInMemory || failed_) return;
  if (!file_) file_ = std::tmpfile();
  if (file_ && std::fwrite(mem_.data(), 1, mem_.size(), file_) == mem_.size()) {
    mem_.clear();
  } else {
    failed_ = true;  // keep the rest in memory
  }
}

bool Spool::copy_to(FILE *out) {
  bool ok = true;
  if (file_) {
    ok = std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0;
    char buf[1 << 16];
    size_t got;
    while (ok && (got = std::fread(buf, 1, sizeof buf, file_)) > 0)
      ok = std::fwrite(buf, 1, got, out) == got;
    ok = ok && !std::ferror(file_);
  }
  if (ok && !mem_.empty()) ok = std::fwrite(mem_.data(), 1, mem_.size(), out) == mem_.size();
  return ok;
}

namespace {

bool write_all(int fd, const char *p, size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += put;
    n -= size_t(put);
  }
  return true;
}

// Reads in [from, to), lines that are blank not counted.
size_t count_reads(const char *from, const char *to) {
  size_t n = 0;
  for_each_line(from, to, [&](const char *p, const char *e) { n += !is_blank_line(p, e); });
  return n;
}

const char *const kEnsembleLine =
    "each line of an ensemble file is a read name, then one taxon id per tool, separated by commas";

// True when a taxon field holds a number that atoi would turn into another
// one: a negative number, one above 4294967295, or characters after the
// digits ("562x", "1e9"). "+562" and "-0" are the numbers they say; a field
// without digits is no taxon, as the format has it.
bool read_as_another_number(std::string_view f) {
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  size_t i = 0;
  while (i < f.size() && white(f[i])) ++i;
  const bool neg = i < f.size() && f[i] == '-';
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
  const size_t digits = i;
  uint64_t v = 0;
  for (; i < f.size() && unsigned(f[i] - '0') < 10; ++i) v = std::min<uint64_t>(v * 10 + uint64_t(f[i] - '0'), 1ull << 33);
  if (i == digits) return false;
  while (i < f.size() && white(f[i])) ++i;
  return i < f.size() || (neg && v != 0) || v > UINT32_MAX;
}

// Why a line that is not blank cannot be read as it stands, or empty: a NUL
// byte, a tab in the read name, no line end after the file's last line (a
// file cut short), another number of taxon fields than the first line has
// (a line cut short, or two run together), or a taxon field that would be
// read as another number. `odd` holds the fields that are no plain taxon ids.
std::string refused_line(const char *p, const char *e, bool last, std::string_view name, size_t fields,
                         uint32_t numTools, const std::vector<std::string_view> &odd) {
  if (std::memchr(p, '\0', size_t(e - p)))
    return "a NUL byte; " + std::string(kEnsembleLine);
  if (name.find('\t') != std::string_view::npos)
    return "the read name holds a tab (fields separated by a tab?); " + std::string(kEnsembleLine);
  if (last) return "no line end: the file ends inside this line (cut short? a whole last line needs its line end)";
  if (fields != numTools)
    return "expected " + std::to_string(numTools) + " taxon fields, as on the first line, found " +
           std::to_string(fields) + " (a line cut short, or two run together?); " + kEnsembleLine;
  for (std::string_view f : odd)
    if (read_as_another_number(f))
      return "taxon field " + shown_field(f) + " is not a taxon id (a whole number from 0 to 4294967295)";
  return std::string();
}

}  // namespace

// A read's name as the set of names seen gets it: its fingerprint, its line
// in the piece and where the name lies in the piece's text.
struct EnsembleStream::NameKey {
  NameFingerprint fingerprint;
  uint32_t line, at, size;
};

// One thread's share of a block, with its output; reused from block to block.
struct EnsembleStream::Piece {
  static constexpr size_t kBatch = 64;  // lines parsed, then decided together

  const char *from = nullptr, *to = nullptr;
  size_t lines = 0;  // lines of the file, blank ones included
  size_t reads = 0;
  BigArray<char> out;  // details lines: out_size bytes
  size_t out_size = 0;
  std::vector<std::pair<size_t, uint32_t>> unknown;   // (line in piece, id)
  std::vector<std::pair<size_t, std::string>> notes;  // (line in piece, warning)
  size_t stop_line = SIZE_MAX;                        // a line that is no ensemble line
  std::string stop_text;
  std::vector<uint32_t> taxa;
  std::vector<readsInfo> batch;
  std::vector<size_t> line_of;  // line in piece of each read of the batch
  std::vector<std::string_view> odd;
  VoteScratch scratch;
  std::vector<std::vector<NameKey>> names;  // of the reads, by NameSet group
};

// A block of input and the pieces it was cut into.
struct EnsembleStream::Slot {
  TextBlock text;
  std::vector<Piece> pieces;
  size_t used = 0;  // pieces holding output
  bool pending = false;  // output not yet written
};

EnsembleStream::EnsembleStream(StreamSettings settings) : settings_(settings), slots_(3) {
  settings_.threads = std::max(1, settings_.threads);
  settings_.block_bytes = std::max<size_t>(1, settings_.block_bytes);
  settings_.piece_bytes = std::max<size_t>(1, settings_.piece_bytes);
}

EnsembleStream::~EnsembleStream() = default;

std::string EnsembleStream::read_error(size_t line) const {
  if (reader_.failure() == ReadFailure::kLongLine)
    return "Line " + std::to_string(line) + " of " + path_ + ": no line end within " +
           std::to_string(LineBlockReader::kMaxLine) + " bytes; " + kEnsembleLine;
  return "Error reading file:" + path_ + ": " + reader_.failure_text();
}

bool EnsembleStream::open(const std::string &path) {
  path_ = path;
  numTools_ = 0;
  leading_blank_ = 0;
  error_.clear();
  if (!reader_.open(path)) {
    // The first line as the plug-in reports it; the reason on the next.
    error_ = "Error opening file:" + path + "\nquorix: " + path + ": " + reader_.failure_text();
    return false;
  }
  // The first line that is not blank gives the number of tools.
  TextBlock &b = slots_[0].text;
  const char *first = nullptr, *first_end = nullptr;
  for (;;) {
    if (!reader_.next(b, settings_.block_bytes)) {
      error_ = read_error(leading_blank_ + 1);
      return false;
    }
    const char *const lim = b.text() + b.lines;
    size_t blank = 0;
    for (const char *p = b.text(); p < lim && !first;) {
      const char *e = line_end(p, lim);
      if (is_blank_line(p, e)) {
        ++blank;
      } else {
        first = p;
        first_end = e;
      }
      p = e == lim ? lim : e + 1;
    }
    if (first || reader_.at_end()) break;
    leading_blank_ += blank;  // a block of blank lines only: counted, not kept
  }
  if (!first) return true;
  const size_t line = leading_blank_ + 1 + count_lines(b.text(), first);
  const std::string where = "Line " + std::to_string(line) + " of " + path + ": ";
  const std::string sep = wrong_separator(first, first_end, true);
  if (!sep.empty()) {
    error_ = where + (sep == "a tab" ? "fields separated by a tab; " : "no comma, separator found: " + sep + "; ") +
             kEnsembleLine;
    return false;
  }
  if (looks_like_header(first, first_end)) {
    error_ = where + "a header line (no taxon field is a number), but " + kEnsembleLine;
    return false;
  }
  std::string_view name;
  numTools_ = uint32_t(parse_ensemble_line(first, first_end, 0, &name, nullptr));
  return true;
}

bool EnsembleStream::count_rest(size_t *reads) { return count_from(leading_blank_, reads); }

bool EnsembleStream::count_from(size_t lines, size_t *reads) {
  // The first block, when no run has decided it, then the blocks not read yet.
  TextBlock &b = slots_[0].text;
  *reads = count_reads(b.text(), b.text() + b.lines);
  lines += count_lines(b.text(), b.text() + b.lines);
  b.size = b.lines = 0;
  while (!reader_.at_end()) {
    if (!reader_.next(b, settings_.block_bytes)) {
      error_ = read_error(lines + 1);
      return false;
    }
    *reads += count_reads(b.text(), b.text() + b.lines);
    lines += count_lines(b.text(), b.text() + b.lines);
  }
  b.size = b.lines = 0;
  return true;
}

void EnsembleStream::process_piece(Piece &pc, const Taxonomy &tax, const VoteParams &params) {
  const uint32_t numTools = numTools_;
  pc.lines = 0;
  pc.reads = 0;
  pc.out_size = 0;
  pc.unknown.clear();
  pc.notes.clear();
  pc.stop_line = SIZE_MAX;
  pc.taxa.resize(Piece::kBatch * std::max<size_t>(1, numTools));
  pc.batch.resize(Piece::kBatch);
  pc.line_of.resize(Piece::kBatch);
  pc.names.resize(NameSet::kGroups);
  for (std::vector<NameKey> &keys : pc.names) keys.clear();
  for (const char *p = pc.from; p < pc.to && pc.stop_line == SIZE_MAX;) {
    size_t n = 0;
    while (n < Piece::kBatch && p < pc.to) {
      const char *e = line_end(p, pc.to);
      const char *const line_start = p;
      const size_t line = pc.lines++;
      p = e == pc.to ? pc.to : e + 1;
      if (is_blank_line(line_start, e)) {
        pc.notes.emplace_back(line, "blank line, skipped");
        continue;
      }
      readsInfo &r = pc.batch[n];
      r = readsInfo();
      uint32_t *entries = pc.taxa.data() + n * numTools;
      pc.odd.clear();
      const size_t fields = parse_ensemble_line(line_start, e, numTools, &r.seqID, entries, &pc.odd);
      const std::string refused = refused_line(line_start, e, e == pc.to, r.seqID, fields, numTools, pc.odd);
      if (!refused.empty()) {
        pc.stop_line = line;
        pc.stop_text = refused;
        break;
      }
      if (r.seqID.empty()) {
        pc.notes.emplace_back(line, "empty read name");
      } else {
        const NameFingerprint f = name_fingerprint(r.seqID);
        pc.names[NameSet::group_of(f)].push_back(
            {f, uint32_t(line), uint32_t(r.seqID.data() - pc.from), uint32_t(r.seqID.size())});
      }
      if (r.seqID.find('"') != std::string_view::npos)
        pc.notes.emplace_back(line, "the read name holds a double quote; quoted fields are not read, the line is "
                                    "split at every comma");
      for (std::string_view f : pc.odd)
        pc.notes.emplace_back(line, "taxon field " + shown_field(f) +
                                        " is not a taxon id (a whole number from 0 to 4294967295); read as " +
                                        std::to_string(atoi_field(f.data(), f.data() + f.size())));
      r.annotation = TaxonList{entries, numTools};
      r.numToolsUsed = numTools;
      pc.line_of[n++] = line;
    }
    correctTaxa(tax, pc.batch.data(), n, [&](size_t i, uint32_t id) { pc.unknown.emplace_back(pc.line_of[i], id); });
    vote_reads(tax, params, pc.batch.data(), n, pc.scratch);
    size_t room = 0;
    for (size_t i = 0; i < n; ++i) room += details_line_bound(pc.batch[i]);
    pc.out.grow(pc.out_size + room);
    char *o = pc.out.data() + pc.out_size;
    for (size_t i = 0; i < n; ++i) o = write_details_line(pc.batch[i], o);
    pc.out_size = size_t(o - pc.out.data());
    pc.reads += n;
  }
}

int EnsembleStream::write_slot(Slot &slot, int out) {
  int error = 0;
  for (size_t k = 0; k < slot.used && !error; ++k)
    if (!write_all(out, slot.pieces[k].out.data(), slot.pieces[k].out_size)) error = errno;
  slot.pending = false;
  return error;
}

// One run over the file: where it stands and what it has found. The team
// shares it; it changes only in single parts.
struct EnsembleStream::Pass {
  Pass(int o, Spool &m, FILE *w) : out(o), messages(m), warn(w) {}
  const int out;
  Spool &messages;
  FILE *const warn;
  double start = 0;
  size_t line = 0;       // index of the current block's first line
  size_t reads = 0;      // reads decided
  bool read_ok = true, write_ok = true, line_ok = true, done = false;
  int write_error = 0;   // errno of the failed write
  size_t c = 0;          // the slot being decided
  size_t npieces = 0;    // its pieces
  size_t undecided = 0;  // reads read but not decided after a failed write
  size_t warned = 0;     // warnings about lines, shown or not
  std::vector<std::vector<Repeat>> repeats = std::vector<std::vector<Repeat>>(NameSet::kGroups);
  std::future<void> writing, reading;
  std::string text;

  void warning(const std::string &what) {
    if (warn && warned < kShownWarnings) std::fprintf(warn, "%s\n", what.c_str());
    ++warned;
  }
};

// Cuts the current slot into pieces of at least piece_bytes, a few per
// thread for balance, and starts writing the previous block and reading the
// next one, each on a thread of its own, while the team decides this one.
void EnsembleStream::start_block(Pass &p) {
  const int threads = settings_.threads;
  Slot &cur = slots_[p.c], &prev = slots_[(p.c + 2) % 3], &nxt = slots_[(p.c + 1) % 3];
  if (cur.text.lines == 0) {  // the end of the file
    p.done = true;
    return;
  }
  p.npieces = std::max<size_t>(
      1, std::min(size_t(threads) * (threads > 1 ? 4 : 1), cur.text.lines / settings_.piece_bytes));
  if (cur.pieces.size() < p.npieces) cur.pieces.resize(p.npieces);
  cur.used = p.npieces;
  const std::vector<const char *> cut = cut_at_lines(cur.text.text(), cur.text.lines, p.npieces);
  for (size_t k = 0; k < p.npieces; ++k) {
    cur.pieces[k].from = cut[k];
    cur.pieces[k].to = cut[k + 1];
  }
  if (prev.pending)
    p.writing = start_task([this, &p, &prev] {
      p.write_error = write_slot(prev, p.out);
      p.write_ok = p.write_error == 0;
    });
  p.reading = start_task([this, &p, &nxt] { p.read_ok = reader_.next(nxt.text, settings_.block_bytes); });
}

void EnsembleStream::check_names(Pass &p, size_t group) {
  const size_t kAhead = 8;
  Slot &cur = slots_[p.c];
  std::vector<Repeat> &repeats = p.repeats[group];
  for (size_t k = 0; k < p.npieces; ++k) {
    const std::vector<NameKey> &keys = cur.pieces[k].names[group];
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i + kAhead < keys.size()) names_.prefetch(keys[i + kAhead].fingerprint);
      if (!names_.insert(keys[i].fingerprint)) repeats.push_back({k, keys[i].line, keys[i].at, keys[i].size});
    }
  }
}

// The names of the block given on an earlier line, among the notes of their
// pieces in line order.
void EnsembleStream::note_repeats(Pass &p) {
  Slot &cur = slots_[p.c];
  std::vector<bool> added(p.npieces, false);
  for (std::vector<Repeat> &repeats : p.repeats) {
    for (const Repeat &r : repeats) {
      Piece &pc = cur.pieces[r.piece];
      pc.notes.emplace_back(r.line, "read name " + shown_field(std::string_view(pc.from + r.at, r.size)) +
                                        " given on an earlier line too");
      added[r.piece] = true;
    }
    repeats.clear();
  }
  for (size_t k = 0; k < p.npieces; ++k)
    if (added[k])
      std::stable_sort(cur.pieces[k].notes.begin(), cur.pieces[k].notes.end(),
                       [](const auto &a, const auto &b) { return a.first < b.first; });
}

// Once the block is decided: its messages in order, then the next block.
void EnsembleStream::end_block(Pass &p) {
  if (p.writing.valid()) p.writing.get();
  p.reading.get();
  note_repeats(p);
  Slot &cur = slots_[p.c];
  for (size_t k = 0; k < p.npieces && p.line_ok; ++k) {
    const Piece &pc = cur.pieces[k];
    if (!pc.unknown.empty()) {
      p.text.clear();
      for (const auto &[l, id] : pc.unknown) append_unknown_message(p.line + l, id, p.text);
      p.messages.add(p.text);
    }
    for (const auto &[l, what] : pc.notes)
      p.warning("Line " + std::to_string(p.line + l + 1) + " of " + path_ + ": " + what);
    if (pc.stop_line != SIZE_MAX) {
      error_ = "Line " + std::to_string(p.line + pc.stop_line + 1) + " of " + path_ + ": " + pc.stop_text;
      p.line_ok = false;
    }
    p.line += pc.lines;
    p.reads += pc.reads;
  }
  cur.pending = p.line_ok;
  if (!p.write_ok || !p.read_ok || !p.line_ok) {
    if (p.read_ok && p.line_ok) {
      const TextBlock &b = slots_[(p.c + 1) % 3].text;
      p.undecided = count_reads(b.text(), b.text() + b.lines);
      p.line += count_lines(b.text(), b.text() + b.lines);
    } else if (!p.read_ok) {
      error_ = read_error(p.line + 1);
    }
    p.done = true;
    return;
  }
  p.c = (p.c + 1) % 3;
  start_block(p);
}

// What is left to write, oldest first; after a failed write the reads not
// decided are still counted.
StreamResult EnsembleStream::end_pass(Pass &p) {
  StreamResult res;
  if (p.writing.valid()) p.writing.get();
  if (p.reading.valid()) p.reading.get();
  for (size_t k = 1; k <= slots_.size(); ++k) {
    Slot &s = slots_[(p.c + k) % slots_.size()];
    if (s.pending && p.write_ok && p.line_ok) {
      p.write_error = write_slot(s, p.out);
      p.write_ok = p.write_error == 0;
    }
  }
  res.read_failed = !p.read_ok || !p.line_ok;
  res.write_failed = !p.write_ok;
  res.write_error = p.write_error;
  res.reads = p.reads;
  for (Slot &s : slots_) s.text.size = s.text.lines = 0;  // decided, or stale
  if (!p.write_ok && !res.read_failed) {
    // Reads read but not decided, then the rest of the file.
    size_t rest = 0;
    if (!count_from(p.line, &rest)) res.read_failed = true;
    res.reads += p.undecided + rest;
  }
  if (p.warn && p.warned > kShownWarnings) print_more_warnings(p.warn, p.warned - kShownWarnings, path_);
  res.seconds = omp_get_wtime() - p.start;
  return res;
}

StreamResult EnsembleStream::run(const Taxonomy &tax, const VoteParams &params, int out, Spool &messages,
                                 FILE *warn) {
  Pass p(out, messages, warn);
  p.start = omp_get_wtime();
  p.line = leading_blank_;
  if (leading_blank_ == 1) p.warning("Line 1 of " + path_ + ": blank line, skipped");
  if (leading_blank_ > 1)
    p.warning("Lines 1 to " + std::to_string(leading_blank_) + " of " + path_ + ": blank lines, skipped");
  start_block(p);
  // A small file needs no more threads than its first block has pieces.
  const int team_size = int(std::min<size_t>(size_t(settings_.threads), std::max<size_t>(1, p.npieces)));
  if (!p.done) {
    Team::run(team_size, [&](Team &team) {
      // `done` changes only in a single part, so every member sees the same value.
      while (!p.done && !team.failed()) {
        team.for_each(p.npieces, [&](size_t k) { process_piece(slots_[p.c].pieces[k], tax, params); });
        team.for_each(NameSet::kGroups, [&](size_t g) { check_names(p, g); });
        team.single([&] { end_block(p); });
      }
    });
  }
  return end_pass(p);
}

}  // namespace quorix
