// quorix reads: parsing the ensemble file and writing the details file.
#include "ensemble.h"

#include <omp.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

#include "taxonomy.h"

namespace quorix {

namespace {

bool slurp(const std::string &path, std::vector<char> &text) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size > 0) text.reserve(size_t(size));
    std::rewind(f);
  }
  const size_t kChunk = 1 << 20;
  size_t have = 0;
  for (;;) {
    if (text.size() < have + kChunk) text.resize(std::max(have + kChunk, text.capacity()));
    size_t got = std::fread(text.data() + have, 1, text.size() - have, f);
    have += got;
    if (got == 0) break;
  }
  bool ok = !std::ferror(f);
  std::fclose(f);
  text.resize(have);
  text.shrink_to_fit();
  return ok;
}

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

bool read_ensemble(const std::string &path, Ensemble &ens, FILE *warn) {
  ens = Ensemble();
  if (!slurp(path, ens.text)) return false;
  const char *text = ens.text.data();
  const size_t size = ens.text.size();
  if (size == 0) return true;

  size_t lines = text[size - 1] != '\n';
  for (const char *p = text, *lim = text + size;
       (p = static_cast<const char *>(std::memchr(p, '\n', size_t(lim - p)))); ++p)
    ++lines;

  // The first line fixes the number of tools.
  const char *first_end = static_cast<const char *>(std::memchr(text, '\n', size));
  if (!first_end) first_end = text + size;
  std::string_view name;
  ens.numTools = uint32_t(parse_line(text, first_end, 0, &name, nullptr));

  ens.reads.resize(lines);
  ens.taxa.assign(lines * ens.numTools, 0);
  const char *p = text, *lim = text + size;
  for (size_t i = 0; i < lines; ++i) {
    const char *e = static_cast<const char *>(std::memchr(p, '\n', size_t(lim - p)));
    if (!e) e = lim;
    readsInfo &r = ens.reads[i];
    uint32_t *entries = ens.taxa.data() + i * ens.numTools;
    size_t fields = parse_line(p, e, ens.numTools, &r.seqID, entries);
    if (fields != ens.numTools && warn)
      std::fprintf(warn,
                   "Line %zu of %s: expected %u taxon fields, found %zu (missing ones count as 0, "
                   "extra ones are not read)\n",
                   i + 1, path.c_str(), ens.numTools, fields);
    r.annotation.first = entries;
    r.annotation.count = ens.numTools;
    if (e < lim) p = e + 1;
  }
  return true;
}

void append_details_line(const readsInfo &r, std::string &out) {
  char buf[64];
  auto num = [&](uint32_t v) {
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, size_t(res.ptr - buf));
  };
  out.append(r.seqID);
  out += '\t';
  num(r.numToolsUsed);
  out += '\t';
  num(r.numToolsReported);
  out += '\t';
  num(r.numToolsAgreed);
  out += '\t';
  // The stream default: six significant digits, no trailing zeros.
  auto res = std::to_chars(buf, buf + sizeof buf, r.score, std::chars_format::general, 6);
  out.append(buf, size_t(res.ptr - buf));
  out += '\t';
  for (uint32_t t : r.annotation) {
    out += '\t';
    num(t);
  }
  out += '\t';
  num(r.resolvedTaxon);
  out += '\n';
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
