#include "formats/text_checks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/errors.h"
#include "runtime/program_info.h"

namespace {

// First line of the file holding the byte c; 0 when none does.
long line_holding(const char *file, int c) {
  FILE *fp = file ? fopen(file, "rb") : nullptr;
  if (!fp) return 0;
  long line = 1;
  int ch, prev = 0;
  while ((ch = getc(fp)) != EOF) {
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
  abort();
}

void residue_byte_error(const char *file, long line, const char *name, int c) {
  printf_exit(1, stderr,
              "\nERROR: file %s line %ld: sequence %s holds the byte 0x%02X, which is not a residue [FATAL:%s]\n",
              file ? file : "", line, name ? name : "", (unsigned)c & 0xFF, PROGRAM);
  abort();
}

void check_text(const char *file, const std::string &text) {
  long line = 1;
  int prev = 0;
  for (unsigned char c : text) {
    if (is_control_byte(c)) control_byte_error(file, line, c);
    if (c == '\n' ? prev != '\r' : c == '\r') line++;
    prev = c;
  }
}

void check_text_file(const char *file) {
  FILE *fp = file ? fopen(file, "rb") : nullptr;
  if (!fp) return;
  char buf[1 << 16];
  long line = 1;
  int prev = 0;
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, fp)) > 0) {
    for (size_t i = 0; i < got; i++) {
      int c = (unsigned char)buf[i];
      if (is_control_byte(c)) {
        fclose(fp);
        control_byte_error(file, line, c);
      }
      if (c == '\n' ? prev != '\r' : c == '\r') line++;
      prev = c;
    }
  }
  fclose(fp);
}

void check_printable_rows(const char *file, int n, char *const *names, char *const *rows) {
  for (int i = 0; rows && i < n; i++)
    for (const char *p = rows[i]; p && *p; p++)
      if (!is_printable_residue((unsigned char)*p))
        residue_byte_error(file, line_holding(file, (unsigned char)*p), names ? names[i] : "",
                           (unsigned char)*p);
}

void normalise_line_ends(std::string &text) {
  if (text.find('\r') == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') i++;
  }
  text.swap(out);
}

long line_of(const std::string &text, size_t pos) {
  long line = 1;
  int prev = 0;
  for (size_t i = 0; i < pos && i < text.size(); i++) {
    int c = (unsigned char)text[i];
    if (c == '\n' ? prev != '\r' : c == '\r') line++;
    prev = c;
  }
  return line;
}
