// quorix reads: parsing the ensemble file and writing the details file.
#include "ensemble.h"

#include <omp.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

#include "taxonomy.h"
#include "textfile.h"

namespace quorix {

namespace {

// Splits one line at the commas: the name, then up to numTools entries.
// Returns the number of taxon fields the line has.
size_t parse_line(const char *p, const char *lim, uint32_t numTools, std::string_view *name,
                  uint32_t *entries) {
  const char *comma = static_cast<const char *>(std::memchr(p, ',', size_t(lim - p)));
  if (!comma) {
    *name = std::string_view(p, size_t(lim - p));
    return 0;
  }
  *name = std::string_view(p, size_t(comma - p));
  size_t fields = 0;
  p = comma + 1;
  for (;;) {
    const char *e = static_cast<const char *>(std::memchr(p, ',', size_t(lim - p)));
    if (!e) e = lim;
    if (fields < numTools) entries[fields] = atoi_field(p, e);
    ++fields;
    if (e == lim) break;
    p = e + 1;
  }
  return fields;
}

}  // namespace

bool read_ensemble(const std::string &path, Ensemble &ens, FILE *warn, int numThreads) {
  ens = Ensemble();
  if (!read_whole_file(path, ens.text, ens.text_size)) return false;
  const char *text = ens.text.get();
  const size_t size = ens.text_size;
  if (size == 0) return true;
  const char *lim = text + size;

  // The first line fixes the number of tools.
  std::string_view name;
  ens.numTools = uint32_t(parse_line(text, line_end(text, lim), 0, &name, nullptr));

  // The text is cut into pieces at line ends; each piece is parsed by one thread.
  const size_t pieces = std::min<size_t>(size_t(std::max(1, numThreads)) * 4, size / 65536 + 1);
  const std::vector<const char *> cut = cut_at_lines(text, size, pieces);
  std::vector<size_t> first(pieces + 1, 0);  // index of each piece's first line
  const int threads = int(std::min<size_t>(pieces, size_t(std::max(1, numThreads))));
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
  for (size_t k = 0; k < pieces; ++k) {
    size_t n = 0;
    for_each_line(cut[k], cut[k + 1], [&](const char *, const char *) { ++n; });
    first[k + 1] = n;
  }
  for (size_t k = 0; k < pieces; ++k) first[k + 1] += first[k];
  const size_t lines = first[pieces];

  ens.reads.resize(lines);
  ens.taxa.resize(lines * ens.numTools);
  std::vector<std::vector<std::pair<size_t, size_t>>> odd(pieces);  // (line, fields)
  const uint32_t numTools = ens.numTools;
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
  for (size_t k = 0; k < pieces; ++k) {
    size_t i = first[k];
    for_each_line(cut[k], cut[k + 1], [&](const char *p, const char *e) {
      readsInfo &r = ens.reads[i];
      uint32_t *entries = ens.taxa.data() + i * numTools;
      size_t fields = parse_line(p, e, numTools, &r.seqID, entries);
      if (fields != numTools) odd[k].emplace_back(i, fields);
      r.annotation.first = entries;
      r.annotation.count = numTools;
      ++i;
    });
  }
  if (warn)
    for (const auto &piece : odd)
      for (const auto &[line, fields] : piece)
        std::fprintf(warn,
                     "Line %zu of %s: expected %u taxon fields, found %zu (missing ones count as 0, "
                     "extra ones are not read)\n",
                     line + 1, path.c_str(), numTools, fields);
  return true;
}

void append_details_line(const readsInfo &r, std::string &out) {
  // Longest line: the name, four numbers, a score, the entries, the tabs.
  const size_t at = out.size();
  out.resize(at + r.seqID.size() + (r.annotation.size() + 4) * 11 + 32 + 8);
  char *p = out.data() + at, *const lim = out.data() + out.size();
  auto num = [&](uint32_t v) { p = std::to_chars(p, lim, v).ptr; };
  std::memcpy(p, r.seqID.data(), r.seqID.size());
  p += r.seqID.size();
  *p++ = '\t';
  num(r.numToolsUsed);
  *p++ = '\t';
  num(r.numToolsReported);
  *p++ = '\t';
  num(r.numToolsAgreed);
  *p++ = '\t';
  // The stream default: six significant digits, no trailing zeros.
  p = std::to_chars(p, lim, r.score, std::chars_format::general, 6).ptr;
  *p++ = '\t';
  for (uint32_t t : r.annotation) {
    *p++ = '\t';
    num(t);
  }
  *p++ = '\t';
  num(r.resolvedTaxon);
  *p++ = '\n';
  out.resize(size_t(p - out.data()));
}

bool write_details(const std::string &path, const std::vector<readsInfo> &reads, int numThreads,
                   bool *write_failed) {
  *write_failed = false;
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  // Reads are formatted in rounds: each thread fills its own buffer with one
  // slice of the round, then the buffers are written in order.
  const size_t kSlice = 1 << 14;
  const size_t slices = std::max<size_t>(1, (reads.size() + kSlice - 1) / kSlice);
  const int threads = int(std::min<size_t>(size_t(std::max(1, numThreads)), slices));
  std::vector<std::string> bufs(static_cast<size_t>(threads));
  bool failed = false;
  for (size_t round = 0; round < reads.size(); round += kSlice * size_t(threads)) {
#pragma omp parallel for num_threads(threads) schedule(static, 1)
    for (int t = 0; t < threads; ++t) {
      std::string &b = bufs[size_t(t)];
      b.clear();
      size_t from = std::min(reads.size(), round + size_t(t) * kSlice);
      size_t to = std::min(reads.size(), from + kSlice);
      for (size_t i = from; i < to; ++i) append_details_line(reads[i], b);
    }
    for (const std::string &b : bufs)
      if (!b.empty() && std::fwrite(b.data(), 1, b.size(), f) != b.size()) failed = true;
    if (failed) break;
  }
  if (std::fclose(f) != 0) failed = true;
  *write_failed = failed;
  return true;
}

}  // namespace quorix
