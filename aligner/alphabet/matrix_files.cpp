// Readers of BLAST and gorbel matrix files.
#include "alphabet/matrix_files.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "alphabet/matrices.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_scan.h"
#include "system/file_utils.h"
#include "base/program_info.h"
#include "base/residues.h"

namespace {

// A last line without a line end still counts; false means that the file ended with nothing left.
// The line end is dropped, a carriage return is kept.
bool read_line(FILE *fp, std::string &line)
{
  line.clear();
  int c;
  while ((c = fgetc(fp)) != EOF) {
    if (c == '\n') return true;
    line += (char)c;
  }
  return !line.empty();
}

// The blank after the word goes back into the stream, so the next read starts there. An empty word
// means the end of the file.
bool read_word(FILE *fp, std::string &word)
{
  word.clear();
  int c;
  while ((c = fgetc(fp)) != EOF && isspace(c)) {}
  while (c != EOF && !isspace(c)) {
    word += (char)c;
    c = fgetc(fp);
  }
  if (c != EOF) ungetc(c, fp);
  return !word.empty();
}

// Index of a letter in a BLAST table: lower-case code minus 'a'; -1 when
// the character falls outside the table.
int blast_index(int c)
{
  int i = tolower(c) - 'a';
  return i >= 0 && i < ZV_MATRIX_SIZE ? i : -1;
}

// A plain range test also works for negative char values, for which isalpha is undefined.
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Stores s for x and y in the standard form, all four case combinations.
void store_pair(int **m, int x, int y, int s)
{
  // x and y must be letters: another character could index outside the table. The mirrored pair is
  // left to the caller.
  int X = toupper(x) - 'A', xl = tolower(x) - 'A', Y = toupper(y) - 'A', yl = tolower(y) - 'A';
  m[X][Y] = m[X][yl] = m[xl][Y] = m[xl][yl] = s;
}

// The line (from 1) of the file's byte at offset.
long line_at_offset(const char *name, long offset)
{
  // A second handle leaves the caller's position alone, and binary mode makes offset a count of
  // bytes.
  FILE *fp = fopen(name, "rb");
  if (!fp) return 0;
  long line = 1;
  int c, prev = 0;
  for (long k = 0; k < offset && (c = fgetc(fp)) != EOF; k++) {
    // A carriage return followed by a newline counts once, at the carriage return; either of them
    // alone counts as well.
    if (c == '\n' ? prev != '\r' : c == '\r') line++;
    prev = c;
  }
  fclose(fp);
  return line;
}

std::string parse_error(const char *name, int read, int expected, FILE *fp)
{
  char buf[2400];
  // fp must still be open. The offending character has been read already, so the position is taken
  // one byte back.
  const long line = line_at_offset(name, ftell(fp) > 0 ? ftell(fp) - 1 : 0);
  int next = fgetc(fp);
  // a byte that cannot stand in the message (a NUL would end it) is shown as a blank
  if (read != EOF && !isprint(read)) read = ' ';
  if (next != EOF && !isprint(next)) next = ' ';
  snprintf(buf, sizeof buf,
           "\nParsing_error when reading blast_matrix %.1000s:\n%c %c\n%c \nERROR: matrix file %.1000s line %ld: a "
           "row is cut short, or does not follow the header's letters [FATAL:%s]\n",
           name, read == EOF ? ' ' : read, expected, next == EOF ? ' ' : next, name, line, PROGRAM);
  return buf;
}

// The BLAST layout; on a layout error returns null and sets error.
int **blast_core(const char *name, std::string &error)
{
  FILE *fp = vfopen(name, "r");
  if (!fp) {
    error = std::string("\nCould not read blast_matrix ") + name;
    return nullptr;
  }
  std::string line, columns;
  bool have_header = false;
  while (read_line(fp, line)) {
    if (!line.empty() && line[0] == '#') continue;
    have_header = true;
    break;
  }
  // Reading starts at character 1, past the corner above the row letters: a header "   A  R" gives
  // the columns A and R. The same letters are then the rows expected below.
  if (have_header)
    for (size_t i = 1; i < line.size() && columns.size() < ZV_MATRIX_SIZE; i++)
      if (!isspace((unsigned char)line[i])) columns += line[i];

  int **m = declare_int(ZV_MATRIX_SIZE, ZV_MATRIX_SIZE);
  std::string word;
  for (char row : columns) {
    // Rows have to come in the header's order. A row with a score too many is caught here, one
    // with too few at fscanf below, where the next row's letter is no number.
    if (!read_word(fp, word) || word[0] != row) {
      // The message is built before the file is closed, since parse_error reads on from fp.
      error = parse_error(name, word.empty() ? EOF : word[0], row, fp);
      vfclose(fp);
      free_int(m, -1);
      return nullptr;
    }
    for (char col : columns) {
      int v;
      if (fscanf(fp, "%d ", &v) != 1) {
        int c = fgetc(fp);
        error = parse_error(name, c, col, fp);
        vfclose(fp);
        free_int(m, -1);
        return nullptr;
      }
      int r = blast_index(row), k = blast_index(col);
      // Tested after the read, so that scores of gap and * columns are consumed and the rest of
      // the row stays in step.
      if (is_gap(row) || is_gap(col) || row == '*' || col == '*' || r < 0 || k < 0) continue;
      // Indexed from 'a', one cell per entry; from_file turns this into the common layout.
      m[r][k] = v;
    }
  }
  vfclose(fp);
  return m;
}

}  // namespace

