// quorix stream: the ensemble file parsed, normalised, voted and written a
// block of lines at a time, threads sharing each block, output in input order.
//
// `EnsembleStream` owns the input file, three block buffers (one decided, one
// written and one read at a time), the per-thread work space and the set of
// the read names seen; memory depends on the block size, and on the number of
// reads only through that set (about 14 bytes a read).
// `Spool` owns its text and its temporary file. Nothing here hands out memory
// the caller must free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "names.h"
#include "taxonomy.h"
#include "textfile.h"
#include "vote.h"

namespace quorix {

// Text kept in order for later, in memory up to a limit and in an unnamed
// temporary file beyond it.
class Spool {
 public:
  Spool() = default;
  ~Spool();
  Spool(const Spool &) = delete;
  Spool &operator=(const Spool &) = delete;

  void add(const std::string &text);
  // Writes everything added, in order. False when it cannot be read back or written.
  bool copy_to(FILE *out);

 private:
  static constexpr size_t kInMemory = size_t(8) << 20;
  std::string mem_;
  FILE *file_ = nullptr;
  bool failed_ = false;
};

struct StreamSettings {
  int threads = 1;                        // below 1 counts as 1
  size_t block_bytes = size_t(8) << 20;   // input read per block
  size_t piece_bytes = size_t(16) << 10;  // least input per thread share
};

struct StreamResult {
  size_t reads = 0;      // reads of the ensemble file (lines not blank), counted to its end
  double seconds = 0.0;  // wall-clock time of the stream
  bool read_failed = false;  // a read error or a line that is no ensemble line: error() says which
  bool write_failed = false;
  int write_error = 0;  // the errno of the failed write
};

class EnsembleStream {
 public:
  explicit EnsembleStream(StreamSettings settings = StreamSettings());
  ~EnsembleStream();
  EnsembleStream(const EnsembleStream &) = delete;
  EnsembleStream &operator=(const EnsembleStream &) = delete;

  // The most warnings about lines shown; the rest are counted.
  static constexpr size_t kShownWarnings = 20;

  // Opens the file and reads its first block. False when it cannot be opened
  // or read, or when its first line (blank lines aside) is no ensemble line:
  // fields separated by something else than commas, or a header.
  bool open(const std::string &path);
  // Taxon fields of the first line that is not blank (0 for an empty file).
  uint32_t numTools() const { return numTools_; }
  // The message of the last failure of open, count_rest or run.
  const std::string &error() const { return error_; }

  // Counts the reads not yet decided, to the end of the file, deciding none.
  // False on a read error.
  bool count_rest(size_t *reads);

  // Decides every read and writes its details line to the file descriptor
  // `out` in input order. Normalisation messages go to `messages`; warnings
  // about lines go to `warn`: blank lines (skipped), taxon fields without
  // digits (no taxon), empty or quoted read names, names given on an earlier
  // line. Stops at the first read or write error, or at the first line that
  // cannot be read as it stands (error() names it): a NUL byte, a tab in the
  // read name, another number of taxon fields than the first line has, a
  // taxon field that holds a number but no taxon id ("-5", "562x"), or a
  // last line without its line end (a file cut short); reads still counts
  // every read after a write error.
  StreamResult run(const Taxonomy &tax, const VoteParams &params, int out, Spool &messages, FILE *warn);

 private:
  struct NameKey;
  struct Piece;
  struct Slot;
  struct Pass;
  // A read whose name was given on an earlier line: its piece of the block,
  // its line there and where the name lies in the piece's text.
  struct Repeat {
    size_t piece;
    uint32_t line, at, size;
  };

  // The steps of run: cutting the current block and starting the next
  // block's reading and the last one's writing; taking in a decided block;
  // writing what is left and counting the result.
  void start_block(Pass &pass);
  void end_block(Pass &pass);
  StreamResult end_pass(Pass &pass);
  int write_slot(Slot &slot, int out);  // 0, or the errno of a failed write
  // Collective parts of a block: the names of one NameSet group into the set
  // of those seen, file order kept; then, on one thread, the repeated ones
  // among the pieces' warnings.
  void check_names(Pass &pass, size_t group);
  void note_repeats(Pass &pass);
  void process_piece(Piece &piece, const Taxonomy &tax, const VoteParams &params);
  // count_rest when the lines before the first block kept number `lines`.
  bool count_from(size_t lines, size_t *reads);
  // The message for a failed read of the block whose first line is `line` (from 1).
  std::string read_error(size_t line) const;

  StreamSettings settings_;
  std::string path_;
  LineBlockReader reader_;
  std::vector<Slot> slots_;
  NameSet names_;  // of the reads decided
  uint32_t numTools_ = 0;
  size_t leading_blank_ = 0;  // blank lines before the first block kept
  std::string error_;
};

}  // namespace quorix
