#include "formats/fasta_headers.h"

#include <cstring>

#include "formats/text_checks.h"

size_t next_fasta_header(std::string_view text, size_t from) {
  if (from >= text.size()) return text.size();
  const void *q = memchr(text.data() + from, '>', text.size() - from);
  return q ? (size_t)(static_cast<const char *>(q) - text.data()) : text.size();
}

size_t fasta_header_end(std::string_view text, size_t at) {
  const size_t n = text.size();
  size_t e = at;
  while (e < n && text[e] != '\n' && text[e] != '\r') e++;
  if (e < n) e += (text[e] == '\r' && e + 1 < n && text[e + 1] == '\n') ? 2 : 1;
  return e;
}

bool fasta_header_begins_line(std::string_view text, size_t at) {
  return at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r' || at == byte_order_mark_size(text);
}
