/*
 * Finds bytes and names that a sequence input may not hold and ends the run with a message that
 * names the file. The checks scan a text, a set of rows or a list of names and pass the first
 * offender to one of the error functions, which leave through printf_exit with status 1. Line
 * numbers come from line_of while the text is in memory and from line_holding when just the parsed
 * rows are left; the two count line ends by the same rule and must change together.
 */
#include "formats/text_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "base/program_info.h"

namespace {

// First line of the file holding the byte c; 0 when none does.
long line_holding(const char *file, int c) {
  FILE *fp = file ? fopen(file, "rb") : nullptr;
  if (!fp) return 0;
  long line = 1;
  int ch, prev = 0;
  while ((ch = getc(fp)) != EOF) {
    // Leaves before the line count is touched, so a searched byte is reported on its own line.
    if (ch == c) break;
    if (ch == '\n' ? prev != '\r' : ch == '\r') line++;
    prev = ch;
  }
  fclose(fp);
  return ch == EOF ? 0 : line;
}

}  // namespace

void control_byte_error(const char *file, long line, int c) {
  printf_exit(1, stderr, "\nERROR: file %s line %ld holds the control character 0x%02X [FATAL:%s]\n",
              file ? file : "", line, (unsigned)c & 0xFF, PROGRAM);
  // Keeps the [[noreturn]] promise of the declaration should control come back from printf_exit.
  abort();
}

void residue_byte_error(const char *file, long line, const char *name, int c) {
  printf_exit(1, stderr,
              "\nERROR: file %s line %ld: sequence %s holds the byte 0x%02X, which is not a residue [FATAL:%s]\n",
              file ? file : "", line, name ? name : "", (unsigned)c & 0xFF, PROGRAM);
  abort();
}

void nameless_sequence_error(const char *file, long line, int number) {
  if (line > 0)
    printf_exit(1, stderr, "\nfile %s line %ld: a sequence has no name [FATAL:%s]\n", file ? file : "", line,
                PROGRAM);
  printf_exit(1, stderr, "\nfile %s: sequence %d has no name [FATAL:%s]\n", file ? file : "", number,
              PROGRAM);
  abort();
}

void check_names(const char *file, int n, char *const *names) {
  // A null array passes, and index 0 is reported as sequence 1.
  for (int i = 0; names && i < n; i++)
    if (!names[i] || !names[i][0]) nameless_sequence_error(file, 0, i + 1);
}

void check_text(const char *file, std::string_view text) {
  // pieces tested without a branch per byte; a piece that holds a control
  // byte is looked at again for its position
  const unsigned char *t = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size(), kPiece = 4096;
  // The last piece may be shorter: 5000 bytes are tested as 4096 and then 904.
  for (size_t at = 0; at < n; at += kPiece) {
    const size_t m = std::min(kPiece, n - at);
    unsigned char bad = 0;  // byte-wide, so that the loop runs on whole vectors
    for (size_t k = 0; k < m; k++) {
      const unsigned char c = t[at + k];
      // Must pick out the same bytes as is_control_byte, written with & and | instead of && and ||
      // to stay free of branches. A byte matched here but not there would pass unreported.
      bad |= (unsigned char)(((c < 0x20) & (c != '\t') & (c != '\n') & (c != '\r')) | (c == 0x7F));
    }
    if (!bad) continue;
    for (size_t k = at; k < at + m; k++)
      if (is_control_byte(t[k])) control_byte_error(file, line_of(text, k), t[k]);
  }
}

void check_text_file(const char *file) {
  File_text text(file);
  check_text(file, text.text());
}

void check_printable_rows(const char *file, int n, char *const *names, char *const *rows) {
  // The casts to unsigned char matter where char is signed: 0xC3 would arrive as a negative number
  // and match no byte that getc returns.
  for (int i = 0; rows && i < n; i++)
    for (const char *p = rows[i]; p && *p; p++)
      if (!is_printable_residue((unsigned char)*p))
        residue_byte_error(file, line_holding(file, (unsigned char)*p), names ? names[i] : "",
                           (unsigned char)*p);
}

long line_of(std::string_view text, size_t pos) {
  long line = 1;
  int prev = 0;
  for (size_t i = 0; i < pos && i < text.size(); i++) {
    int c = (unsigned char)text[i];
    if (c == '\n' ? prev != '\r' : c == '\r') line++;
    prev = c;
  }
  return line;
}

size_t byte_order_mark_size(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }
