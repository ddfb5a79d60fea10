/*
 * Moves C streams to a wanted place, reads lines and numbers from them, and answers simple
 * questions about paths. The stream movers read one character at a time and push back the one that
 * the next read still needs. A search that finds nothing closes its stream through vfclose, after
 * which the caller must not use it. Text returned as a char pointer is accounted memory, and
 * vfgets may move the buffer it is given, so its result replaces the caller's old pointer.
 */
#include "system/file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/strings.h"
#include "system/file_access.h"
#include "system/output_open.h"

FILE *vfclose(FILE *fp) {
  if (fp == stdin || fp == stderr) return fp;
  if (!fp || fp == get_null_stream()) return nullptr;
  return close_output_stream(fp);
}

char *vfgets(char *buffer, FILE *fp) {
  static int debug = -1;
  if (debug == -1) debug = getenv("DEBUG_ZORVAK") ? 1 : 0;
  if (!fp) return nullptr;

  // Peeking one character settles the end of the file before the buffer is touched, so a null
  // result leaves the caller's block as it was.
  int c = getc(fp);
  if (c == EOF) return nullptr;
  ungetc(c, fp);

  char *const given = buffer;
  long capacity = buffer ? read_array_size(buffer, sizeof(char)) : 0;
  if (!buffer || capacity < 2) {
    long want = capacity < 1000 ? 1000 : capacity;
    buffer = static_cast<char *>(buffer ? vrealloc(buffer, want) : vcalloc(want, sizeof(char)));
    capacity = want;
  }

  // fgets fills the free room; the buffer doubles, so a long line costs
  // linear time in its length.
  long len = 0;
  for (;;) {
    // fgets needs room for one character and the terminator. With 1000 bytes and a line of 1500
    // characters, the first call stores 999, one byte is left, and the buffer grows to 2000 for
    // the rest.
    if (capacity - len < 2) {
      capacity *= 2;
      buffer = static_cast<char *>(vrealloc(buffer, capacity));
    }
    if (!fgets(buffer + len, static_cast<int>(capacity - len), fp)) break;
    len += strlen(buffer + len);
    if (len > 0 && buffer[len - 1] == '\n') break;
  }
  buffer[len] = '\0';
  if (debug && given && buffer != given) fprintf(stderr, "\nPointer change in vfgets...");
  return buffer;
}

void HERE(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fprintf(stderr, "HERE: ");
  vfprintf(stderr, fmt, ap);
  fprintf(stderr, "\n");
  va_end(ap);
}

void HERE2(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fprintf(stdout, "\nHERE: ");
  vfprintf(stdout, fmt, ap);
  fprintf(stdout, "\n");
  va_end(ap);
}

FILE *fopenN(const char *name, const char *mode, int tries, int seconds) {
  for (int t = 0; t < tries; t++) {
    FILE *fp = mode[0] == 'w' || mode[0] == 'a' ? open_output_stream(name, mode) : fopen(name, mode);
    if (fp) return fp;
    sleep(static_cast<unsigned>(seconds));
    HERE("---- failed opening: %s", name);
  }
  return nullptr;
}

FILE *skip_commentary_line_in_file(char c, FILE *fp) {
  if (!fp) return nullptr;
  int ch;
  // On return the stream stands at the first line that does not begin with c. If that line is
  // empty its newline has been consumed too.
  while ((ch = getc(fp)) == c) {
    while ((ch = getc(fp)) != '\n' && ch != EOF) {
    }
    if (ch == EOF) return fp;
  }
  if (ch != EOF && ch != '\n') ungetc(ch, fp);
  return fp;
}

FILE *set_fp_after_char(FILE *fp, char c) {
  if (!fp) return nullptr;
  int ch;
  // getc yields 0 to 255, so the cast lets a marker above 127 match where char is signed.
  while ((ch = getc(fp)) != EOF)
    if (ch == static_cast<unsigned char>(c)) return fp;
  vfclose(fp);
  return nullptr;
}

FILE *set_fp_id(FILE *fp, const char *id) {
  if (!fp) return nullptr;
  std::string word;
  int ch;
  for (;;) {
    // first word of the line
    while ((ch = getc(fp)) == ' ' || ch == '\t') {
    }
    word.clear();
    while (ch != EOF && !isspace(ch) && word.size() < 10000) {
      word += static_cast<char>(ch);
      ch = getc(fp);
    }
    // The test comes before the end-of-file check, so a last line without a newline can still
    // match. A null id matches nothing and the stream is read to its end.
    if (!word.empty() && id && word == id) {
      if (ch != EOF) ungetc(ch, fp);
      return fp;
    }
    while (ch != '\n' && ch != EOF) ch = getc(fp);
    if (ch == EOF) break;
  }
  vfclose(fp);
  return nullptr;
}

int *get_number_list_in_file(FILE *fp, int *list, int *count, int *capacity) {
  if (!fp) return list;
  int ch;
  for (;;) {
    while ((ch = getc(fp)) == ' ' || ch == '\t') {
    }
    // The newline is looked for by hand because %d skips white space and would run on into the
    // next line. The line "3 x7 12" adds 3 and 12.
    if (ch == '\n' || ch == EOF) break;
    ungetc(ch, fp);
    int v;
    if (fscanf(fp, "%d", &v) != 1) {
      // not a number: skip it
      while ((ch = getc(fp)) != EOF && !isspace(ch)) {
      }
      // The skipped word may have been the last on the line, in which case its newline is already
      // consumed.
      if (ch == '\n' || ch == EOF) break;
      continue;
    }
    if (!list || *count >= *capacity) {
      *capacity += 100;
      list = static_cast<int *>(vrealloc(list, sizeof(int) * static_cast<size_t>(*capacity)));
    }
    list[(*count)++] = v;
  }
  return list;
}

int isdir(const char *path) {
  struct stat s;
  return path && stat(path, &s) == 0 && S_ISDIR(s.st_mode);
}

int isdir4path(const char *path) {
  return isdir(path) && access(path, R_OK | W_OK | X_OK) == 0;
}

int file_is_empty(const char *path) {
  struct stat s;
  // A path that cannot be examined counts as empty.
  if (!path || stat(path, &s) != 0) return 1;
  return s.st_size == 0;
}

int create_file(const char *path) {
  // Mode "w" also empties a file that already exists.
  FILE *fp = path ? open_output_stream(path, "w") : nullptr;
  if (!fp) return 0;
  fclose(fp);
  return 1;
}

char *filename2path(const char *path) {
  if (!path) return nullptr;
  if (isdir(path)) return new_string(path);
  std::string p(path);
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return nullptr;
  // The slash stays: "a/b.txt" gives "a/" when that directory exists.
  p.resize(slash + 1);
  return isdir(p.c_str()) ? new_string(p) : nullptr;
}

char *input_name() {
  char line[500];
  if (!fgets(line, sizeof line, stdin)) return nullptr;
  line[strcspn(line, "\n")] = '\0';
  if (!line[0]) return nullptr;
  return new_string(line);
}

std::string unreadable_input_reason(const char *name) {
  if (!name || !name[0]) return "cannot be read: " + std::string(strerror(ENOENT));
  // a FIFO is not waited for here
  const int fd = open(expanded_file_name(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot be read: " + std::string(strerror(errno));
  struct stat s;
  // Only a regular file is judged by its size, since a pipe may report 0 and still deliver bytes.
  const bool empty = fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && s.st_size == 0;
  close(fd);
  return empty ? "is empty" : "";
}
