// Newick trees: guide-tree reader, general reader, leaf lists, writer.
#include "trees/newick_trees.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <unistd.h>

#include "trees/rooting.h"
#include "formats/format_identify.h"
#include "formats/text_checks.h"
#include "base/debug_env.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {
int rooted_tree = 1;
std::string reading_file;  // named in the messages of both readers
int list_capacity[3];      // room of the three node lists of read_tree
// Where the messages find their line: the stream a reader reads the cleaned
// text from, and the places of that text where the file's lines begin
// (line k + 2 begins at line_starts[k]).
FILE *reading_stream = nullptr;
std::vector<size_t> line_starts;

// The file's line of place at of the cleaned text.
long line_at(size_t at) {
  return 1 + (long)(std::upper_bound(line_starts.begin(), line_starts.end(), at) - line_starts.begin());
}

// The line of the character last read from the stream (0 when unknown).
long reading_line() {
  if (!reading_stream) return 0;
  const long at = ftell(reading_stream);
  return at < 0 ? 0 : line_at(at > 0 ? (size_t)at - 1 : 0);
}

std::string strcatf_text(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string strcatf_text(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = format_text(fmt, ap);
  va_end(ap);
  return text;
}

[[noreturn]] void tree_text_error(const std::string &what, long line = -1) {
  if (line < 0) line = reading_line();
  if (line > 0)
    printf_exit(1, stderr, "\nERROR: %s in tree file %s line %ld [FATAL:%s]\n", what.c_str(), reading_file.c_str(),
                line, PROGRAM);
  printf_exit(1, stderr, "\nERROR: %s in tree file %s [FATAL:%s]\n", what.c_str(), reading_file.c_str(), PROGRAM);
  _exit(1);
}

// The line of the character that the stream gives next (a character
// looked at and put back).
long next_line() {
  if (!reading_stream) return 0;
  const long at = ftell(reading_stream);
  return at < 0 ? 0 : line_at((size_t)at);
}

// c was read (or, with peeked, looked at and put back).
[[noreturn]] void unexpected(int c, bool peeked = false) {
  const long line = peeked && c != EOF ? next_line() : -1;
  if (c == EOF) tree_text_error("unbalanced brackets (the text ends inside the tree)");
  tree_text_error(std::string("unexpected character '") + (char)c + "'", line);
}

int skip_blanks(FILE *fp) {
  int c;
  while ((c = getc(fp)) != EOF && isspace(c)) {
  }
  if (c != EOF) ungetc(c, fp);
  return c;
}

bool is_delimiter(int c, const char *set) { return c == EOF || strchr(set, c) != nullptr; }

// A number token up to a delimiter or a blank; the whole token must be a number.
float read_number(FILE *fp, const char *what) {
  std::string text;
  int c;
  while ((c = getc(fp)) != EOF && !isspace(c) && !strchr(",();:", c)) text += (char)c;
  if (c != EOF) ungetc(c, fp);
  char *end = nullptr;
  float v = text.empty() ? 0 : strtof(text.c_str(), &end);
  if (text.empty() || *end) tree_text_error(std::string("non-numeric ") + what + " [" + text + "]");
  // infinities, NaN and numbers too large for a float (read as infinite) are no lengths
  if (!std::isfinite(v))
    tree_text_error(std::string(what) + " [" + text + "] is not a finite number a float can hold");
  return v;
}

void add2list(Tree_node_lists lu, int which, int *count, tnode *node) {
  if (*count + 1 >= list_capacity[which]) {
    list_capacity[which] = 2 * (*count + 1) + 10;
    lu[which] = (tnode **)vrealloc(lu[which], (size_t)list_capacity[which] * sizeof(tnode *));
  }
  lu[which][(*count)++] = node;
}

void remove_from_list(tnode **list, int *count, tnode *node) {
  int w = 0;
  for (int r = 0; r < *count; r++)
    if (list[r] != node) list[w++] = list[r];
  for (int r = w; r < *count; r++) list[r] = nullptr;
  *count = w;
}

// Whether a quote at this point of Newick text opens a quoted label: at the
// start of the text or of a label (after '(', ',' or ')', blanks between).
bool opens_label(const std::string &before) {
  const size_t k = before.find_last_not_of(" \t\n\r\v\f");
  return k == std::string::npos || strchr("(,)", before[k]);
}

// The text of a quoted label whose opening quote was read ('' inside it
// is one quote).
std::string read_quoted(FILE *fp) {
  std::string text;
  for (;;) {
    int c = getc(fp);
    if (c == EOF) tree_text_error("unbalanced quote (a quoted label is not closed)");
    if (c == '\'') {
      c = getc(fp);
      if (c != '\'') {
        if (c != EOF) ungetc(c, fp);
        return text;
      }
    }
    text += (char)c;
  }
}

// After a quoted label only blanks may come before one of stops (or the end).
void end_quoted(FILE *fp, const std::string &label, const char *stops) {
  const int c = skip_blanks(fp);
  if (c != EOF && !strchr(stops, c))
    tree_text_error("text after the quoted label '" + label + "' (unexpected character '" + (char)c + "')");
}

void set_name(char *name, std::string text) {
  if (text.size() > 100) text.resize(100);
  snprintf(name, 101, "%s", text.c_str());
}

// The place of the quote that closes the quoted label opened at i, or npos.
size_t closing_quote(const std::string &text, size_t i) {
  for (size_t j = i + 1; j < text.size(); j++)
    if (text[j] == '\'') {
      if (j + 1 >= text.size() || text[j + 1] != '\'') return j;
      j++;
    }
  return std::string::npos;
}

// Newick text without its bracket comments (kept inside quoted labels; a
// comment may hold comments) and, with pack, without the blanks outside
// quoted labels. A quoted label or a comment that the text does not close
// ends the run. The places where the text's lines begin are kept for the
// messages.
std::string newick_clean(const std::string &text, bool pack) {
  std::string out;
  out.reserve(text.size());
  line_starts.clear();
  auto line_ends = [&](size_t from, size_t to) {  // the line ends of text[from, to)
    for (size_t k = from; k < to; k++)
      if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n')))
        line_starts.push_back(out.size());
  };
  for (size_t i = 0; i < text.size(); i++) {
    const char c = text[i];
    if (c == '\'' && opens_label(out)) {
      const size_t j = closing_quote(text, i);
      if (j == std::string::npos) tree_text_error("unbalanced quote (a quoted label is not closed)", line_of(text, i));
      out.append(text, i, j + 1 - i);
      line_ends(i, j + 1);
      i = j;
    } else if (c == '[') {
      size_t end = i + 1;
      for (int depth = 1; end < text.size(); end++) {
        if (text[end] == '[') depth++;
        if (text[end] == ']' && --depth == 0) break;
      }
      if (end >= text.size()) tree_text_error("a comment opened with '[' is not closed", line_of(text, i));
      line_ends(i, end);
      i = end;
    } else {
      if (!pack || !strchr(" \t\n\r", c)) out += c;
      line_ends(i, i + 1);
    }
  }
  return out;
}

// The file's text (without a byte order mark).
std::string file_text(const char *fname) {
  FILE *fp = vfopen(fname, "r");
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, fp)) > 0) text.append(buffer, n);
  vfclose(fp);
  text.erase(0, byte_order_mark_size(text));
  check_text(fname, text);  // a NUL or another control byte, naming its line
  return text;
}

