// The fast aligner's shared records, edit runs, line reading and child runs.
#include "rapsel/rapsel_common.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "alnfiles/program_runs.h"
#include "alphabet/matrices.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "formats/fasta_headers.h"
#include "system/environment.h"
#include "system/file_text.h"
#include "system/output_open.h"

// Supplies what the merge engines and the run driver share. fill_parameters turns the residue type
// into letter codes and loads the matrix that rapsel_score reads, profiles are allocated and grown
// by column, and the edit-run writer packs alignment columns into counted runs. The reading
// helpers define what a line and a record start are, and the open and close pairs report failures
// through rapsel_fatal, which does not return. rapsel_run starts a program with its output
// redirected and then restores the caller's streams.
void fill_parameters(int type_is_dna, Rapsel_param *param, const char *method, const char *diag_method,
                     const char *matrix) {
  snprintf(param->method, sizeof param->method, "%s", method);
  snprintf(param->diag_method, sizeof param->diag_method, "%s", diag_method);
  fprintf(stderr, "%s\n", matrix);
  param->matrix = read_matrice(matrix);
  if (!param->matrix) rapsel_fatal("\nMatrix %s unknown\n", matrix);
  memset(param->char2index, 0, sizeof param->char2index);
  if (type_is_dna) {
    param->alphabet_size = 4;
    snprintf(param->alphabet, sizeof param->alphabet, "ACGT");
    for (int i = 0; i < 4; i++) param->char2index[(unsigned char)"ACGT"[i]] = i;
    // Pairs of a letter and the digit of its code: U3 gives U the code of T, R0 gives R that of A.
    // The loop steps by two, so the string must keep an even length.
    const char *codes = "U3B1D0H0K3M1N0R0S1W3Y1";
    for (const char *c = codes; *c; c += 2) param->char2index[(unsigned char)c[0]] = c[1] - '0';
  } else {
    param->alphabet_size = 21;
    snprintf(param->alphabet, sizeof param->alphabet, "ACDEFGHIKLMNPQRSTVWYX");
    for (int i = 0; i < 21; i++) {
      const unsigned char c = param->alphabet[i];
      param->char2index[c] = param->char2index[tolower(c)] = i;
    }
    // B and J share the position of X, the last of the 21 letters.
    for (unsigned char c : {'B', 'J', 'b', 'j'}) param->char2index[c] = 20;
  }
}

// The matrix is the only part held outside the record; the names and tables lie within it.
void free_rapsel_param(Rapsel_param *param) {
  if (!param) return;
  free_int(param->matrix, -1);
  param->matrix = nullptr;
}

// Turns positions into letters, then into matrix rows: in DNA position 1 is C, row 2. Both
// positions must be below alphabet_size.
int rapsel_score(const Rapsel_param *param, int a, int b) {
  return param->matrix[param->alphabet[a] - 'A'][param->alphabet[b] - 'A'];
}

Rapsel_profile *declare_rapsel_profile(int alphabet_size, int cols) {
  Rapsel_profile *p = (Rapsel_profile *)vcalloc(1, sizeof(Rapsel_profile));
  p->rows = alphabet_size;
  p->allocated_cols = cols;
  p->count_weight = 1;
  // At least one column is allocated even for cols of 0, while allocated_cols keeps 0, so the
  // first growth still takes place.
  p->counts = declare_int(alphabet_size, cols > 0 ? cols : 1);
  return p;
}

// The rows may move, so a pointer into counts taken before the call must not be used after it.
void grow_rapsel_profile(Rapsel_profile *p, int cols) {
  if (cols <= p->allocated_cols) return;
  p->counts = new_realloc_int(p->counts, -1, cols);
  p->allocated_cols = cols;
}

Rapsel_profile *free_rapsel_profile(Rapsel_profile *p) {
  if (!p) return nullptr;
  free_int(p->counts, -1);
  vfree(p);
  return nullptr;
}

int rapsel_column_residues(const Rapsel_profile *p, int col) {
  int n = 0;
  for (int a = 0; a < p->rows; a++) n += p->counts[a][col];
  return n;
}

namespace {
std::string profile_words(const Rapsel_profile *p) {
  // Sequences count from 0 inside and from 1 in messages: node 0 is "sequence 1".
  const std::string what = p->leaf_flag ? "sequence " + std::to_string(p->node_id + 1)
                                        : "a group of " + std::to_string(p->member_count) + " sequences";
  return what + " (" + std::to_string(p->col_count) + " columns)";
}
}  // namespace

void check_merge_memory(const Rapsel_profile *p0, const Rapsel_profile *p1, double need, double held,
                        const char *advice) {
  const Memory_bound room = memory_bound(false);
  // What the engine holds is given back before it grows, so it counts as room: with 2 GB available
  // and 1.5 GB held, a need of 3 GB passes. A sum of zero or less skips the check.
  const double there = room.bytes + held;
  if (there <= 0 || need <= there) return;
  rapsel_fatal("\nERROR: aligning %s with %s takes about %s, more than the %s %s: %s\n", profile_words(p0).c_str(),
               profile_words(p1).c_str(), memory_amount(need).c_str(), memory_amount(there).c_str(),
               room.what.c_str(), advice);
}

