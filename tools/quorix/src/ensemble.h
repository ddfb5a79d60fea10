// quorix reads: one line of the ensemble file in, one details line out.
//
// A `readsInfo` record owns nothing: its name points into the text it was
// parsed from and its taxon list into an array of the caller's, both of which
// must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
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

// readsInfo: one read of the ensemble file and the decision on it.
struct readsInfo {
  std::string_view seqID;          // the read's name
  TaxonList annotation;            // the taxon id each tool gave (0: none)
  uint32_t resolvedTaxon = 0;      // the taxon decided on (0: none)
  uint32_t numToolsAgreed = 0;     // tools counted as backing it (every tool when none reported)
  uint32_t numToolsReported = 0;   // tools whose id is known after normalisation
  uint32_t numToolsUsed = 0;       // tools of the file (taxon fields of its first line)
  double score = 0.0;              // agreed / used, less 1 / (penalty * used) when some disagree
};

// Splits one line (without its line end) at the commas: the name, then the
// taxon fields converted as atoi does. The first numTools of them go to
// entries, 0 for those the line lacks. Those of them that are not plain taxon
// ids are added to `odd` when given. Returns the number of taxon fields.
size_t parse_ensemble_line(const char *p, const char *lim, uint32_t numTools, std::string_view *name,
                           uint32_t *entries, std::vector<std::string_view> *odd = nullptr);

// A plain taxon id: decimal digits for a number up to 4294967295, white space
// around them allowed; an empty field (no taxon) is plain too.
bool is_plain_taxon_field(std::string_view field);

// Checks of one ensemble line (without its line end). A blank line holds
// nothing but white space.
bool is_blank_line(const char *p, const char *lim);
// The separator that makes a line no ensemble line: "a tab" when its read
// name holds one; for the line that gives the number of tools (`first`) and
// holds no comma, the separator it seems to use, or "no separator". Empty
// when the line is fine.
std::string wrong_separator(const char *p, const char *lim, bool first);
// True when the line has taxon fields, not all empty, and none holds a number.
bool looks_like_header(const char *p, const char *lim);

// The details line of one read: tab-separated, ending with "\n".
// write_details_line puts it at p, which has room for details_line_bound(r)
// bytes, and returns its end.
size_t details_line_bound(const readsInfo &r);
char *write_details_line(const readsInfo &r, char *p);
void append_details_line(const readsInfo &r, std::string &out);

}  // namespace quorix