// After the ';' that ends the tree, nothing but blanks and comments: a
// second tree is read by the tree-list readers, never dropped.
void check_nothing_after_tree(FILE *fp) {
  int c;
  while ((c = getc(fp)) != EOF && isspace(c)) {
  }
  if (c != EOF)
    tree_text_error(std::string("text after the ';' that ends the tree (unexpected character '") + (char)c +
                    "'; a tree file holds one tree)");
}

void read_leaf_name(FILE *fp, char *name) {
  std::string text;
  int c = getc(fp);
  if (c == '\'') {
    text = read_quoted(fp);
    end_quoted(fp, text, ":,)");
  } else {
    while (c != EOF && !strchr(":,)", c)) {
      text += (char)c;
      c = getc(fp);
    }
    if (c == EOF) unexpected(c);
    ungetc(c, fp);
    while (!text.empty() && isspace((unsigned char)text.back())) text.pop_back();
  }
  set_name(name, text);
}

// The label and length that follow a closing bracket; a numeric label is
// the support value, other labels are skipped.
void read_label_and_length(FILE *fp, float *dist, float *bootstrap) {
  *dist = 0;
  *bootstrap = 0;
  int c = skip_blanks(fp);
  if (c != ':' && !is_delimiter(c, ",);")) {
    std::string label;
    if (c == '\'') {
      getc(fp);
      label = read_quoted(fp);
      end_quoted(fp, label, ",);:");
    } else {
      while ((c = getc(fp)) != EOF && !strchr(",();:", c)) label += (char)c;
      if (c != EOF) ungetc(c, fp);
      while (!label.empty() && isspace((unsigned char)label.back())) label.pop_back();
    }
    char *end = nullptr;
    float v = strtof(label.c_str(), &end);
    if (!label.empty() && !*end) *bootstrap = v;  // other labels are not read here
    c = skip_blanks(fp);
  }
  if (c == ':') {
    getc(fp);
    skip_blanks(fp);
    *dist = read_number(fp, "branch length");
    skip_blanks(fp);
  }
}

}  // namespace

/* NEXUS trees */

