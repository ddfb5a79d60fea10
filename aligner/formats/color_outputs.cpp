// Coloured, reliability and score outputs.
#include "formats/color_outputs.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_residues.h"
#include "alnutil/column_counts.h"
#include "formats/aln_writers.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/timing.h"
#include "system/tmp_files.h"

namespace {

const char *const AUTHOR = "Tesmir Brolvane ";

// One colour of the scale, spelled for HTML and as red, green and blue parts for PostScript. The
// two are set independently, so one value may look different in the two outputs.
struct Table_entry {
  char html[30];
  float r, g, b;
};

// Process-wide and filled at the first use. The built-in schemes fill entries 0 to 9; a colour
// file may fill all 20, but get_rgb_values reads none above 9.
Table_entry table[20];
bool table_ready = false;

// The precision of 29 leaves room for the terminator in the 30 characters of html.
void set_entry(int i, const char *html, float r, float g, float b) {
  snprintf(table[i].html, sizeof table[i].html, "%.29s", html);
  table[i].r = r, table[i].g = g, table[i].b = b;
}

// Fills the table in three steps: the scheme named by COLOR_4_ZORVAK ("new" when unset), then the
// entries of seq_reformat.color in its place when that file exists, then the scaling of the colour
// parts to the range 0 to 1. An unknown scheme name ends the run.
void build_table() {
  table_ready = true;
  memset(table, 0, sizeof table);
  const char *env = getenv("COLOR_4_ZORVAK");
  std::string scheme = "new";
  if (env) {
    const std::string v = env;
    if (v == "new" || v == "NEW" || v == "varnel") scheme = "new";
    else if (v == "old" || v == "OLD" || v == "ostrel") scheme = "old";
    else if (v == "2" || v == "1") scheme = v;
    else printf_exit(1, stderr, "\nERROR: color scheme %s is unknown", env);
  }
  static const char *const new_html[] = {"#9B92FF", "#B4FFB4", "#BEFFBE", "#C8FFC8", "#FFFFB7",
                                         "#FFFFAD", "#FFFFAD", "#FFE6E6", "#FFDCDC", "#FFC8C8"};
  static const float new_rgb[][3] = {{155, 146, 255}, {180, 255, 180}, {190, 255, 190}, {200, 255, 200},
                                     {255, 255, 183}, {255, 255, 173}, {255, 255, 173}, {255, 230, 230},
                                     {255, 220, 220}, {255, 200, 200}};
  static const char *const old_html[] = {"#6666FF", "#00FF00", "#66FF00", "#CCFF00", "#FFFF00",
                                         "#FFCC00", "#FF9900", "#FF6600", "#FF3300", "#FF2000"};
  static const char *const s1_html[] = {"#7AD1FF", "#91FF49", "#A5FF5D", "#B9FF71", "#FFC5C3",
                                        "#FAD1B9", "#FAE6B9", "#FAF1B9", "#F8FAB9", "#EDFAB9"};
  static const char *const s2_html[] = {"#008080", "#D05800", "#FF8A21", "#FF9E35", "#FFB249",
                                        "#FFC65D", "#FFDA71", "#FFEE85", "#FFFF99", "#FFFFAD"};
  static const float old_rgb[][3] = {{0.4f, 0.4f, 1}, {0.6f, 1, 0}, {0.8f, 1, 0}, {1, 1, 0},   {1, 0.85f, 0},
                                     {1, 0.7f, 0},    {1, 0.6f, 0}, {1, 0.4f, 0}, {1, 0.2f, 0}, {1, 0, 0}};
  static const float s1_rgb[][3] = {{0.4f, 0.4f, 1}, {0.6f, 1, 0}, {0.6f, 1, 0}, {0.8f, 1, 0},  {1, 1, 0},
                                    {1, 0.85f, 0},   {1, 0.7f, 0}, {1, 0.6f, 0}, {1, 0.4f, 0}, {1, 0.2f, 0}};
  for (int i = 0; i < 10; i++) {
    if (scheme == "new") set_entry(i, new_html[i], new_rgb[i][0], new_rgb[i][1], new_rgb[i][2]);
    else if (scheme == "old") set_entry(i, old_html[i], old_rgb[i][0], old_rgb[i][1], old_rgb[i][2]);
    else if (scheme == "1") set_entry(i, s1_html[i], s1_rgb[i][0], s1_rgb[i][1], s1_rgb[i][2]);
    else set_entry(i, s2_html[i], old_rgb[i][0], old_rgb[i][1], old_rgb[i][2]);
  }
  // Scheme 2 borrows the colour parts of the old scheme, whose last entry is (1, 0, 0); it becomes
  // (1, 0.2, 0) here, the same as entry 8.
  if (scheme == "2") table[9].g = 0.2f;

  if (check_file_exists("seq_reformat.color")) {
    // The file replaces the scheme as a whole. An index it does not list stays zero, which is
    // black in PostScript and a class without background in HTML.
    memset(table, 0, sizeof table);
    const char *name = "seq_reformat.color";
    FILE *fp = vfopen(name, "r");
    int c, line_number = 1;
    while ((c = fgetc(fp)) != EOF && c != '*') line_number += c == '\n';
    while ((c = fgetc(fp)) != EOF && c != '\n') {
    }
    char *line = nullptr;
    // The result goes through next so that line still holds the last buffer when vfgets returns
    // null, and vfree can release it after the loop.
    for (char *next; (next = vfgets(line, fp));) {
      line = next;
      line_number++;
      // The first line that does not begin with a digit ends the list without an error, and so
      // does an entry with a missing or unreadable field below.
      if (!isdigit((unsigned char)line[0])) break;
      std::istringstream words(line);
      int i;
      std::string html;
      float r, g, b;
      if (!(words >> i >> html >> r >> g >> b)) break;
      if (i < 0 || i >= 20) {
        vfree(line);
        vfclose(fp);
        printf_exit(1, stderr, "\n%s, line %d: the entry %d is outside the colour table (0 to 19) [FATAL:%s]\n",
                    name, line_number, i, PROGRAM);
      }
      // Stricter than the 29 characters set_entry would keep; a colour such as #9B92FF takes 7.
      // The buffer and the stream are released before the exit, as for a bad index.
      if (html.size() > 9) {
        vfree(line);
        vfclose(fp);
        printf_exit(1, stderr,
                    "\n%s, line %d: the HTML colour %s is longer than 9 characters [FATAL:%s]\n", name,
                    line_number, html.c_str(), PROGRAM);
      }
      set_entry(i, html.c_str(), r, g, b);
    }
    vfree(line);
    vfclose(fp);
  }
  // One part above 1 anywhere marks the whole table as using the scale 0 to 255, and every entry
  // is then divided: 155 becomes about 0.61. A colour file must therefore keep to one scale
  // throughout, since fractions mixed with larger numbers would be divided as well.
  bool above = false;
  for (const Table_entry &e : table) above = above || e.r > 1 || e.g > 1 || e.b > 1;
  if (above)
    for (Table_entry &e : table) e.r /= 255, e.g /= 255, e.b /= 255;
}

// The values drawn on white under the class valuedefault; -1 is the one the layouts ask for when
// they write names, numbers and line ends.
bool plain_class(int v) { return v == -1 || v == 126 || v == 127 || (v >= 66 && v <= 121); }

std::string format_text(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: the first pass only measures, on a copy of the arguments because a va_list cannot
// be read again, and the second writes. The extra character holds the terminator and is cut off at
// the end. A formatting error gives an empty string.
std::string format_text(const char *fmt, ...) {
  va_list ap, copy;
  va_start(ap, fmt);
  va_copy(copy, ap);
  const int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string s((size_t)(n > 0 ? n : 0) + 1, '\0');
  vsnprintf(&s[0], s.size(), fmt, ap);
  va_end(ap);
  s.resize((size_t)(n > 0 ? n : 0));
  return s;
}

// Cuts the name to what css_class can hold and copies the terminator along with it.
void set_css_class(FILE_format *f, const char *name) {
  const std::string n = std::string(name).substr(0, sizeof f->css_class - 1);
  memcpy(f->css_class, n.c_str(), n.size() + 1);
}

// The part the three back-ends share when they open a file. The line counter, the in_block and
// in_span flags and the x and y position are not set here and are expected to be zero from
// vcalloc. The page_break character is a control code for the HTML and PostScript back-ends, which
// never print it as text.
FILE_format *new_file_format(const char *file, int font, int y0, int lines) {
  FILE_format *f = static_cast<FILE_format *>(vcalloc(1, sizeof(FILE_format)));
  f->fp = vfopen(file, "w");
  f->font_size = font;
  f->x0 = 15;
  f->y0 = y0;
  f->lines_per_page = lines;
  f->line_width = get_msa_line_length(0, 0);
  f->page_break = '^';
  set_css_class(f, "no_value_set");
  return f;
}

int longest_row_name(Alignment *A) {
  int w = 0;
  for (int i = 0; i < A->nseq; i++) w = std::max(w, (int)strlen(A->name[i]));
  return w;
}

// Ends row i of a block: its residue count when numbers are shown, then the
// line end.
void close_block_row(FILE_format *f, const Alignment *A, int i, const std::vector<int> &counter,
                     Color_print_string string, Color_print_char character, Color_get color, Color *box, Color *ink) {
  // The block is left and the box made plain before anything is written, so that the text back-end
  // prints the count and the newline themselves and not a score character. The summary row has no
  // counter, hence the test on i.
  f->in_block = 0;
  color(-1, box);
  if (A->output_res_num && i < A->nseq) string(format_text(" %4d ", counter[i]).c_str(), box, ink, f);
  character('\n', box, ink, f);
}

// The blocks of a layout cover the whole alignment in landscape mode.
int block_width(FILE_format *f, Alignment *A) { return landscape_msa == -1 ? A->len_aln : f->line_width; }

char in_case(char c, int residue_case) {
  if (residue_case == 1) return (char)toupper((unsigned char)c);
  if (residue_case == 0) return (char)tolower((unsigned char)c);
  return c;
}

// The page break comes first when the block does not fit on the page's rest
// but fits on an empty page.
void maybe_break(FILE_format *f, int rows, Color_print_char character, Color *box, Color *ink) {
  if (f->line + rows + 4 > f->lines_per_page && rows + 4 <= f->lines_per_page)
    character(f->page_break, box, ink, f);
}

// A cell of the summary (consensus) row: the digits "0" to "9" read as 0 to
// 9, any other character (the numbers 0 to 9 of a score alignment turned
// into numbers included) as its own code.
int summary_value(char s) { return s >= '0' && s <= '9' ? s - '0' : (unsigned char)s; }

// The rows of a colour or reliability block: row i < rows shows A's residues
// coloured by cells->seq_al[i] (127 and gaps plain), the last row A's column
// summary, coloured by the digit classes of `summary` or plainly.
struct Block_rows {
  // Must not exceed A->nseq, because write_blocks indexes A's rows and the residue counters with
  // it. One more row, the summary, is drawn after these.
  int rows;
  Alignment *cells;        // colour classes and row names
  const char *last_name;   // name of the summary row
  const char *summary;     // colour classes of the summary row, or null
  bool fold_case;          // residues in A->residue_case
  bool break_before_last;  // an empty line before the summary row
  int name_width;
  int width;  // of a block with its name column (whole columns of three)
};

// Writes A in blocks, then the closing blank lines.
void write_blocks(FILE_format *f, Alignment *A, const Block_rows &r, Color_print_string string,
                  Color_print_char character, Color_get color, Color *box, Color *ink) {
  // The name column comes off the width and the rest is rounded down to a multiple of 3: a width
  // of 50 with names of 15 leaves 35, hence 33 columns. When less than 3 is left the result would
  // be zero or negative and the loop over the blocks would not advance, so 3 is the least.
  const int W = r.name_width;
  f->line_width = (r.width - W) / 3 * 3;
  if (f->line_width <= 0) f->line_width = 3;
  std::vector<int> counter(A->nseq);
  // A->order[i][1] counts the residues that come before the row's first one: with 10 the numbering
  // starts at 11. The counters run on from block to block.
  for (int i = 0; i < A->nseq; i++) counter[i] = A->order ? A->order[i][1] : 0;
  for (int start = 0; start < A->len_aln; start += f->line_width) {
    color(-1, box);
    maybe_break(f, A->nseq, character, box, ink);
    for (int i = 0; i <= r.rows; i++) {
      color(-1, box);
      if (i == r.rows && r.break_before_last) character('\n', box, ink, f);
      const char *name = i < r.rows ? r.cells->name[i] : r.last_name;
      // The name is cut at W characters and padded to W + 2, and a blank follows, so the column
      // takes W + 3 characters whatever the name.
      string(format_text("%-*.*s ", W + 2, W, name ? name : "").c_str(), box, ink, f);
      // The number of the next residue of the row, while close_block_row prints that of the last
      // one written. A row with only gaps in the block therefore ends on a number one below its
      // start, such as 11 and 10.
      if (A->output_res_num && i < A->nseq) string(format_text(" %4d ", counter[i] + 1).c_str(), box, ink, f);
      f->in_block = 1;
      for (int c = start; c < start + f->line_width && c < A->len_aln; c++) {
        int ch, value;
        if (i < r.rows) {
          const char a = A->seq_al[i][c];
          const bool gap = is_gap(a);
          if (!gap) counter[i]++;
          ch = (unsigned char)(r.fold_case ? in_case(a, A->residue_case) : a);
          const int cell = (unsigned char)r.cells->seq_al[i][c];
          // Gaps and cells of 127 take the gap value -2. For the text back-end that is a negative
          // class, so the gap or the residue itself is printed there.
          value = gap || cell == 127 ? -2 : cell;
        } else {
          // With a summary, HTML and PostScript show this consensus character coloured by the
          // column's class, and the text back-end shows the class digit in its place. Without one
          // the value is -1 and the character itself is printed plainly.
          ch = (unsigned char)analyse_aln_column(A, c);
          if (r.summary) {
            value = summary_value(r.summary[c]);
          } else {
            value = -1;
          }
        }
        color(value, box);
        character(ch, box, ink, f);
      }
      close_block_row(f, A, i, counter, string, character, color, box, ink);
    }
    string("\n\n", box, ink, f);
  }
  string("\n\n\n", box, ink, f);
}

// The consensus characters need the row type: a set made for A here is
// released by release_type_set.
Sequence *type_set(Alignment *A) {
  // A null result tells release_type_set that the set was there before and belongs to someone
  // else.
  if (A->S) return nullptr;
  get_aln_type(A);
  return A->S;
}

// Must follow the last analyse_aln_column call on A. A->S is cleared because the set it points to
// has just been freed.
void release_type_set(Alignment *A, Sequence *own) {
  if (!own) return;
  free_sequence(own, -1);
  A->S = nullptr;
}

// Runs a command from an argument vector; its exit status, or -1.
int run_argv(const std::vector<std::string> &words) {
  // The pointers borrow the characters of words, which outlives the call of execvp; the null at
  // the end is how execvp finds the end of the list.
  std::vector<char *> argv;
  for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  // Pending output is written out first, so that it comes ahead of anything the command prints.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // execvp returns only when it fails. _exit then ends the child without running the parent's
    // exit handlers or flushing its copied buffers, and 127 is the status ps2pdf_file reads as a
    // missing program.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // A wait interrupted by a signal is taken up again. A command killed by a signal has no exit
  // status and counts as -1.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a PostScript layout into a temporary file, converts that file and removes it. The layout
// has to close its file before it returns, because ps2pdf opens it again by name.
int ps2pdf_layout(int (*layout)(Alignment *, Alignment *, const char *), Alignment *A, Alignment *S,
                  const char *file) {
  const std::string tmp = vtmpnam(nullptr);
  layout(A, S, tmp.c_str());
  const int ok = ps2pdf_file(tmp.c_str(), file);
  vremove(tmp.c_str());
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// Colours

void get_rgb_values(int value, Color *c) {
  // Serves both HTML and PostScript. A value that none of the branches names leaves c as it was,
  // so callers start from a zeroed Color or one already set.
  if (!table_ready) build_table();
  // 10 is accepted and drawn as 9, since the layouts divide scores by 10 and a full score of 100
  // gives 10.
  if (value >= 0 && value <= 10) {
    const int v = value > 9 ? 9 : value;
    snprintf(c->html, sizeof c->html, "%s", table[v].html);
    c->r = table[v].r, c->g = table[v].g, c->b = table[v].b;
    snprintf(c->class_name, sizeof c->class_name, "value%d", v);
  } else if (plain_class(value)) {
    // White in PostScript; the empty html makes vfopen_html write a rule without a background.
    c->html[0] = '\0';
    c->r = c->g = c->b = 1;
    snprintf(c->class_name, sizeof c->class_name, "valuedefault");
  } else if (value == -2) {
    c->html[0] = '\0';
    c->r = c->g = c->b = 1;
    snprintf(c->class_name, sizeof c->class_name, "valuegap");
  } else if (value == -3) {
    // The ink: each layout asks for it once and passes it along, and print_ps_char draws its
    // letters with it.
    snprintf(c->html, sizeof c->html, "000000");
    c->r = c->g = c->b = 0;
    snprintf(c->class_name, sizeof c->class_name, "valueink");
  }
}

// For text the colour is the character to print in place of the residue: a digit for 0 to 9 and
// '#' above. 127 and 126 are tested first, as the '#' test would take them too. A negative value
// stays negative, which tells print_ascii_char to print the residue itself.
void get_rgb_values_ascii(int value, Color *c) {
  if (value == 127) c->ascii = '-';
  else if (value == 126) c->ascii = '*';
  else if (value > 9) c->ascii = '#';
  else if (value >= 0) c->ascii = '0' + value;
  else c->ascii = value;
}

void get_rgb_values_html(int value, Color *c) { get_rgb_values(value, c); }
void get_rgb_values_ps(int value, Color *c) { get_rgb_values(value, c); }

// ---------------------------------------------------------------------------
// Text back-end

FILE_format *vfopen_ascii(const char *file) { return new_file_format(file, 11, 800, 100000); }

// Inside a block the class character replaces c; outside a block, or when the class is negative, c
// is written unchanged. This is how names, numbers and gaps survive in a text file that shows
// scores instead of residues.
FILE_format *print_ascii_char(int c, Color *box, Color * /*ink*/, FILE_format *f) {
  if (box->ascii >= 0 && f->in_block == 1) fputc(box->ascii, f->fp);
  else fputc(c, f->fp);
  return f;
}

FILE_format *print_ascii_string(const char *s, Color *box, Color *ink, FILE_format *f) {
  for (const char *p = s; *p; p++) print_ascii_char((unsigned char)*p, box, ink, f);
  return f;
}

// As with the other two closing functions, f is freed here and the layout must not use it
// afterwards.
int vfclose_ascii(FILE_format *f) {
  vfclose(f->fp);
  vfree(f);
  return 0;
}

// ---------------------------------------------------------------------------
// HTML back-end

FILE_format *vfopen_html(const char *file) {
  if (!table_ready) build_table();  // a refused colour file leaves no output
  FILE_format *f = new_file_format(file, 11, 800, 100000);
  fprintf(f->fp, "<html>\n<style>\n");
  fprintf(f->fp, "SPAN { font-family: courier new, courier-new, courier, monospace; font-weight: bold; font-size: %dpt;}\n",
          11);
  fprintf(f->fp, "SPAN { line-height:100%%}\n");
  fprintf(f->fp, "SPAN {\twhite-space: pre}\n");
  // One style rule for each class the layouts use. Value 10 needs none because it shares the class
  // of 9.
  for (int v : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -2, -3}) {
    Color c{};
    get_rgb_values_html(v, &c);
    if (c.html[0]) fprintf(f->fp, "SPAN.%s {background: %s}\n", c.class_name, c.html);
    else fprintf(f->fp, "SPAN.%s {}\n", c.class_name);
  }
  fprintf(f->fp, "</style>");
  fprintf(f->fp, "<body>");
  return f;
}

// Keeps at most one span open and writes a new tag only when the class changes, so a run of
// equally coloured residues shares one span. A c of -1 closes the span and prints nothing; a
// newline closes it too, because the next line starts afresh. The page break prints nothing.
FILE_format *print_html_char(int c, Color *box, Color * /*ink*/, FILE_format *f) {
  if (c == -1) {
    if (f->in_span) fprintf(f->fp, "</span>");
    f->in_span = 0;
    return f;
  }
  // Compared before css_class is overwritten on the next line; the other way round every character
  // would seem to continue the open span.
  const bool same = strcmp(box->class_name, f->css_class) == 0;
  set_css_class(f, box->class_name);
  const std::string ch = c == ' ' ? "&nbsp;" : std::string(1, (char)c);
  const std::string attribute = std::string("class=") + box->class_name;
  if (c == '\n') {
    if (f->in_span) fprintf(f->fp, "</span>");
    fprintf(f->fp, "<br>");
    set_css_class(f, "no_color_set");
    f->in_span = 0;
    f->line++;
  } else if (c == f->page_break) {
  } else if (!f->in_span) {
    fprintf(f->fp, "<span %s>%s", attribute.c_str(), ch.c_str());
    f->in_span = 1;
  } else if (same) {
    fputs(ch.c_str(), f->fp);
  } else {
    fprintf(f->fp, "</span><span %s>%s", attribute.c_str(), ch.c_str());
  }
  return f;
}

// The closing -1 ends the span with the string, so its colour does not run into what follows. It
// cannot be mistaken for text, as characters are passed as 0 to 255.
FILE_format *print_html_string(const char *s, Color *box, Color *ink, FILE_format *f) {
  for (const char *p = s; *p; p++) print_html_char((unsigned char)*p, box, ink, f);
  print_html_char(-1, box, ink, f);
  return f;
}

int vfclose_html(FILE_format *f) {
  if (f->in_span) fprintf(f->fp, "</span>");
  fprintf(f->fp, "</body></html>\n");
  vfclose(f->fp);
  vfree(f);
  return 0;
}

// ---------------------------------------------------------------------------
// PostScript back-end

FILE_format *vfopen_ps(const char *file) {
  if (!table_ready) build_table();  // a refused colour file leaves no output
  // Each line takes 12 units, the font size plus 3, so 60 lines need 720 of the 750 units below
  // y0.
  FILE_format *f = new_file_format(file, 9, 750, 60);
  fprintf(f->fp, "%%!PS-Adobe-2.0\n/Courier findfont\n%d scalefont\nsetfont\n", 9);
  fprintf(f->fp, "%%%%Pages: (atend)\n");
  fprintf(f->fp, "newpath\n");
  f->n_pages = 1;
  fprintf(f->fp, "%%%%Page:  %d %d\n", 1, 1);
  // The first page is drawn relative to this moved origin, with y starting at 0 and going
  // negative. showpage resets the coordinates, so print_ps_char starts the later pages at y0
  // itself.
  fprintf(f->fp, "%d %d translate\n", f->x0, f->y0);
  return f;
}

FILE_format *print_ps_char(int c, Color *box, Color *ink, FILE_format *f) {
  // Parentheses delimit PostScript strings, and a lone one inside the string shown below would
  // upset it. They are left out and take up no cell.
  if (c == '(' || c == ')') return f;
  if (c == '\n' || c == f->page_break) {
    f->line++;
    // A full page and a requested break do the same: the page is put out, the position goes back
    // to the top and the next page is numbered. Any other newline moves down by 12 units.
    if (f->line >= f->lines_per_page || c == f->page_break) {
      f->line = 0;
      f->x = f->x0;
      f->y = f->y0;
      fprintf(f->fp, "showpage\n");
      f->n_pages++;
      fprintf(f->fp, "%c%cPage:  %d %d\n", '%', '%', f->n_pages, f->n_pages);
    } else {
      f->x = f->x0;
      f->y -= f->font_size + 3;
    }
    return f;
  }
  fprintf(f->fp, "%d %d moveto\n", f->x, f->y);
  // Draws the character's cell, 7 units wide and 12 high at font size 9, and fills it with the box
  // colour. The letter goes on top in the ink colour, 1 unit right and 3 up, so the fill has to
  // come first.
  fprintf(f->fp, "0 %d rlineto\n%d 0 rlineto\n0 -%d rlineto\nclosepath\n", f->font_size + 3, f->font_size - 2,
          f->font_size + 3);
  fprintf(f->fp, "%3.1f %3.1f %3.1f setrgbcolor\nfill\n%3.1f %3.1f %3.1f setrgbcolor\n", box->r, box->g, box->b,
          ink->r, ink->g, ink->b);
  fprintf(f->fp, "%d %d moveto\n(%c) show\n", f->x + 1, f->y + 3, c);
  f->x += f->font_size - 2;
  return f;
}

FILE_format *print_ps_string(const char *s, Color *box, Color *ink, FILE_format *f) {
  for (const char *p = s; *p; p++) print_ps_char((unsigned char)*p, box, ink, f);
  return f;
}

// The last page is still waiting to be put out, hence the showpage. The page count follows here
// because the header announced it as (atend).
int vfclose_ps(FILE_format *f) {
  fprintf(f->fp, "showpage\n");
  fprintf(f->fp, "%%%%Pages:  %d\n", f->n_pages);
  fprintf(f->fp, "%%%%EOF");
  fprintf(f->fp, "%%%%\n");
  vfclose(f->fp);
  vfree(f);
  return 0;
}

// Draws a horizontal stroke of n units from the pen and leaves the pen at its end. An n of -1
// draws nothing and puts the pen at the start of the next row, one unit lower; c is not read then.
// As the stroke is also 1 unit thick, the rows touch.
FILE_format *print_ps_line(int n, Color *c, FILE_format *f) {
  if (!f->pen_width_set) {
    fprintf(f->fp, "%d setlinewidth\n", 1);
    f->pen_width_set = 1;
  }
  if (n == -1) {
    f->pen_y--;
    f->pen_x = 0;
    return f;
  }
  fprintf(f->fp, "newpath\n");
  fprintf(f->fp, "%d %d moveto\n", f->pen_x, f->pen_y);
  fprintf(f->fp, "%3.1f %3.1f %3.1f setrgbcolor\n", c->r, c->g, c->b);
  f->pen_x += n;
  fprintf(f->fp, "%d %d lineto\n", f->pen_x, f->pen_y);
  fprintf(f->fp, "stroke\n");
  return f;
}

int ps2pdf_file(const char *ps, const char *pdf) {
  // Converted into a temporary file first, then written through vfopen: a
  // failed conversion or write leaves no partial file under the name.
  const std::string made = vtmpnam(nullptr);
  // The words go to the program directly and not through a shell, so a file name with blanks or
  // quotes stays one argument.
  const int status = run_argv({"ps2pdf", ps, made});
  struct stat s;
  // A zero status is not enough: the converted file must also exist and hold something.
  if (status != 0 || stat(made.c_str(), &s) != 0 || s.st_size == 0) {
    const char *name = pdf && pdf[0] ? pdf : "stdout";
    fprintf(stderr, "\nERROR: ps2pdf could not convert %s into %s (status %d%s) [FATAL:%s]\n", ps, name, status,
            status == 127 ? ": is ps2pdf installed?" : "", PROGRAM);
    write_failure_exit(name);
  }
  FILE *out = vfopen(pdf, "w");
  display_file_content(out, made.c_str());
  vfclose(out);
  vremove(made.c_str());
  return 1;
}

// ---------------------------------------------------------------------------
// Layouts

int output_color_format(Alignment *A, Alignment *S, const char *file, Color_open open, Color_print_string string,
                        Color_print_char character, Color_get color, Color_close close) {
  // K becomes a copy of A in which each residue is replaced by its score, while A keeps the
  // residues to be printed.
  Alignment *K = copy_aln(A, nullptr);
  for (int i = 0; i < A->nseq; i++) {
    // Rows are paired by name and the first match wins, so S may hold them in another order. A row
    // of A without a partner keeps its own letters in K.
    int s = -1;
    for (int j = 0; j < S->nseq && s < 0; j++)
      if (!strcmp(A->name[i], S->name[j])) s = j;
    if (s < 0) continue;
    // Gaps are left out on both sides because the two alignments may place them differently; the
    // k-th residue gets the k-th score. A row A-CD with the scores 12-3 becomes 1-23.
    std::string scores, mine;
    for (const char *p = S->seq_al[s]; *p; p++)
      if (!is_gap(*p)) scores.push_back(*p);
    for (const char *p = K->seq_al[i]; *p; p++)
      if (!is_gap(*p)) mine.push_back(*p);
    // Equal counts also keep scores[k++] below within its bounds.
    if (scores.size() != mine.size()) {
      for (char c : scores) HERE("%d", (int)c);
      fprintf(stderr, "\nERROR: Incompatible cache ON sEQ: %s\n", A->name[i]);
      fprintf(stderr, "\n%s\n%s", scores.c_str(), mine.c_str());
      fprintf(stderr, "\n\n%s\n%s", S->seq_al[s], K->seq_al[i]);
      free_aln(K);
      myexit(1);
      return 0;
    }
    size_t k = 0;
    for (char *p = K->seq_al[i]; *p; p++)
      if (!is_gap(*p)) *p = scores[k++];
  }
  // The conversion is taken to work in place, as it is in reliability, and only K is freed at the
  // end.
  Alignment *N = aln2number(K);
  Sequence *own = type_set(A);

  // Opened after the scores have been matched, so that a mismatch leaves no output file behind.
  FILE_format *f = open(file);
  const int W = std::min(longest_row_name(A), 15);
  Color box{}, ink{};
  color(-3, &ink);
  color(-1, &box);
  string(format_text("\n%s, %s (%s)\n%s\n", PROGRAM, VERSION, BUILD_INFO, AUTHOR).c_str(), &box, &ink, f);
  if (A->output_tm == 1) {
    string("\n", &box, &ink, f);
    Color c{};
    color(5, &c);
    string(" IN ", &c, &ink, f);
    color(9, &c);
    string(" HEL ", &c, &ink, f);
    color(0, &c);
    string(" OUT ", &c, &ink, f);
  }
  string("\n\n", &box, &ink, f);
  // With no summary classes and an empty name, the last row shows the consensus characters
  // uncoloured.
  write_blocks(f, A, {A->nseq, N, "", nullptr, false, false, W, block_width(f, A)}, string, character, color, &box,
               &ink);
  close(f);
  free_aln(K);
  release_type_set(A, own);
  return 1;
}

// Writes a heading, a colour legend, the score of each sequence and of the alignment, then the
// coloured blocks. S must already hold numbers, and its rows are paired with A's by index, not by
// name. The spare row S->nseq supplies the name and the column classes of the summary.
int output_reliability_format(Alignment *A, Alignment *S, const char *file, Color_open open,
                              Color_print_string string, Color_print_char character, Color_get color,
                              Color_close close) {
  Sequence *own = type_set(A);
  FILE_format *f = open(file);
  // The back-end is recognised by its opening function. Text shows names in full and adds W to the
  // line width, which write_blocks takes off again: a width of 60 with names of 20 becomes 80 and
  // still leaves 60 columns. The other back-ends cut names at 15.
  const bool text = open == vfopen_ascii;
  int W = longest_row_name(A);
  if (text) f->line_width += W;
  else W = std::min(W, 15);
  Color box{}, ink{};
  color(-3, &ink);
  color(-1, &box);
  string(format_text("%s, %s (%s)\n%s\nCPU TIME:%d sec.\n%s", PROGRAM, VERSION, BUILD_INFO, AUTHOR,
                     (get_time() + A->cpu) / 1000, S->header_comment ? S->header_comment : "")
             .c_str(),
         &box, &ink, f);
  string(format_text("SCORE=%d\n*\n", S->score_aln).c_str(), &box, &ink, f);
  const char *legend = " BAD AVG GOOD";
  character(legend[0], &box, &ink, f);
  // One class for each legend character after the leading blank: BAD runs from 0 to 2, AVG from 4
  // to 6 and GOOD takes 8 and then 9 three times, with 3 and 7 on the blanks between.
  const int classes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9};
  for (int k = 0; k < 12; k++) {
    Color c{};
    color(classes[k], &c);
    character((unsigned char)legend[k + 1], &c, &ink, f);
  }
  string("\n*\n", &box, &ink, f);
  if (S->score_seq)
    for (int i = 0; i < A->nseq; i++) {
      Color c{};
      // Scores run to 100 and classes to 9: 55 gives class 5, and 100 gives 10, which
      // get_rgb_values treats as 9.
      color(S->score_seq[i] / 10, &c);
      string(format_text("%-*.*s ", W + 2, W, S->name[i]).c_str(), &c, &ink, f);
      string(format_text(": %3d\n", S->score_seq[i]).c_str(), &box, &ink, f);
    }
  {
    Color c{};
    color(S->score_aln / 10, &c);
    string(format_text("%-*.*s ", W + 2, W, S->name[S->nseq] ? S->name[S->nseq] : "").c_str(), &c, &ink, f);
    string(format_text(": %3d\n", S->score_aln / 10).c_str(), &box, &ink, f);
  }
  string("\n", &box, &ink, f);
  const int width = landscape_msa == -1 ? A->len_aln + (text ? W : 0) : f->line_width;
  const char *last = S->name[S->nseq] ? S->name[S->nseq] : "";
  // Without sequence scores the summary row stays uncoloured. An empty line sets it apart except
  // in text.
  const Block_rows rows{S->nseq, S, last, S->score_seq ? S->seq_al[S->nseq] : nullptr, true, !text, W, width};
  write_blocks(f, A, rows, string, character, color, &box, &ink);
  close(f);
  release_type_set(A, own);
  return 1;
}

// Writes each row as one '>' record on a single line, coloured cell by cell. With the text
// back-end the sequence line holds score characters in place of residues, and gaps stay gaps. Rows
// of A and S are paired by index, and S must hold numbers.
int output_reliability_format_fasta(Alignment *A, Alignment *S, const char *file, Color_open open,
                                    Color_print_string string, Color_print_char character, Color_get color,
                                    Color_close close) {
  FILE_format *f = open(file);
  int W = longest_row_name(A);
  if (open != vfopen_ascii) W = std::min(W, 15);
  Color box{}, ink{};
  color(-3, &ink);
  for (int i = 0; i < S->nseq; i++) {
    color(-1, &box);
    string(format_text(">%-*.*s \n", W + 2, W, S->name[i]).c_str(), &box, &ink, f);
    // Set only after the heading line, which would otherwise be open to replacement by score
    // characters in text.
    f->in_block = 1;
    for (int c = 0; c < A->len_aln; c++) {
      const char a = A->seq_al[i][c];
      const int cell = (unsigned char)S->seq_al[i][c];
      color(is_gap(a) || cell == 127 ? -2 : cell, &box);
      character((unsigned char)a, &box, &ink, f);
    }
    f->in_block = 0;
    color(-1, &box);
    character('\n', &box, &ink, f);
  }
  close(f);
  return 1;
}

// Draws an n by n grid of coloured blanks, each row headed by its index. A is used only for the
// width of that heading.
int output_hit_color_format(Alignment *A, float **hits, int n, const char *file, Color_open open,
                            Color_print_string string, Color_print_char character, Color_get color,
                            Color_close close) {
  FILE_format *f = open(file);
  const int W = std::min(longest_row_name(A), 15);
  Color box{}, ink{};
  color(-3, &ink);
  for (int i = 0; i < n; i++) {
    color(-1, &box);
    string(format_text("%*d ", W + 2, i).c_str(), &box, &ink, f);
    for (int j = 0; j < n; j++) {
      // hits stores the upper triangle, each row starting at its diagonal, so cell (4, 1) is read
      // from hits[1][3], as is (1, 4).
      const float v = j < i ? hits[j][i - j] : hits[i][j - i];
      // Percentages are spread over classes 0 to 9 and cut down: 50 gives 4, and only 100 reaches
      // 9.
      color((int)(9 * v / 100), &box);
      character(' ', &box, &ink, f);
    }
    color(-1, &box);
    character('\n', &box, &ink, f);
  }
  close(f);
  return 1;
}

// ---------------------------------------------------------------------------
// Public outputs

int output_color_ascii(Alignment *A, Alignment *S, const char *file) {
  // The five functions passed to a layout must belong to one back-end, since they share the state
  // kept in FILE_format.
  return output_color_format(A, S, file, vfopen_ascii, print_ascii_string, print_ascii_char, get_rgb_values_ascii,
                             vfclose_ascii);
}

int output_color_html(Alignment *A, Alignment *S, const char *file) {
  return output_color_format(A, S, file, vfopen_html, print_html_string, print_html_char, get_rgb_values_html,
                             vfclose_html);
}

int output_color_ps(Alignment *A, Alignment *S, const char *file) {
  return output_color_format(A, S, file, vfopen_ps, print_ps_string, print_ps_char, get_rgb_values_ps, vfclose_ps);
}

int output_color_pdf(Alignment *A, Alignment *S, const char *file) {
  return ps2pdf_layout(output_color_ps, A, S, file);
}

namespace {

// The score alignment as numbers (spare row untouched), on a copy.
int reliability(Alignment *A, Alignment *S, const char *file, Color_open open, Color_print_string string,
                Color_print_char character, Color_get color, Color_close close, bool fasta) {
  Alignment *N = copy_aln(S, nullptr);
  aln2number(N);
  const int r = fasta ? output_reliability_format_fasta(A, N, file, open, string, character, color, close)
                      : output_reliability_format(A, N, file, open, string, character, color, close);
  free_aln(N);
  return r;
}

}  // namespace

int output_reliability_ascii(Alignment *A, Alignment *S, const char *file) {
  return reliability(A, S, file, vfopen_ascii, print_ascii_string, print_ascii_char, get_rgb_values_ascii,
                     vfclose_ascii, false);
}

int output_reliability_html(Alignment *A, Alignment *S, const char *file) {
  return reliability(A, S, file, vfopen_html, print_html_string, print_html_char, get_rgb_values_html, vfclose_html,
                     false);
}

int output_reliability_ps(Alignment *A, Alignment *S, const char *file) {
  return reliability(A, S, file, vfopen_ps, print_ps_string, print_ps_char, get_rgb_values_ps, vfclose_ps, false);
}

int output_reliability_pdf(Alignment *A, Alignment *S, const char *file) {
  return ps2pdf_layout(output_reliability_ps, A, S, file);
}

int output_reliability_fasta(Alignment *A, Alignment *S, const char *file) {
  return reliability(A, S, file, vfopen_ascii, print_ascii_string, print_ascii_char, get_rgb_values_ascii,
                     vfclose_ascii, true);
}

// Needs S->score_seq. A only sets the column width, and names are aligned to the right in it.
int output_seq_reliability_ascii(Alignment *A, Alignment *S, const char *file) {
  FILE *fp = vfopen(file, "w");
  const int w = longest_row_name(A) + 2;
  fprintf(fp, "ALN_SCORE %d\n", S->score_aln);
  for (int i = 0; i < S->nseq; i++) fprintf(fp, "SEQ_SCORE %*.*s %3d\n", w, w, S->name[i], S->score_seq[i]);
  vfclose(fp);
  return 1;
}

// Writes one tagged line for the alignment, each column, each sequence and each scored residue,
// with positions counted from 1. S may be null, and all scores are then 0; without A no file is
// written and the result is 0.
int output_raw_score(Alignment *A, Alignment *S, const char *file) {
  if (!A) return 0;
  FILE *fp = vfopen(file, "w");
  fprintf(fp, "#ALN nseq: %d len: %d score: %d\n", A->nseq, A->len_aln, S ? S->score : 0);
  for (int c = 0; c < A->len_aln; c++) {
    int gaps = 0;
    for (int i = 0; i < A->nseq; i++) gaps += is_gap(A->seq_al[i][c]);
    fprintf(fp, "#COLUMN pos: %d ngap: %d score: %d\n", c + 1, gaps, S ? summary_value(S->seq_al[S->nseq][c]) : 0);
  }
  for (int i = 0; i < A->nseq; i++) {
    int n = 0;
    for (int c = 0; c < A->len_aln; c++) n += !is_gap(A->seq_al[i][c]);
    fprintf(fp, "#SEQUENCE name: %s len: %d score: %d\n", A->name[i], n, S && S->score_seq ? S->score_seq[i] : 0);
  }
  for (int i = 0; i < A->nseq; i++) {
    int pos = 0;
    for (int c = 0; c < A->len_aln; c++) {
      const char a = A->seq_al[i][c];
      if (is_gap(a)) continue;
      // Counted before the cells of 127 are skipped, so an unscored residue gets no line but the
      // positions after it stay true.
      pos++;
      const int cell = S ? (unsigned char)S->seq_al[i][c] : 0;
      if (S && cell == 127) continue;
      // A cell may hold a digit character or a plain number: both '7', code 55, and 7 give 7.
      fprintf(fp, "#RESIDUE seq: %s pos: %d res: %c score: %d\n", A->name[i], pos, a,
              S ? (cell >= 48 ? cell - 48 : cell) : 0);
    }
  }
  vfclose(fp);
  return 1;
}

int aln2compressed_ps(Alignment *A, const char *file) {
  // Draws each row as a line one unit thick, joining equal neighbours into one stroke: 0055 gives
  // 2 units of class 0 and then 2 of class 5.
  FILE_format *f = vfopen_ps(file);
  for (int i = 0; i < A->nseq; i++) {
    int run = 0, value = -2;
    Color c{};
    for (const char *p = A->seq_al[i];; p++) {
      // The terminator is treated as one more value, -3, so that the last run of digits is drawn
      // before the loop ends.
      const int v = *p ? *p - 48 : -3;
      // Skipping leaves the current run open, so 55/5 is drawn as a single stroke of 3 units.
      if (v == -1) continue;  // "/" is never drawn
      if (v != value && run > 0) {
        get_rgb_values(value, &c);
        print_ps_line(run, &c, f);
        run = 0;
      }
      if (!*p) break;
      value = v;
      run++;
    }
    print_ps_line(-1, &c, f);
  }
  vfclose_ps(f);
  return 1;
}

int aln2compressed_pdf(Alignment *A, const char *file) {
  const std::string tmp = vtmpnam(nullptr);
  aln2compressed_ps(A, tmp.c_str());
  const int ok = ps2pdf_file(tmp.c_str(), file);
  vremove(tmp.c_str());
  return ok;
}

int output_hit_color_html(Alignment *A, float **hits, int n, const char *file) {
  return output_hit_color_format(A, hits, n, file, vfopen_html, print_html_string, print_html_char,
                                 get_rgb_values_html, vfclose_html);
}

int output_hit_matrix(const char *file, float **hits, int n) {
  FILE *fp = vfopen(file, "w");
  for (int i = 0; i < n; i++) {
    // Fills the whole square from the stored upper triangle, with the same index rule as
    // output_hit_color_format.
    for (int j = 0; j < n; j++) fprintf(fp, "%6.2f ", j < i ? hits[j][i - j] : hits[i][j - i]);
    fprintf(fp, "\n");
  }
  vfclose(fp);
  return 1;
}