int **read_blast_matrix(const char *name)
{
  std::string error;
  int **m = blast_core(name, error);
  // The text goes through %s because a file name in it may hold a percent sign.
  if (!m) printf_exit(EXIT_FAILURE, stderr, "%s", error.c_str());
  return m;
}

int **try_read_blast_matrix(const char *name)
{
  std::string error;
  // The error text is dropped; null alone tells the caller.
  return blast_core(name, error);
}

// The gorbel layout as its writer lays it out: comment lines (one of them
// "#ALPHABET=<letters>"), then one line "<x> <y> <score>" for every pair of
// the alphabet's letters and an optional "- - <gap>" line. A line of
// another shape, a control character or a pair of the alphabet that no line
// gives (a file cut short) ends the run naming the file and the line.
int **read_gorbel_matrix(const char *name)
{
  FILE *fp = vfopen(name, "r");
  if (!fp) return nullptr;
  // what follows "line N" in the message
  auto refuse = [&](long line, const std::string &what) {
    vfclose(fp);
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: matrix file %s line %ld%s [FATAL:%s]\n", name, line, what.c_str(),
                PROGRAM);
  };
  int **m = declare_int(ZV_MATRIX_SIZE, ZV_MATRIX_SIZE);
  std::string line, alphabet;
  bool header = true, have_gap = false;
  int gap = 0;
  long number = 0, first_pair = 0;
  std::set<std::pair<char, char>> seen;
  while (read_line(fp, line)) {
    number++;
    // Must come before the control-character test, which would refuse the lines of a file that
    // ends them with a carriage return and a newline.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char c : line)
      if (c != '\t' && iscntrl((unsigned char)c)) {
        char text[64];
        snprintf(text, sizeof text, " holds the control character 0x%02X", (unsigned)(unsigned char)c);
        free_int(m, -1);
        refuse(number, text);
      }
    // Comment lines are accepted up to the first pair line; after it a # line is held to the pair
    // shape.
    if (header && !line.empty() && (line[0] == '#' || isspace((unsigned char)line[0]))) {
      char word[1000];
      // The + 1 steps over the # sign; 999 characters and the NUL fill word.
      if (sscanf(line.c_str() + 1, "ALPHABET=%999s", word) == 1) alphabet = word;
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (header) first_pair = number;
    header = false;
    char a = 0, b = 0;
    double v = 0;
    int used = 0;
    // Asks for three conversions and nothing left over. %n is not counted but tells where the
    // match stopped, so a line joined with the next leaves text at used and is refused. The bound
    // on v keeps the conversion to int below in range.
    if (sscanf(line.c_str(), " %c %c %lf %n", &a, &b, &v, &used) != 3 || line[(size_t)used] != '\0' ||
        !std::isfinite(v) || std::fabs(v) * 1000.0 > INT_MAX) {
      free_int(m, -1);
      refuse(number, ": \"" + line + "\" is not a pair line (two letters and a score): a line is cut short, or two "
                     "are joined");
    }
    // Three decimals are kept and the rest is cut off: 1.2345 becomes 1234.
    int s = (int)(v * 1000.0);
    if (a == '-' && b == '-') {
      gap = s;
      have_gap = true;
    } else if (is_letter(a) && is_letter(b)) {
      store_pair(m, a, b, s);
      store_pair(m, b, a, s);
      // Both orders of a pair share one key: R A and A R are stored as (A, R).
      seen.insert({(char)toupper(std::min(a, b)), (char)toupper(std::max(a, b))});
    }
  }
  // every pair of the alphabet, where its writer puts it
  long at = first_pair ? first_pair : number + 1;
  for (size_t i = 0; i < alphabet.size(); i++)
    for (size_t j = i; j < alphabet.size(); j++, at++) {
      const char x = alphabet[i], y = alphabet[j];
      if (!is_letter(x) || !is_letter(y)) continue;
      if (seen.count({(char)toupper(std::min(x, y)), (char)toupper(std::max(x, y))})) continue;
      free_int(m, -1);
      refuse(at, std::string(": the pair ") + (char)toupper(x) + " " + (char)toupper(y) + " of its alphabet " +
                     alphabet + " is missing: the file is cut short");
    }
  // Closed after the last check because refuse closes the file itself.
  vfclose(fp);
  if (have_gap)
    for (char c : alphabet) {
      if (!is_letter(c)) continue;
      int U = toupper(c) - 'A', L = tolower(c) - 'A';
      // A letter takes the general gap score while both its gap cells are still 0.
      if (m[U][ZV_MATRIX_GAP_COLUMN] == 0 && m[L][ZV_MATRIX_GAP_COLUMN] == 0) {
        m[U][ZV_MATRIX_GAP_COLUMN] = gap;
        m[L][ZV_MATRIX_GAP_COLUMN] = gap;
      }
    }
  return m;
}