namespace {

tnode *read_newick_text(std::string text, const char *label);

bool nexus_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The place after the comment opened at i (comments nest); npos when the
// text ends inside it.
size_t after_comment(const std::string &t, size_t i) {
  int depth = 0;
  for (; i < t.size(); i++) {
    if (t[i] == '[') depth++;
    if (t[i] == ']' && --depth == 0) return i + 1;
  }
  return std::string::npos;
}

// The place after the quoted token opened at i ('' inside it a quote);
// npos when the text ends inside it.
size_t after_quoted(const std::string &t, size_t i) {
  const size_t j = closing_quote(t, i);
  return j == std::string::npos ? j : j + 1;
}

// The ';' that ends the command beginning at i, outside comments and quoted
// tokens; npos when the text ends first.
size_t command_end(const std::string &t, size_t i) {
  while (i < t.size()) {
    if (t[i] == ';') return i;
    if (t[i] == '[') i = after_comment(t, i);
    else if (t[i] == '\'') i = after_quoted(t, i);
    else i++;
  }
  return std::string::npos;
}

// The '=' of a tree command's body (outside comments and quoted tokens);
// npos when none.
size_t equal_sign(const std::string &t) {
  for (size_t i = 0; i < t.size();) {
    if (t[i] == '=') return i;
    if (t[i] == '[') i = after_comment(t, i);
    else if (t[i] == '\'') i = after_quoted(t, i);
    else i++;
  }
  return std::string::npos;
}

bool same_word(const std::string &w, const char *key) { return strcasecmp(w.c_str(), key) == 0; }

// The word at i (letters, digits, '_' and '#'), i moved past it.
std::string keyword_at(const std::string &t, size_t &i) {
  const size_t b = i;
  while (i < t.size() && (isalnum((unsigned char)t[i]) || t[i] == '_' || t[i] == '#')) i++;
  return t.substr(b, i - b);
}

// A tree's Newick text as written: from its first character that is not
// a blank or a comment (a rooting comment such as [&U]) to its last that is
// not a blank.
std::string newick_as_written(const std::string &t) {
  size_t b = 0;
  while (b < t.size() && (nexus_blank(t[b]) || t[b] == '[')) b = t[b] == '[' ? after_comment(t, b) : b + 1;
  if (b >= t.size()) return "";
  size_t e = t.size();
  while (e > b && nexus_blank(t[e - 1])) e--;
  return t.substr(b, e - b);
}

// The pieces of a command body split at the commas outside comments and
// quoted tokens.
std::vector<std::string> comma_pieces(const std::string &t) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < t.size();) {
    size_t e = i + 1;
    if (t[i] == '[') e = after_comment(t, i);
    else if (t[i] == '\'') e = after_quoted(t, i);
    if (t[i] == ',') pieces.emplace_back();
    else pieces.back().append(t, i, e - i);
    i = e;
  }
  return pieces;
}

// A Translate command's body: "key name, key name ...".
void read_translate(const std::string &body, std::unordered_map<std::string, std::string> &table) {
  for (const std::string &piece : comma_pieces(body)) {
    std::string entry;
    for (size_t i = 0; i < piece.size();) {  // comments go, blanks stay
      if (piece[i] == '[') {
        i = after_comment(piece, i);
        entry += ' ';
        continue;
      }
      const size_t e = piece[i] == '\'' ? after_quoted(piece, i) : i + 1;
      entry.append(piece, i, e - i);
      i = e;
    }
    size_t b = entry.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) continue;
    size_t e = entry.find_first_of(" \t\r\n", b);
    if (e == std::string::npos) continue;
    const std::string key = entry.substr(b, e - b);
    b = entry.find_first_not_of(" \t\r\n", e);
    if (b == std::string::npos) continue;
    e = entry.find_last_not_of(" \t\r\n");
    table[key] = entry.substr(b, e + 1 - b);
  }
}

// The leaf labels of Newick text (after '(' or ',' and blanks) that the
// table holds replaced by their names; comments and quoted labels stay.
std::string translated(const std::string &tree, const std::unordered_map<std::string, std::string> &table) {
  if (table.empty()) return tree;
  std::string out;
  for (size_t p = 0; p < tree.size();) {
    const char c = tree[p];
    if (c == '[' || c == '\'') {
      size_t e = c == '[' ? after_comment(tree, p) : after_quoted(tree, p);
      if (e == std::string::npos) e = tree.size();
      out.append(tree, p, e - p);
      p = e;
      continue;
    }
    out += c;
    p++;
    if (c != '(' && c != ',') continue;
    while (p < tree.size() && nexus_blank(tree[p])) out += tree[p++];
    size_t e = p;
    while (e < tree.size() && !strchr(":,);['", tree[e]) && !nexus_blank(tree[e])) e++;
    const auto name = table.find(tree.substr(p, e - p));
    if (name == table.end()) continue;
    out += name->second;
    p = e;
  }
  return out;
}

[[noreturn]] void nexus_error(const char *fname, long line, const std::string &what) {
  printf_exit(1, stderr, "\nERROR: NEXUS file %s line %ld: %s [FATAL:%s]\n", fname, line, what.c_str(), PROGRAM);
  _exit(1);
}

}  // namespace

std::vector<Nexus_tree> read_nexus_trees(const char *fname) {
  const std::string t = file_text(fname);
  std::vector<Nexus_tree> trees;
  std::unordered_map<std::string, std::string> table;
  size_t i = 0, block_at = 0;
  bool blocks = false, in_trees = false;
  while (i < t.size()) {
    if (nexus_blank(t[i])) {
      i++;
      continue;
    }
    if (t[i] == '[') {
      i = after_comment(t, i);
      if (i == std::string::npos) nexus_error(fname, line_of(t, t.size()), "a comment opened with '[' is not closed");
      continue;
    }
    const size_t at = i;
    std::string word = keyword_at(t, i);
    if (same_word(word, "#NEXUS")) continue;
    const size_t end = command_end(t, i);
    if (end == std::string::npos) {
      if (!in_trees && !same_word(word, "begin")) break;  // the rest is outside any tree
      nexus_error(fname, line_of(t, at),
                  "the command " + (word.empty() ? std::string("here") : word) +
                      " is not closed by ';': the file is cut short");
    }
    const std::string body = t.substr(i, end - i);
    i = end + 1;
    if (same_word(word, "begin")) {
      size_t k = body.find_first_not_of(" \t\r\n");
      std::string name = k == std::string::npos ? "" : keyword_at(body, k);
      in_trees = same_word(name, "trees");
      if (in_trees) {
        blocks = true;
        block_at = at;
        table.clear();
      }
    } else if (same_word(word, "end") || same_word(word, "endblock")) {
      in_trees = false;
    } else if (in_trees && same_word(word, "translate")) {
      read_translate(body, table);
    } else if (in_trees && same_word(word, "tree")) {
      const size_t eq = equal_sign(body);
      const std::string newick = eq == std::string::npos ? "" : newick_as_written(body.substr(eq + 1));
      if (newick.empty()) nexus_error(fname, line_of(t, at), "a tree command without its Newick text");
      size_t from = end - body.size() + eq + 1;  // the line where the Newick text begins
      while (from < end && (nexus_blank(t[from]) || t[from] == '['))
        from = t[from] == '[' ? after_comment(t, from) : from + 1;
      trees.push_back({translated(newick, table) + ";", line_of(t, from)});
      // a tree the Newick reader refuses is refused here, naming its line
      free_tree(read_newick_text(std::string((size_t)trees.back().line - 1, '\n') + trees.back().text, fname));
    }
  }
  if (in_trees)
    nexus_error(fname, line_of(t, block_at),
                "the TREES block that begins here has no END; line: the file is cut short");
  if (!blocks)
    printf_exit(1, stderr,
                "\n%s holds no tree (no TREES block); the alignment of a NEXUS DATA or CHARACTERS block is not "
                "read [FATAL:%s]\n",
                fname, PROGRAM);
  if (trees.empty())
    printf_exit(1, stderr, "\nERROR: NEXUS file %s holds a TREES block without any tree: no tree read [FATAL:%s]\n",
                fname, PROGRAM);
  return trees;
}

