// quorix reads: parsing ensemble lines and formatting details lines.
#include "ensemble.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "taxonomy.h"

namespace quorix {

// Turns one ensemble line into a name and taxon ids, and one decided read into a details line.
// Parsing reads short digit fields directly and hands others to atoi_field, with
// is_plain_taxon_field picking out the texts to report. The name and odd fields are views into the
// line, so its text must outlive them. Writing fills a buffer of details_line_bound bytes, with
// recent score texts cached per thread.
size_t parse_ensemble_line(const char *p, const char *lim, uint32_t numTools, std::string_view *name,
                           uint32_t *entries, std::vector<std::string_view> *odd) {
  const char *comma = static_cast<const char *>(std::memchr(p, ',', size_t(lim - p)));
  size_t fields = 0;
  if (!comma) {
    *name = std::string_view(p, size_t(lim - p));
  } else {
    *name = std::string_view(p, size_t(comma - p));
    p = comma + 1;
    for (;;) {
      // Most fields are a few digits and the comma or the line end: read
      // them in one pass; anything else goes the long way.
      const char *e = p;
      // Nine digits reach at most 999999999, so v cannot overflow in this pass.
      uint32_t v = 0;
      while (e < lim && e - p < 9 && unsigned(*e - '0') < 10) v = v * 10 + uint32_t(*e++ - '0');
      // Empty fields, a tenth digit, blanks and signs all lead here, as in "562 " where the scan
      // stops before the blank.
      if (e == p || (e < lim && *e != ',')) {
        e = static_cast<const char *>(std::memchr(p, ',', size_t(lim - p)));
        if (!e) e = lim;
        v = atoi_field(p, e);
        if (odd && fields < numTools && !is_plain_taxon_field(std::string_view(p, size_t(e - p))))
          odd->emplace_back(p, size_t(e - p));
      }
      // Fields past numTools are still counted, so the result can exceed numTools while entries is
      // not overrun.
      if (fields < numTools) entries[fields] = v;
      ++fields;
      if (e == lim) break;
      p = e + 1;
    }
  }
  for (size_t i = fields; i < numTools; ++i) entries[i] = 0;
  return fields;
}

namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

bool is_plain_taxon_field(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && is_white(field[i])) ++i;
  const size_t from = i;
  uint64_t v = 0;
  for (; i < field.size() && unsigned(field[i] - '0') < 10; ++i) {
    v = v * 10 + uint64_t(field[i] - '0');
    // Checked after each digit, so v stays far below the 64-bit limit: 4294967296 is refused at
    // its last digit.
    if (v > UINT32_MAX) return false;
  }
  const bool digits = i > from;
  while (i < field.size() && is_white(field[i])) ++i;
  // A field of white space alone passes by the second test; "-5" and "12x" stop short of the end
  // and fail.
  return i == field.size() && (digits || from == field.size());
}

bool is_blank_line(const char *p, const char *lim) {
  for (; p < lim; ++p)
    if (!is_white(*p)) return false;
  return true;
}

std::string wrong_separator(const char *p, const char *lim, bool first) {
  const std::string_view line(p, size_t(lim - p));
  const std::string_view name = line.substr(0, line.find(','));
  if (name.find('\t') != std::string_view::npos) return "a tab";
  if (!first || name.size() < line.size()) return std::string();
  for (const char *sep : {";", "|", " "})
    if (line.find(sep) != std::string_view::npos) return *sep == ' ' ? "a blank" : "\"" + std::string(sep) + "\"";
  return "no separator";
}

bool looks_like_header(const char *p, const char *lim) {
  const char *comma = static_cast<const char *>(std::memchr(p, ',', size_t(lim - p)));
  if (!comma) return false;
  bool words = false;
  for (p = comma + 1;;) {
    const char *e = static_cast<const char *>(std::memchr(p, ',', size_t(lim - p)));
    if (!e) e = lim;
    int32_t v;
    const char *end;
    // One number settles it: "id,a,7" is no header, "id,a,b" is one, and "id,," is none as words
    // stays false.
    if (parse_int32(p, e, &v, &end)) return false;
    words = words || !is_blank_line(p, e);
    if (e == lim) return words;
    p = e + 1;
  }
}

namespace {

// The stream default: six significant digits, no trailing zeros. A run has
// few distinct scores, so the last texts made are kept per thread.
char *write_score(double score, char *p, char *lim) {
  struct Text {
    uint64_t bits;
    bool made;
    uint8_t size;
    char text[30];
  };
  thread_local Text made[16];
  uint64_t bits;
  std::memcpy(&bits, &score, sizeof bits);
  // The bits are folded to one of 16 slots; scores that share a slot just overwrite each other's
  // text.
  Text &t = made[(bits ^ bits >> 20 ^ bits >> 40) & 15];
  // The made flag tells a fresh slot from score 0.0, whose bits are all zero too.
  if (!t.made || t.bits != bits) {
    t.size = uint8_t(std::to_chars(t.text, t.text + sizeof t.text, score, std::chars_format::general, 6).ptr - t.text);
    t.bits = bits;
    t.made = true;
  }
  if (lim - p < t.size) return p;
  std::memcpy(p, t.text, t.size);
  return p + t.size;
}

}  // namespace

// Eleven bytes cover the ten digits of the largest uint32_t and a tab.
size_t details_line_bound(const readsInfo &r) {
  // The name, four numbers, a score, the entries and the tabs.
  return r.seqID.size() + (r.annotation.size() + 4) * 11 + 32 + 8;
}

char *write_details_line(const readsInfo &r, char *p) {
  char *const lim = p + details_line_bound(r);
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
  p = write_score(r.score, p, lim);
  *p++ = '\t';
  // With a tab already written after the score, the next one leaves the empty column, even without
  // entries.
  for (uint32_t t : r.annotation) {
    *p++ = '\t';
    num(t);
  }
  *p++ = '\t';
  num(r.resolvedTaxon);
  *p++ = '\n';
  return p;
}

void append_details_line(const readsInfo &r, std::string &out) {
  const size_t at = out.size();
  out.resize(at + details_line_bound(r));
  out.resize(size_t(write_details_line(r, out.data() + at) - out.data()));
}

}  // namespace quorix