void start_edit_record(Rapsel_runs *runs, FILE *edit, const Rapsel_profile *p0, const Rapsel_profile *p1) {
  fprintf(edit, "%i\n%i\n%i\n%i\n", p0->node_id, p1->node_id, p0->leaf_flag, p1->leaf_flag);
  runs->edit = edit;
  runs->kind = 'M';
  runs->length = 0;
}

void add_edit_column(Rapsel_runs *runs, char kind) {
  if (kind != runs->kind) {
    flush_edit_run(runs);
    runs->kind = kind;
    runs->length = 0;
  }
  runs->length++;
}

void flush_edit_run(Rapsel_runs *runs) { fprintf(runs->edit, "%c%i\n", runs->kind, runs->length); }

long rapsel_read_line(FILE *fp, std::string *line) {
  // byte by byte, so that a NUL stays in the line and in the count
  line->clear();
  long consumed = 0;
  int c;
  while ((c = getc_unlocked(fp)) != EOF) {
    consumed++;
    if (c == '\n') break;
    if (c == '\r') {  // a lone CR ends the line as CR LF does
      // Looking one byte ahead tells CR LF from a lone CR. "AC\r\n" counts 4 bytes; in "AC\rG" the
      // G is put back uncounted for the next line, and the count is 3.
      const int next = getc_unlocked(fp);
      if (next == '\n')
        consumed++;
      else if (next != EOF)
        ungetc(next, fp);
      break;
    }
    line->push_back((char)c);
  }
  return consumed;
}

size_t rapsel_record_start(const std::string &line, size_t *residues_end) {
  // For "ACG  >s2" this gives 5 and residues_end becomes 3. Without a '>' both are the line's
  // size, and trailing blanks stay in.
  const size_t at = next_fasta_header(line, 0);
  if (residues_end) {
    size_t end = at;
    if (at < line.size())
      while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) end--;
    *residues_end = end;
  }
  return at;
}

void rapsel_fatal(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // Flushing first puts results already printed ahead of the message when both streams go to one
  // place.
  fflush(stdout);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  rapsel_exit(1);
}

void rapsel_exit(int status) {
  fflush(nullptr);
  myexit(status);
  _exit(status);  // myexit returns only while the exit handler runs
}

FILE *rapsel_open_input(const char *name) {
  FILE *fp = open_kept_text(name);
  if (fp) return fp;
  fp = fopen(name, "r");
  // Noted at opening so that check_read_stream can judge the file at closing.
  note_read_stream(fp, name);
  return fp;
}

void rapsel_close_input(FILE *fp) {
  if (!fp) return;
  // Has to come before fclose, as it needs the open stream.
  check_read_stream(fp);
  fclose(fp);
}

FILE *rapsel_open(const char *name, const char *mode) {
  // Only the exact mode "r" counts as input; the others, such as "w+", go through the output
  // opener.
  FILE *fp = !strcmp(mode, "r") ? rapsel_open_input(name) : open_output_stream(name, mode);
  if (!fp) rapsel_fatal("\nCould not open file %s\n", name);
  return fp;
}

void rapsel_close_written(FILE *fp, const char *name) {
  // Buffered data may fail only when flushed. errno is saved at once because fclose, which runs in
  // either case, can change it.
  const bool failed = fflush(fp) != 0 || ferror(fp);
  const int error = errno;
  if (fclose(fp) != 0 || failed) rapsel_fatal("\nCould not write %s: %s\n", name, strerror(failed ? error : errno));
}

int rapsel_run(const std::string &path, const std::vector<std::string> &args, const char *out_file, int quiet,
               const char *err_file) {
  if (path.empty()) return 127;
  // Text still buffered would otherwise go into the redirected file or be written by the child as
  // well.
  fflush(nullptr);
  // the outputs are opened before anything is redirected: a refused name
  // ends the run with its message on the run's own standard error
  const int out_fd = out_file ? open_output_fd(out_file, "w", 0600) : -1;
  if (out_file && out_fd < 0) rapsel_fatal("\nCould not open file %s\n", out_file);
  // err_file takes precedence over quiet.
  const int err_fd = err_file ? open_output_fd(err_file, "w", 0600) : quiet ? open("/dev/null", O_WRONLY) : -1;
  if (err_file && err_fd < 0) rapsel_fatal("\nCould not open file %s\n", err_file);
  // Copies of the run's own streams: the started program inherits descriptors 1 and 2, so they are
  // redirected just for its start and put back before the wait.
  const int saved_out = dup(1), saved_err = dup(2);
  if (out_fd >= 0) {
    dup2(out_fd, 1);
    close(out_fd);
  }
  if (err_fd >= 0) {
    dup2(err_fd, 2);
    close(err_fd);
  }
  const int pid = start_program(path, args);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  if (pid < 0) return 127;
  return wait_program(pid, err_file != nullptr);
}