namespace {

// The text of a tree file: a Newick file's, or the one tree of a NEXUS
// file, on the line where the file holds it.
std::string tree_file_text(const char *fname) {
  std::string text = file_text(fname);
  if (!is_nexus_text(text)) return text;
  const std::vector<Nexus_tree> trees = read_nexus_trees(fname);
  if (trees.size() > 1)
    printf_exit(1, stderr,
                "\nERROR: NEXUS file %s holds %zu trees where a tree file holds one; write the one to use to a file "
                "of its own [FATAL:%s]\n",
                fname, trees.size(), PROGRAM);
  return std::string((size_t)trees[0].line - 1, '\n') + trees[0].text;
}

}  // namespace

void check_tree_depth(tnode *root, const char *fname) {
  const int depth = tree2depth(root);
  if (depth <= TREE_DEPTH_LIMIT) return;
  printf_exit(1, stderr,
              "\nERROR: the tree of %s is %d levels deep, more than the %d levels that the aligner's tree walks "
              "take (each child after the second of a node adds a level) [FATAL:%s]\n",
              fname ? fname : "", depth, TREE_DEPTH_LIMIT, PROGRAM);
  _exit(1);
}

FILE *skip_space(FILE *fp) {
  if (skip_blanks(fp) == EOF) unexpected(EOF);
  return fp;
}

tnode *insert_tree_node(tnode *node) {
  tnode *T = declare_tree_node(node->max_nseq);
  set_info(T, node->parent, 0, "", 0, 0);
  T->left = node;
  T->right = declare_tree_node(node->max_nseq);
  T->right->parent = T;
  return T;
}

FILE *create_tree(tnode *node, tnode *parent, int *nseq, int *ntot, int *nnodes, Tree_node_lists lu, FILE *fp) {
  // The internal nodes whose closing bracket is still to come, each with
  // the node that takes its label (cur: a third child inserts a node above)
  // and the number of children read; no recursion, so that the depth of a
  // tree is checked after reading.
  struct Open {
    tnode *node, *cur;
    int children;
  };
  std::vector<Open> open;
  for (;;) {
    int c = skip_blanks(fp);
    if (c == '(') {
      getc(fp);
      add2list(lu, 0, ntot, node);
      add2list(lu, 1, nnodes, node);
      node->parent = parent;
      node->left = declare_tree_node(node->max_nseq);
      node->right = declare_tree_node(node->max_nseq);
      open.push_back({node, node, 0});
      parent = node;
      node = node->left;
      continue;
    }
    if (c == EOF) unexpected(c);
    add2list(lu, 0, ntot, node);
    add2list(lu, 2, nseq, node);
    char name[101];
    read_leaf_name(fp, name);
    float dist = 0;
    if ((c = getc(fp)) == ':') {
      skip_blanks(fp);
      dist = read_number(fp, "branch length");
      skip_blanks(fp);
    } else if (c != EOF) {
      ungetc(c, fp);
    }
    set_info(node, parent, 1, name, dist, 0);
    // the node read completes a child of the innermost open node
    for (;;) {
      if (open.empty()) return fp;
      Open &o = open.back();
      o.children++;
      c = skip_blanks(fp);
      if (o.children == 1) {
        if (c != ',') {
          if (c == ')') tree_text_error("a node with a single child", next_line());
          unexpected(c, true);
        }
        getc(fp);
        parent = o.node;
        node = o.node->right;
        break;
      }
      if (c == ',') {  // third child: the tree is unrooted here
        getc(fp);
        tnode *cur = o.cur, *T = insert_tree_node(cur);
        if (cur->parent) {
          tnode *p = cur->parent;
          if (p->left == cur)
            p->left = T;
          else if (p->right == cur)
            p->right = T;
          else
            p->bottom = T;
        }
        cur->parent = T;
        rooted_tree = 0;
        if (getenv4debug("DEBUG_TREE")) fprintf(stderr, "\n[DEBUG_TREE:create_tree] Unrooted Tree");
        add2list(lu, 0, ntot, T);
        add2list(lu, 1, nnodes, T);
        o.cur = T;
        parent = T;
        node = T->right;
        break;
      }
      if (c != ')') unexpected(c, true);
      getc(fp);
      float length, bootstrap;
      read_label_and_length(fp, &length, &bootstrap);
      set_info(o.cur, o.cur->parent, 0, "", length, bootstrap);
      open.pop_back();
    }
  }
}

