// Method files: reader, writer, single-key reader, outside command.
#include "methods/method_file.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/array_stats.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/processes.h"

namespace {

// Turns method files, which are lines of a key and a value, into ZV_method records and back, and
// turns a record into a shell command. A record starts with the defaults, each line that is not a
// comment then sets or extends one field, and the writer leaves out values that equal the numeric
// defaults. Placeholders for blanks and for empty words stay in the record as text until the
// command is built. A single key can also be looked up straight from the file, without making a
// record.
bool read_line(FILE *fp, std::string &line)
{
  line.clear();
  int c;
  // Tells the end of the file from a last line that has no newline, which is still returned.
  bool any = false;
  while ((c = getc(fp)) != EOF) {
    any = true;
    if (c == '\n') {
      line += '\n';
      return true;
    }
    line += (char)c;
  }
  return any;
}

void replace_all(std::string &s, const std::string &from, const std::string &to)
{
  // The search goes on behind the inserted text, so a replacement is not scanned again. An empty
  // from would never let the loop end.
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
}

bool is_comment(const std::string &l)
{
  // A leading blank also marks a comment, so a key must start in the first column. The record
  // reader turns the newline into a blank first, which makes empty lines comments too.
  return l.empty() || l[0] == '\0' || l[0] == ' ' || l[0] == '#' || l[0] == '$' || l[0] == '*';
}

char *new_text(const std::string &s)
{
  char *t = (char *)vcalloc(s.size() + 1, 1);
  memcpy(t, s.data(), s.size());
  return t;
}

void append(char *&field, const std::string &s)
{
  // The joined text is complete before the old field is released, and a null field counts as
  // empty.
  std::string t = std::string(field ? field : "") + s;
  vfree(field);
  field = new_text(t);
}

// The word after the key (and white space) into a 500-character field.
void scan_word(const char *at, char *field)
{
  char word[500];
  // Without a word after the key the field keeps its default; a bare WEIGHT leaves "sim".
  if (sscanf(at, "%499s", word) == 1) snprintf(field, 500, "%s", word);
}

void scan_int(const char *at, int *field)
{
  int v;
  if (sscanf(at, "%d", &v) == 1) *field = v;
}

// Shell-safe words stay as they are; anything else is quoted.
std::string quote_word(const char *w)
{
  // An absent word must leave no argument at all, while quoting it would pass an empty one.
  if (!*w) return "";
  bool plain = true;
  for (const char *p = w; *p; p++)
    if (!strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+,:@%=", *p)) plain = false;
  return plain ? std::string(w) : shell_quote_text(w);
}

std::string tag_value;

}  // namespace

ZV_method *declare_ZV_method(void)
{
  ZV_method *M = (ZV_method *)vcalloc(1, sizeof(ZV_method));
  strcpy(M->seq_type, "S");
  strcpy(M->weight, "sim");
  // UNDEFINED marks a gap penalty that the file does not set; the writer then leaves the key out.
  M->gop = M->gep = UNDEFINED;
  M->minid = 0;
  M->maxid = 100;
  // The three texts are separate allocations because append frees and replaces them.
  M->param = new_text("");
  M->param1 = new_text("");
  M->param2 = new_text("");
  return M;
}

void free_ZV_method(ZV_method *M)
{
  if (!M) return;
  vfree(M->param);
  vfree(M->param1);
  vfree(M->param2);
  vfree(M);
}

ZV_method *method_file2ZV_method(const char *file)
{
  ZV_method *M = declare_ZV_method();
  FILE *fp = vfopen(file, "r");
  std::string l;
  while (read_line(fp, l)) {
    if (!l.empty() && l.back() == '\n') l.back() = ' ';
    // The escapes are resolved before the comment test and the key search: "PARAM %mn%e3" is read
    // as "PARAM -n=3".
    replace_all(l, "%s", " ");
    replace_all(l, "%e", "=");
    replace_all(l, "%m", "-");
    if (is_comment(l)) continue;
    const char *t = l.c_str(), *p;
    // Keys are searched anywhere in the line, so a longer key must stand before the key it
    // contains: EXECUTABLE2 before EXECUTABLE, IN_FLAG2 before IN_FLAG.
    struct Word {
      const char *key;
      char *field;
    } words[] = {{"EXECUTABLE2", M->executable2}, {"EXECUTABLE", M->executable}, {"IN_FLAG2", M->in_flag2},
                 {"IN_FLAG", M->in_flag},         {"OUT_FLAG", M->out_flag},     {"OUT_MODE", M->out_mode},
                 {"ALN_MODE", M->aln_mode},       {"SEQ_TYPE", M->seq_type},     {"WEIGHT", M->weight},
                 {"MATRIX", M->matrix}};
    struct Number {
      const char *key;
      int *field;
    } numbers[] = {{"GOP", &M->gop},         {"GEP", &M->gep},           {"MAXID", &M->maxid},
                   {"MINID", &M->minid},     {"EXTEND_SEQ", &M->extend_seq}, {"REVERSE_SEQ", &M->reverse_seq}};
    struct Param {
      const char *key;
      char **field;
    } params[] = {{"PARAM1", &M->param1}, {"PARAM2", &M->param2}, {"PARAM", &M->param}};
    bool done = false;
    // PARAM lines are tried first, so an option text that happens to contain another key is still
    // taken as a parameter. Repeated PARAM lines add up, whereas a repeated word or number
    // replaces the earlier one.
    for (auto &k : params)
      if (!done && (p = strstr(t, k.key))) {
        append(*k.field, std::string(" ") + (p + strlen(k.key)) + " ");
        done = true;
      }
    for (auto &k : words)
      if (!done && (p = strstr(t, k.key))) {
        scan_word(p + strlen(k.key), k.field);
        done = true;
      }
    for (auto &k : numbers)
      if (!done && (p = strstr(t, k.key))) {
        scan_int(p + strlen(k.key), k.field);
        done = true;
      }
  }
  vfclose(fp);
  return M;
}

int ZV_method2method_file(ZV_method *M, const char *file)
{
  if (!M) return 0;
  FILE *fp = vfopen(file, "w");
  auto text = [&](const char *key, const char *v) {
    if (v && v[0]) fprintf(fp, "%s %s\n", key, v);
  };
  text("EXECUTABLE", M->executable);
  text("IN_FLAG", M->in_flag);
  text("OUT_FLAG", M->out_flag);
  text("OUT_MODE", M->out_mode);
  text("ALN_MODE", M->aln_mode);
  fprintf(fp, "SEQ_TYPE %s\n", M->seq_type);
  text("WEIGHT", M->weight);
  text("MATRIX", M->matrix);
  // Penalties, MINID and MAXID are written only when they differ from the defaults, which a later
  // read restores.
  if (M->gop != UNDEFINED) fprintf(fp, "GOP %d\n", M->gop);
  if (M->gep != UNDEFINED) fprintf(fp, "GEP %d\n", M->gep);
  if (M->minid != 0) fprintf(fp, "MINID %d\n", M->minid);
  if (M->maxid != 100) fprintf(fp, "MAXID %d\n", M->maxid);
  text("PARAM", M->param);
  text("PARAM1", M->param1);
  text("PARAM2", M->param2);
  text("IN_FLAG2", M->in_flag2);
  vfclose(fp);
  return 1;
}

// Returns the first word after the key on the first line that contains it, or an empty text. The
// key must not also be part of an earlier line: asking for IN_FLAG would read "2" from a line with
// IN_FLAG2.
const char *method_file_tag2value(const char *file, const char *key)
{
  tag_value.clear();
  FILE *fp = vfopen(file, "r");
  std::string l;
  while (read_line(fp, l)) {
    if (is_comment(l)) continue;
    const char *p = strstr(l.c_str(), key);
    if (!p) continue;
    char word[1000];
    if (sscanf(p + strlen(key), "%999s", word) == 1) tag_value = word;
    break;
  }
  vfclose(fp);
  return tag_value.c_str();
}

char *make_aln_command(ZV_method *M, const char *in, const char *out)
{
  // Placeholders are resolved in the method's own words, never inside the
  // file names.
  auto words = [](const char *w) {
    std::string t = w ? w : "";
    replace_all(t, "&bnsp", " ");
    replace_all(t, "no_name", "");
    return t;
  };
  // The flags join their file names without a blank. "-infile=" gives -infile=in.fa, and a flag
  // that needs a gap brings its own, as "-i&bnsp" gives "-i in.fa". The parameters stay unquoted
  // so that redirections in them reach the shell.
  std::string c = quote_word(words(M->executable).c_str()) + " " + words(M->param1) + " " + words(M->in_flag) +
                  quote_word(in) + " " + words(M->param2) + " " + words(M->out_flag) + quote_word(out) + " " +
                  words(M->param);
  char *r = (char *)vcalloc(c.size() + 100, 1);
  memcpy(r, c.data(), c.size());
  return r;
}