int **read_blast_matrix_old(const char *name)
{
  FILE *fp = vfopen(name, "r");
  if (!fp) return nullptr;
  int **m = declare_int(ZV_MATRIX_SIZE, ZV_MATRIX_SIZE);
  std::string line, alphabet, word;
  int c;
  // comments, with the alphabet
  while ((c = fgetc(fp)) != EOF && (c == '#' || isspace(c))) {
    ungetc(c, fp);
    read_line(fp, line);
    size_t at = line.find("ALPHABET");
    char letters[1000];
    if (at != std::string::npos && sscanf(line.c_str() + at, "ALPHABET=%999s", letters) == 1) {
      alphabet = letters;
      // The row test below compares lower-case letters.
      for (char &l : alphabet) l = (char)tolower((unsigned char)l);
    }
  }
  // This character is the start of the first row and belongs to the row loop.
  if (c != EOF) ungetc(c, fp);
  for (char row : alphabet) {
    if (!read_word(fp, word) || tolower((unsigned char)word[0]) != row) {
      std::string error = parse_error(name, word.empty() ? EOF : word[0], row, fp);
      vfclose(fp);
      free_int(m, -1);
      printf_exit(EXIT_FAILURE, stderr, "%s", error.c_str());
      return nullptr;
    }
    for (char col : alphabet) {
      int v;
      if (fscanf(fp, "%d ", &v) != 1) break;
      if (row == '*' || col == '*') continue;
      // A gap row or a gap column supplies the gap score of the other letter, stored at column 60
      // for both cases.
      if (is_gap(row) && is_letter(col)) {
        m[toupper(col) - 'A'][ZV_MATRIX_GAP_COLUMN] = m[tolower(col) - 'A'][ZV_MATRIX_GAP_COLUMN] = v;
      } else if (is_gap(col) && is_letter(row)) {
        m[toupper(row) - 'A'][ZV_MATRIX_GAP_COLUMN] = m[tolower(row) - 'A'][ZV_MATRIX_GAP_COLUMN] = v;
      } else if (is_letter(row) && is_letter(col)) {
        store_pair(m, row, col, v);
      }
    }
  }
  vfclose(fp);
  return m;
}

int is_blast_matrix(const char *file)
{
  static const char *const tokens[] = {"BLAST_MATRIX", "BZX*", "B  Z  X  *", "B   Z   X   *"};
  int f[4];
  // One call looks for the four markers, and any one of them is enough.
  scan_file_tokens(file, tokens, 4, f);
  return f[0] || f[1] || f[2] || f[3];
}

int is_gorbel_matrix(const char *file) { return file_has_word(file, "GORBEL_MATRIX"); }
int is_clustalw_matrix(const char *file) { return file_has_word(file, "CLUSTALW_MATRIX"); }