namespace {
void check_tree_end(FILE *fp) {
  int c = skip_blanks(fp);
  if (c == ';') {
    getc(fp);
    check_nothing_after_tree(fp);
    return;
  }
  if (c == EOF) tree_text_error("missing ';' at the end of the tree");
  if (c == ')') tree_text_error("unbalanced brackets (too many closing brackets)", next_line());
  unexpected(c, true);
}

void append_index_upwards(tnode *node, int index) {
  for (; node; node = node->parent) {
    if (node->nseq >= node->max_nseq || !node->lseq) {
      node->max_nseq = node->nseq + 1 > node->max_nseq ? node->nseq + 1 : node->max_nseq;
      node->lseq = (int *)vrealloc(node->lseq, (size_t)node->max_nseq * sizeof(int));
    }
    node->lseq[node->nseq++] = index;
  }
}

// Gives every node a leaf list with room for exactly its leaves.
void size_leaf_lists(tnode *root) {
  std::vector<tnode *> order, stack{root};
  while (!stack.empty()) {
    tnode *node = stack.back();
    stack.pop_back();
    order.push_back(node);
    for (tnode *child : {node->left, node->right, node->bottom})
      if (child) stack.push_back(child);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {  // children first
    tnode *node = *it;
    int leaves = node->left || node->right || node->bottom ? 0 : 1;
    for (tnode *child : {node->left, node->right, node->bottom})
      if (child) leaves += child->max_nseq;
    vfree(node->lseq);
    node->lseq = (int *)vcalloc(leaves > 0 ? leaves : 1, sizeof(int));
    node->max_nseq = leaves;
    node->nseq = 0;
  }
}

std::string first_chars(const char *s, size_t n) {
  std::string t = s ? s : "";
  if (t.size() > n) t.resize(n);
  return t;
}

// The names of a tree that other names fill, as messages of their own: every
// one of each kind, a line each, then how many there are and, where the
// tree's names carry a number prefix ("1_name", as mafft --treeout writes
// them), the likely cause.
void add_name_mismatches(std::vector<std::string> *report, const std::vector<std::string> &strangers,
                         const std::vector<std::string> &missing, int nleaf, int nseq, const char *fname) {
  for (const std::string &name : strangers)
    report->push_back(strcatf_text("\nERROR: Sequence %s in the tree [%s] is not in the alignment[FATAL:%s]\n",
                                   name.c_str(), fname, PROGRAM));
  for (const std::string &name : missing)
    report->push_back(strcatf_text("\nERROR: Sequence %s in the sequences is not in the tree [%s][FATAL:%s]\n",
                                   name.c_str(), fname, PROGRAM));
  if (!strangers.empty() || !missing.empty())
    report->push_back(strcatf_text("\nERROR: %d of the %d names of the tree [%s] are not among the sequences and %d "
                                   "of the %d sequences are not in the tree[FATAL:%s]\n",
                                   (int)strangers.size(), nleaf, fname, (int)missing.size(), nseq, PROGRAM));
  size_t numbered = 0;
  const std::string *example = nullptr;
  for (const std::string &name : strangers) {
    const size_t digits = name.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || name[digits] != '_' || digits + 1 == name.size()) continue;
    numbered++;
    if (!example) example = &name;
  }
  if (numbered > 0 && numbered * 2 >= strangers.size())
    report->push_back(strcatf_text("\nERROR: %d of these tree names begin with a number and '_' (as %s): the tree's "
                                   "names carry a number prefix, as the tree files of mafft --treeout do; the guide "
                                   "tree must name the sequences as they are named in the input[FATAL:%s]\n",
                                   (int)numbered, example->c_str(), PROGRAM));
}

// Leaf indices from the name list, then the two-way check of the names.
void match_leaves(tnode **leaves, int nleaf, int nseq, char **names, const char *fname) {
  std::unordered_map<std::string, int> by_name;
  for (int j = 0; j < nseq; j++) by_name[first_chars(names[j], 100)] = j;
  for (int i = 0; i < nleaf; i++) {
    tnode *leaf = leaves[i];
    auto hit = by_name.find(first_chars(leaf->name, 100));
    if (hit == by_name.end()) continue;
    leaf->seq = leaf->order = hit->second;
    snprintf(leaf->name, 101, "%s", names[hit->second]);
  }
  std::vector<std::string> report;
  std::unordered_set<std::string> list_names, leaf_names, repeated;
  std::vector<std::string> strangers, missing;  // leaves not in the list, names not among the leaves
  for (int j = 0; j < nseq; j++) list_names.insert(first_chars(names[j], 101));
  for (int i = 0; i < nleaf; i++) {
    std::string name = first_chars(leaves[i]->name, 101);
    if (name.empty()) {
      report.push_back(
          strcatf_text("\nERROR: leaf %d of the tree [%s] has no name[FATAL:%s]\n", i + 1, fname, PROGRAM));
      continue;
    }
    if (!leaf_names.insert(name).second && repeated.insert(name).second)
      report.push_back(strcatf_text("\nERROR: Sequence %s is duplicated in the tree [%s][FATAL:%s]\n", name.c_str(),
                                    fname, PROGRAM));
    if (!list_names.count(name)) strangers.push_back(name);
  }
  for (int j = 0; j < nseq; j++)
    if (!leaf_names.count(first_chars(names[j], 101))) missing.push_back(names[j]);
  add_name_mismatches(&report, strangers, missing, nleaf, nseq, fname);
  if (!report.empty()) {
    // each on a line of its own, the last one as the run's error
    for (size_t k = 0; k + 1 < report.size(); k++) fputs(report[k].c_str(), stderr);
    printf_exit(1, stderr, "%s", report.back().c_str());
    _exit(1);
  }
}
}  // namespace

