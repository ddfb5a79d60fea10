/*
 * Finds record boundaries in a FASTA text by scanning for '>' and line ends, returning offsets or
 * views into the caller's text and keeping no state. Alternating next_fasta_header with
 * fasta_header_end steps over a '>' inside a header line. For PIR headers, fasta_title decides
 * whether a title follows, and fasta_residues_begin turns that into an offset.
 */
#include "formats/fasta_headers.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "formats/format_lists.h"
#include "formats/text_checks.h"

size_t next_fasta_header(std::string_view text, size_t from) {
  // Past the end, text.size() - from would wrap to a huge length.
  if (from >= text.size()) return text.size();
  const void *q = memchr(text.data() + from, '>', text.size() - from);
  return q ? (size_t)(static_cast<const char *>(q) - text.data()) : text.size();
}

size_t fasta_header_end(std::string_view text, size_t at) {
  const size_t n = text.size();
  size_t e = at;
  while (e < n && text[e] != '\n' && text[e] != '\r') e++;
  // CR LF counts as one line end: ">a\r\nAC" gives 4, not 3.
  if (e < n) e += (text[e] == '\r' && e + 1 < n && text[e + 1] == '\n') ? 2 : 1;
  return e;
}

bool fasta_header_begins_line(std::string_view text, size_t at) {
  return at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r' || at == byte_order_mark_size(text);
}

namespace {

bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The end of the line that begins at body, within its record.
size_t title_line_end(std::string_view text, size_t body) {
  // A '>' before the line end cuts the title short.
  return std::min(fasta_header_end(text, body), next_fasta_header(text, body));
}

}  // namespace

std::string_view fasta_title(std::string_view text, size_t at, size_t body) {
  if (at >= text.size() || body >= text.size() || body <= at) return {};
  std::string_view head = text.substr(at + 1, body - at - 1);
  while (!head.empty() && (head.back() == '\n' || head.back() == '\r')) head.remove_suffix(1);
  if (head.size() < 3 || head[2] != ';' || !is_pir_name(std::string(head).c_str())) return {};
  std::string_view line = text.substr(body, title_line_end(text, body) - body);
  while (!line.empty() && white(line.front())) line.remove_prefix(1);
  while (!line.empty() && white(line.back())) line.remove_suffix(1);
  // Outer blanks are already trimmed, so an indented "MKVL*" still counts as residues.
  for (char c : line)
    if (c == ' ' || c == '\t' || c == ',' || isdigit((unsigned char)c)) return line;
  return {};
}

size_t fasta_residues_begin(std::string_view text, size_t at, size_t body) {
  return fasta_title(text, at, body).empty() ? body : title_line_end(text, body);
}
