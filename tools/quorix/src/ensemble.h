// quorix reads: the ensemble file in, the details file out.
//
// Owns the `readsInfo` records of one run. The read names point into the file's
// text and the taxon lists into one flat array, both held by `Ensemble`, so an
// `Ensemble` is moved, never copied, and outlives every record it hands out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

// The taxon ids one read was given, one per tool.
struct TaxonList {
  uint32_t *first = nullptr;
  uint32_t count = 0;

  uint32_t &operator[](size_t i) const { return first[i]; }
  size_t size() const { return count; }
  uint32_t *begin() const { return first; }
  uint32_t *end() const { return first + count; }
};

struct readsInfo {
  std::string_view seqID;
  TaxonList annotation;
  uint32_t resolvedTaxon = 0;
  uint32_t numToolsAgreed = 0;
  uint32_t numToolsReported = 0;
  uint32_t numToolsUsed = 0;
  double score = 0.0;
};

struct Ensemble {
  Ensemble() = default;
  Ensemble(const Ensemble &) = delete;
  Ensemble &operator=(const Ensemble &) = delete;
  Ensemble(Ensemble &&) = default;
  Ensemble &operator=(Ensemble &&) = default;

  std::unique_ptr<char[]> text;  // the file's bytes
  size_t text_size = 0;
  std::vector<uint32_t> taxa;  // numTools entries per read
  std::vector<readsInfo> reads;
  uint32_t numTools = 0;  // taxon fields of the first line
};

// Reads the whole ensemble file, parsing on up to numThreads threads. Returns
// false when it cannot be opened or read. Every read gets exactly numTools
// entries: a line with another number of taxon fields is reported on `warn`,
// its missing entries are 0 and its extra fields are not read.
bool read_ensemble(const std::string &path, Ensemble &ens, FILE *warn, int numThreads = 1);

// Appends the details line of one read (tab-separated, ending with "\n").
void append_details_line(const readsInfo &r, std::string &out);

// Writes the details file, lines formatted on up to numThreads threads.
// Returns false when the file cannot be created; *write_failed tells a
// failure while writing it.
bool write_details(const std::string &path, const std::vector<readsInfo> &reads, int numThreads,
                   bool *write_failed);

}  // namespace quorix