Tree_node_lists read_tree(const char *fname, int *n_internal, int nseq, char **seq_names) {
  rooted_tree = 1;
  reading_file = fname ? fname : "";
  std::string text = newick_clean(tree_file_text(fname), false);
  FILE *fp = text.empty() ? nullptr : fmemopen(&text[0], text.size(), "r");
  if (!fp || skip_blanks(fp) != '(') {
    if (fp) fclose(fp);
    printf_exit(1, stderr, "Error: Wrong format in tree file %s\n", fname);
    _exit(1);
  }
  reading_stream = fp;
  Tree_node_lists lu = (Tree_node_lists)vcalloc(4, sizeof(tnode **));
  for (int a = 0; a < 3; a++) {
    list_capacity[a] = 10 * nseq > 10 ? 10 * nseq : 10;
    lu[a] = (tnode **)vcalloc((size_t)list_capacity[a], sizeof(tnode *));
  }
  lu[3] = (tnode **)vcalloc(1, sizeof(tnode *));
  tnode *root = declare_tree_node(0);  // the leaf lists are sized once the tree is read
  int nleaf = 0, ntot = 0, nnodes = 0;
  create_tree(root, nullptr, &nleaf, &ntot, &nnodes, lu, fp);
  check_tree_end(fp);
  reading_stream = nullptr;
  fclose(fp);
  tnode *top = tree2root(root);

  if (nleaf != nseq) {
    printf_exit(1, stderr, " Error: tree not compatible with alignment (%d sequences in alignment and %d in tree\n",
                nseq, nleaf);
    _exit(1);
  }
  check_tree_depth(top, fname);
  if (!rooted_tree) {
    tnode *new_root = reroot(top, nleaf, ntot, nnodes, lu);
    add2list(lu, 0, &ntot, new_root);
    add2list(lu, 1, &nnodes, new_root);
    // The old top left the tree: drop it rather than keep a node no walk reaches.
    remove_from_list(lu[0], &ntot, top);
    remove_from_list(lu[1], &nnodes, top);
    free_tree_node(top);
    top = new_root;
  }
  lu[3][0] = top;
  if (n_internal) *n_internal = nnodes;
  for (int a = 0; a < ntot; a++) {
    lu[0][a]->leaf = lu[0][a]->nleaf;
    lu[0][a]->dist_as_read = lu[0][a]->dist;
  }
  if (seq_names) {
    match_leaves(lu[2], nleaf, nseq, seq_names, fname);
  } else {
    for (int i = 0; i < nleaf; i++) lu[2][i]->seq = lu[2][i]->order = i;
  }
  size_leaf_lists(top);
  for (int i = 0; i < nleaf; i++) append_index_upwards(lu[2][i], lu[2][i]->seq);
  return lu;
}

Tree_node_lists simple_read_tree(const char *fname) {
  int n = 0;
  return read_tree(fname, &n, tree_file2nseq(fname), nullptr);
}

tnode *old_main_read_tree(const char *fname) {
  Tree_node_lists T = simple_read_tree(fname);
  tnode *root = T[3][0];
  for (int a = 0; a < 4; a++) vfree(T[a]);
  vfree(T);
  return root;
}

Tree_node_lists free_read_tree(Tree_node_lists T) {
  if (!T) return nullptr;
  for (int a = 0; a < 3; a++) vfree(T[a]);
  if (T[3]) free_tree(T[3][0]);
  vfree(T[3]);
  vfree(T);
  return nullptr;
}

/* General reader */

namespace {
void add_child(tnode *cur, tnode *child) {
  child->parent = cur;
  if (!cur->left) {
    cur->left = child;
  } else if (!cur->right) {
    cur->right = child;
  } else {
    tnode *T = new_declare_tree_node();
    T->left = cur->left;
    T->right = cur->right;
    T->left->parent = T;
    T->right->parent = T;
    T->parent = cur;
    cur->left = T;
    cur->right = child;
  }
}

tnode *read_newick_text(std::string text, const char *label) {
  reading_file = label ? label : "";
  std::string packed = newick_clean(text, true);
  if (packed.empty()) tree_text_error("no tree");
  FILE *fp = fmemopen(&packed[0], packed.size(), "r");
  reading_stream = fp;
  tnode *root = new_get_node(nullptr, fp);
  check_nothing_after_tree(fp);
  reading_stream = nullptr;
  fclose(fp);
  check_tree_depth(root, reading_file.c_str());
  Sequence *S = tree2seq(root, nullptr);
  recode_tree_walk(root, S);
  free_sequence(S, -1);
  return root;
}
}  // namespace

