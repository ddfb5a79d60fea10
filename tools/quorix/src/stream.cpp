// quorix stream: blocks of ensemble lines in, blocks of details lines out.
#include "stream.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

}  // namespace

// One thread's share of a block, with its output; reused from block to block.
struct EnsembleStream::Piece {
  static constexpr size_t kBatch = 64;  // lines parsed, then decided together

  const char *from = nullptr, *to = nullptr;
  size_t lines = 0;
  BigArray<char> out;  // details lines: out_size bytes
  size_t out_size = 0;
  std::vector<std::pair<size_t, uint32_t>> unknown;   // (line in piece, id)
  std::vector<std::pair<size_t, size_t>> odd;         // (line in piece, taxon fields)
  std::vector<uint32_t> taxa;
  std::vector<readsInfo> batch;
  VoteScratch scratch;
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

bool EnsembleStream::open(const std::string &path) {
  path_ = path;
  numTools_ = 0;
  if (!reader_.open(path) || !reader_.next(slots_[0].text, settings_.block_bytes)) return false;
  const TextBlock &b = slots_[0].text;
  if (b.lines > 0) {
    std::string_view name;
    const char *p = b.text();
    numTools_ = uint32_t(parse_ensemble_line(p, line_end(p, p + b.lines), 0, &name, nullptr));
  }
  return true;
}

bool EnsembleStream::count_rest(size_t *lines) {
  // The first block, when no run has decided it, then the blocks not read yet.
  TextBlock &b = slots_[0].text;
  *lines = count_lines(b.text(), b.text() + b.lines);
  b.size = b.lines = 0;
  while (!reader_.at_end()) {
    if (!reader_.next(b, settings_.block_bytes)) return false;
    *lines += count_lines(b.text(), b.text() + b.lines);
  }
  b.size = b.lines = 0;
  return true;
}

void EnsembleStream::process_piece(Piece &pc, const Taxonomy &tax, const VoteParams &params) {
  const uint32_t numTools = numTools_;
  pc.lines = 0;
  pc.out_size = 0;
  pc.unknown.clear();
  pc.odd.clear();
  pc.taxa.resize(Piece::kBatch * std::max<size_t>(1, numTools));
  pc.batch.resize(Piece::kBatch);
  for (const char *p = pc.from; p < pc.to;) {
    size_t n = 0;
    for (; n < Piece::kBatch && p < pc.to; ++n) {
      const char *e = line_end(p, pc.to);
      readsInfo &r = pc.batch[n];
      r = readsInfo();
      uint32_t *entries = pc.taxa.data() + n * numTools;
      const size_t fields = parse_ensemble_line(p, e, numTools, &r.seqID, entries);
      if (fields != numTools) pc.odd.emplace_back(pc.lines + n, fields);
      r.annotation = TaxonList{entries, numTools};
      r.numToolsUsed = numTools;
      p = e == pc.to ? pc.to : e + 1;
    }
    correctTaxa(tax, pc.batch.data(), n, [&](size_t i, uint32_t id) { pc.unknown.emplace_back(pc.lines + i, id); });
    vote_reads(tax, params, pc.batch.data(), n, pc.scratch);
    size_t room = 0;
    for (size_t i = 0; i < n; ++i) room += details_line_bound(pc.batch[i]);
    pc.out.grow(pc.out_size + room);
    char *o = pc.out.data() + pc.out_size;
    for (size_t i = 0; i < n; ++i) o = write_details_line(pc.batch[i], o);
    pc.out_size = size_t(o - pc.out.data());
    pc.lines += n;
  }
}

bool EnsembleStream::write_slot(Slot &slot, int out) {
  bool ok = true;
  for (size_t k = 0; k < slot.used && ok; ++k) ok = write_all(out, slot.pieces[k].out.data(), slot.pieces[k].out_size);
  slot.pending = false;
  return ok;
}

StreamResult EnsembleStream::run(const Taxonomy &tax, const VoteParams &params, int out, Spool &messages,
                                 FILE *warn) {
  StreamResult res;
  const double start = omp_get_wtime();
  const int threads = settings_.threads;
  size_t line = 0;  // index of the current block's first line
  bool read_ok = true, write_ok = true, done = false;
  size_t c = 0;         // the slot being decided
  size_t npieces = 0;   // its pieces
  size_t undecided = 0; // lines read but not decided after a failed write
  std::future<void> writing, reading;
  std::string text;

  // Cuts the current slot into pieces of at least piece_bytes, a few per
  // thread for balance, and starts writing the previous block and reading the
  // next one, each on a thread of its own, while the team decides this one.
  auto prepare = [&] {
    Slot &cur = slots_[c], &prev = slots_[(c + 2) % 3], &nxt = slots_[(c + 1) % 3];
    if (cur.text.lines == 0) {  // the end of the file
      done = true;
      return;
    }
    npieces = std::max<size_t>(
        1, std::min(size_t(threads) * (threads > 1 ? 4 : 1), cur.text.lines / settings_.piece_bytes));
    if (cur.pieces.size() < npieces) cur.pieces.resize(npieces);
    cur.used = npieces;
    const std::vector<const char *> cut = cut_at_lines(cur.text.text(), cur.text.lines, npieces);
    for (size_t k = 0; k < npieces; ++k) {
      cur.pieces[k].from = cut[k];
      cur.pieces[k].to = cut[k + 1];
    }
    if (prev.pending) writing = std::async(std::launch::async, [&] { write_ok = write_slot(prev, out); });
    reading = std::async(std::launch::async, [&] { read_ok = reader_.next(nxt.text, settings_.block_bytes); });
  };
  // Once the block is decided: its messages in order, then the next block.
  auto finish = [&] {
    if (writing.valid()) writing.get();
    reading.get();
    Slot &cur = slots_[c];
    for (size_t k = 0; k < npieces; ++k) {
      const Piece &pc = cur.pieces[k];
      if (!pc.unknown.empty()) {
        text.clear();
        for (const auto &[l, id] : pc.unknown) append_unknown_message(line + l, id, text);
        messages.add(text);
      }
      if (warn)
        for (const auto &[l, fields] : pc.odd)
          std::fprintf(warn,
                       "Line %zu of %s: expected %u taxon fields, found %zu (missing ones count as 0, "
                       "extra ones are not read)\n",
                       line + l + 1, path_.c_str(), numTools_, fields);
      line += pc.lines;
    }
    cur.pending = true;
    if (!write_ok || !read_ok) {
      if (read_ok) {
        const TextBlock &b = slots_[(c + 1) % 3].text;
        undecided = count_lines(b.text(), b.text() + b.lines);
      }
      done = true;
      return;
    }
    c = (c + 1) % 3;
    prepare();
  };

  prepare();
  // A small file needs no more threads than its first block has pieces.
  const int team_size = int(std::min<size_t>(size_t(threads), std::max<size_t>(1, npieces)));
  if (!done) {
    Team::run(team_size, [&](Team &team) {
      // `done` changes only in a single part, so every member sees the same value.
      while (!done && !team.failed()) {
        team.for_each(npieces, [&](size_t k) { process_piece(slots_[size_t(c)].pieces[k], tax, params); });
        team.single(finish);
      }
    });
  }
  if (writing.valid()) writing.get();
  if (reading.valid()) reading.get();
  // What is left to write, oldest first.
  for (size_t k = 1; k <= slots_.size(); ++k) {
    Slot &s = slots_[(c + k) % slots_.size()];
    if (s.pending && write_ok) write_ok = write_slot(s, out);
  }
  res.read_failed = !read_ok;
  res.write_failed = !write_ok;
  res.reads = line;
  for (Slot &s : slots_) s.text.size = s.text.lines = 0;  // decided, or stale
  if (!write_ok && read_ok) {
    // Lines read but not decided, then the rest of the file.
    size_t rest = 0;
    if (!count_rest(&rest)) res.read_failed = true;
    res.reads += undecided + rest;
  }
  res.seconds = omp_get_wtime() - start;
  return res;
}

}  // namespace quorix