int scan_name_and_dist(FILE *fp, char *name, float *dist) {
  int c = getc(fp);
  if (c == ';') {
    ungetc(c, fp);
    return 0;
  }
  std::string text;
  if (c == '\'') {
    text = read_quoted(fp);
    c = getc(fp);
    if (c != EOF && !strchr(":,);", c))
      tree_text_error("text after the quoted label '" + text + "' (unexpected character '" + (char)c + "')");
  } else {
    while (c != EOF && !strchr(":,);", c)) {
      text += (char)c;
      c = getc(fp);
    }
  }
  set_name(name, text);
  if (c != ':') {
    if (c != EOF) ungetc(c, fp);
    *dist = FLT_MIN;
    return 1;
  }
  *dist = read_number(fp, "branch length");
  return 2;
}

tnode *new_get_node(tnode *T, FILE *fp) {
  tnode *holder = T ? T : declare_tree_node(100);
  tnode *cur = holder;
  int c;
  bool label_place = false;  // after '(' or ',': a leaf comes, perhaps without label
  while ((c = getc(fp)) != ';') {
    if (c == EOF) {
      if (cur != holder) unexpected(EOF);
      tree_text_error("missing ';' at the end of the tree");
    }
    if (label_place && (c == ',' || c == ')') && cur != holder) {  // a leaf without label
      tnode *node = new_declare_tree_node();
      add_child(cur, node);
      node->dist = FLT_MIN;
      node->leaf = node->nleaf = 1;
    }
    label_place = c == '(' || c == ',';
    if (c == '(') {
      tnode *node = new_declare_tree_node();
      add_child(cur, node);
      cur = node;
    } else if (c == ')') {
      if (cur == holder) tree_text_error("unbalanced brackets (too many closing brackets)");
      scan_name_and_dist(fp, cur->name, &cur->dist);
      if (cur->name[0]) cur->bootstrap = (float)atof(cur->name);
      cur = cur->parent;
    } else if (c != ',') {
      ungetc(c, fp);
      tnode *node = new_declare_tree_node();
      add_child(cur, node);
      scan_name_and_dist(fp, node->name, &node->dist);
      node->leaf = node->nleaf = 1;
    }
  }
  if (cur != holder) tree_text_error("unbalanced brackets (the tree ends inside a bracket)");
  if (!holder->left) tree_text_error("no tree");
  if (holder->right) return holder;
  tnode *root = holder->left;
  root->parent = nullptr;
  holder->left = nullptr;
  free_tree_node(holder);
  return root;
}

tnode *main_read_tree(const char *fname) {
  tnode *root = read_newick_text(tree_file_text(fname), fname);
  root->file = (char *)vcalloc(strlen(fname) + 1, sizeof(char));
  strcpy(root->file, fname);
  return root;
}

tnode *newick_string2tree(const char *string) {
  if (!string) return nullptr;
  return read_newick_text(string, "(Newick text)");
}

tnode **read_tree_list(Sequence *S) {
  tnode **list = (tnode **)vcalloc((size_t)S->nseq + 1, sizeof(tnode *));
  for (int i = 0; i < S->nseq; i++) {
    if (strlen(S->seq[i]) < 2) {
      list[i] = main_read_tree(S->name[i]);
      vfree(list[i]->file);
    } else {
      list[i] = read_newick_text(S->seq[i], S->name[i]);
    }
    list[i]->file = (char *)vcalloc(strlen(S->name[i]) + 1, sizeof(char));
    strcpy(list[i]->file, S->name[i]);
  }
  return list;
}

int tree_file2nseq(const char *fname) {
  reading_file = fname ? fname : "";
  const std::string text = newick_clean(tree_file_text(fname), true);
  std::string punct;
  char last = 0;  // the character before, a quoted label counting as a quote
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\'' && (!last || strchr("(,)", last))) {  // its punctuation is text
      i = closing_quote(text, i);
      last = '\'';
      continue;
    }
    if (strchr("(),;", text[i])) punct += text[i];
    last = text[i];
  }
  if (getenv4debug("DEBUG_TREE")) fprintf(stderr, "\n[DEBUG_TREE:tree_file2nseq]%s", punct.c_str());
  int n = 0;
  for (size_t a = 1; a < punct.size(); a++) {
    char x = punct[a - 1], y = punct[a];
    if ((x == '(' && y == ',') || (x == ',' && y == ')') || (x == ',' && y == ',')) n++;
  }
  return n;
}

/* Leaves */

int tree2nleaf(tnode *node) {
  if (!node) return 0;
  if (node->nleaf == 1) return 1;
  if (!node->left && !node->right && !node->bottom) return 1;
  int n = tree2nleaf(node->right) + tree2nleaf(node->left) + tree2nleaf(node->bottom);
  node->nleaf = n;
  return n;
}

int tree2nseq(tnode *node) { return tree2nleaf(node); }

namespace {
void append_leaf_names(tnode *node, Sequence *S) {
  if (!node) return;
  // A node above a single leaf also counts one leaf: its leaf is listed.
  if (node->nleaf == 1 && (node->left || node->right) && !(node->left && node->right)) {
    append_leaf_names(node->left ? node->left : node->right, S);
    return;
  }
  if (node->nleaf == 1) {
    if (S->nseq >= S->max_nseq) realloc_sequence(S, 2 * S->max_nseq + 1, S->max_len);
    snprintf(S->name[S->nseq++], 101, "%s", node->name);
    return;
  }
  append_leaf_names(node->left, S);
  append_leaf_names(node->right, S);
}
}  // namespace

Sequence *tree2seq(tnode *node, Sequence *S) {
  if (!S) {
    int n = tree2nleaf(node);
    S = declare_sequence(1, 1, n > 0 ? n : 1);
    S->nseq = 0;
  }
  append_leaf_names(node, S);
  return S;
}

int display_tree_duplicates(tnode *root) {
  Sequence *S = tree2seq(root, nullptr);
  for (int a = 0; a < S->nseq; a++) {
    int n = 0;
    for (int b = a + 1; b < S->nseq; b++) n += strcmp(S->name[a], S->name[b]) == 0;
    if (n) fprintf(stderr, "\nSequence %s is duplicated %d Times in the tree", S->name[a], n);
  }
  free_sequence(S, -1);
  return 0;
}

int tree_contains_duplicates(tnode *root) {
  Sequence *S = tree2seq(root, nullptr);
  std::unordered_set<std::string> seen;
  int dup = 0;
  for (int a = 0; a < S->nseq && !dup; a++) dup = !seen.insert(S->name[a]).second;
  free_sequence(S, -1);
  return dup;
}

/* Writer */

std::string newick_label(const char *name) {
  const std::string text = name ? name : "";
  if (text.find_first_of(" \t\n\r\v\f()[]':;,") == std::string::npos) return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? "''" : std::string(1, c);
  return quoted + "'";
}

FILE *rec_print_tree(tnode *node, FILE *fp) {
  if (!node) return fp;
  if (node->leaf) {
    fprintf(fp, "%s:%.5f", newick_label(node->name).c_str(), node->dist);
    return fp;
  }
  if (!node->left || !node->right) {
    tnode *child = node->left ? node->left : node->right;
    return child ? rec_print_tree(child, fp) : fp;
  }
  fprintf(fp, "(");
  rec_print_tree(node->left, fp);
  fprintf(fp, ",");
  rec_print_tree(node->right, fp);
  fprintf(fp, ")");
  if (node->parent || node->dist != 0) {
    if (node->bootstrap != 0) fprintf(fp, " %d", (int)node->bootstrap);
    fprintf(fp, ":%.5f", node->dist);
  }
  return fp;
}

// An unrooted tree handed around by one end of its central branch (the two
// ends are each other's parent): written as a three-way top, the inner end's
// two children and the other end, which carries the branch length.
FILE *print_unrooted_tree(tnode *handle, tnode *partner, FILE *fp) {
  tnode *inner = handle->left && handle->right ? handle : partner->left && partner->right ? partner : handle;
  tnode *outer = inner == handle ? partner : handle;
  fprintf(fp, "(");
  if (inner->left && inner->right) {
    rec_print_tree(inner->left, fp);
    fprintf(fp, ",");
    rec_print_tree(inner->right, fp);
  } else {  // two leaves
    fprintf(fp, "%s:%.5f", newick_label(inner->name).c_str(), 0.0);
  }
  fprintf(fp, ",");
  rec_print_tree(outer, fp);
  fprintf(fp, ");\n");
  return fp;
}

FILE *print_tree(tnode *root, const char *format, FILE *fp) {
  if (tnode *partner = unrooted_partner(root))
    if (!format || !strcmp(format, "newick") || !strcmp(format, "newick_tree"))
      return print_unrooted_tree(root, partner, fp);
  if (root->nleaf != 1) {
    int n = tree2nleaf(root->right) + tree2nleaf(root->left) + tree2nleaf(root->bottom);
    root->nleaf = n ? n : 1;
  }
  if (vstrcmp(format, "binary") == 0) {  // the dump shows the split lists, coded in leaf order
    Sequence *S = tree2seq(root, nullptr);
    check_tree_memory("the split lists of the binary tree layout", S->nseq, coded_tree_bytes(root, S->nseq));
    recode_tree(root, S);
    const int n = S->nseq;
    free_sequence(S, -1);
    return display_tree(root, n, fp);
  }
  if (format && strcmp(format, "newick") && strcmp(format, "newick_tree")) {
    printf_exit(1, stderr, "\nERROR: %s is an unknown tree format [FATAL:%s]\n", format, PROGRAM);
    _exit(1);
  }
  rec_print_tree(root, fp);
  fprintf(fp, ";\n");
  return fp;
}

int print_newick_tree(tnode *root, const char *fname) {
  FILE *fp = vfopen(fname, "w");
  rec_print_tree(root, fp);
  fprintf(fp, ";\n");
  vfclose(fp);
  return 1;
}

char *tree2string(tnode *root) {
  if (!root) return nullptr;
  char *buffer = nullptr;
  size_t size = 0;
  FILE *fp = open_memstream(&buffer, &size);
  print_tree(root, "newick", fp);
  fclose(fp);
  char *text = (char *)vcalloc(size + 1, sizeof(char));
  memcpy(text, buffer, size);
  free(buffer);
  return text;
}

const char *tree2file(tnode *root, const char *fname, const char *mode) {
  const char *name = fname ? fname : vtmpnam(nullptr);
  char *text = tree2string(root);
  FILE *fp = vfopen(name, mode);
  if (text) fputs(text, fp);
  vfclose(fp);
  vfree(text);
  return name;
}

FILE *print_tree_list(tnode **list, const char *format, FILE *fp) {
  for (int a = 0; list && list[a]; a++) print_tree(list[a], format, fp);
  return fp;
}
