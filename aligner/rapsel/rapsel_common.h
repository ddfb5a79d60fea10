#pragma once
// The fast aligner's shared records: the run parameters (alphabet, letter
// codes, substitution matrix, gap costs, engine and finder names), the
// column-count profile, the merge-engine signature, the edit-run writer that
// every engine uses, whole-line reading of its text files and its runs of
// outside programs and of the running executable, and where a line of an
// input FASTA file opens a record.
//
// Ownership: fill_parameters loads param->matrix, which free_rapsel_param
// frees; declare_rapsel_profile returns a profile that the caller frees with
// free_rapsel_profile (null is ignored). The fast aligner prints its own
// errors and ends the process with status 1 (rapsel_fatal), without the
// aligner's error files.
#include <cstdio>
#include <string>
#include <vector>

struct Rapsel_param {
  int alphabet_size;     // 4 nucleotides, 21 amino acids
  int char2index[256];   // letter code -> alphabet position (0 when not listed)
  char alphabet[32];     // letters in position order
  double gop, gep;
  char method[20];       // merge engine
  int **matrix;          // [letter - 'A'][letter - 'A'] (read_matrice)
  char diag_method[32];  // diagonal finder of the sparse engine
};

// Copies the names, prints the matrix name (a line), loads the matrix
// and fills the alphabet of the type; an unknown matrix ends the run.
void fill_parameters(int type_is_dna, Rapsel_param *param, const char *method, const char *diag_method,
                     const char *matrix);
void free_rapsel_param(Rapsel_param *param);
// The matrix entry of two alphabet positions.
int rapsel_score(const Rapsel_param *param, int a, int b);

struct Rapsel_profile {
  int node_id;         // sequence number (leaf) or node number
  int leaf_flag;       // 1: made from one input sequence
  int col_count;
  int count_weight;    // 1
  int allocated_cols;  // columns per letter row
  int **counts;        // alphabet size rows of allocated_cols counts
  int member_count;    // sequences in the profile
  int rows;            // alphabet size
};

Rapsel_profile *declare_rapsel_profile(int alphabet_size, int cols);
// Keeps the counts; cols becomes the capacity when it is larger.
void grow_rapsel_profile(Rapsel_profile *profile, int cols);
Rapsel_profile *free_rapsel_profile(Rapsel_profile *profile);  // returns null
// Residues of one column (all letters).
int rapsel_column_residues(const Rapsel_profile *profile, int col);
// Ends the run before a merge of the two profiles whose work memory (need
// bytes, of which the engine holds held already and gives back before it
// grows) does not fit what the system has available now, saying what it
// needs, what there is and (advice) what to try.
void check_merge_memory(const Rapsel_profile *p0, const Rapsel_profile *p1, double need, double held,
                        const char *advice);

// One merge: aligns profiles[0] (first child) with profiles[1], appends the
// edit record to edit and the merged profile to profile_file; returns the
// merged length.
typedef int (*Rapsel_merge)(Rapsel_profile **profiles, Rapsel_param *param, void *work, int type_is_dna,
                            FILE *edit, FILE *profile_file, int parent);

// Edit runs of one merge: "M" (both profiles), "I" (profile 0 alone), "D"
// (profile 1 alone). The first run counts as "M" of length 0.
struct Rapsel_runs {
  FILE *edit;
  char kind;
  int length;
};
// Writes the four header lines of the record and starts the runs.
void start_edit_record(Rapsel_runs *runs, FILE *edit, const Rapsel_profile *p0, const Rapsel_profile *p1);
void add_edit_column(Rapsel_runs *runs, char kind);
// Writes the current run.
void flush_edit_run(Rapsel_runs *runs);

// Reads one whole line without its line end ("\n", "\r\n" or a lone "\r",
// as the aligner's readers), NUL bytes included; returns the bytes consumed
// (line end included), 0 at the end of the file.
long rapsel_read_line(FILE *fp, std::string *line);
// Where a line of an input FASTA file opens a record: at its first '>',
// whether it begins the line or follows blanks or residues (a header line
// runs to the line end, and a '>' inside it belongs to it); the line's size
// when it opens none. residues_end (when given) receives the end of the
// residues before that '>': blanks and tabs just before it indent the header.
size_t rapsel_record_start(const std::string &line, size_t *residues_end);
// Prints the message on standard error and ends the process with status 1.
[[noreturn]] void rapsel_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Ends the process with the status (through the aligner's exit handler).
[[noreturn]] void rapsel_exit(int status);
// Opens a file or ends the run naming it.
FILE *rapsel_open(const char *name, const char *mode);
// Closes a file the run wrote (a work file): a write that failed (a full
// disk, a file-size limit) ends the run naming it, before a result is made
// of what it lacks.
void rapsel_close_written(FILE *fp, const char *name);
// Closes an input of rapsel_open: a file that changed while it was read ends
// the run naming it.
void rapsel_close_input(FILE *fp);
// A stream reading a file: its kept text (system/file_text.h) when the run
// keeps it, else the file itself; null when it cannot be opened.
FILE *rapsel_open_input(const char *name);

// Runs path with args (never a shell); standard output goes to out_file
// when one is given (null keeps it, "/dev/null" discards it), standard error
// to /dev/null when quiet, or into err_file when one is given: then the
// caller reports a failure itself. Returns the exit status (127: could not
// start).
int rapsel_run(const std::string &path, const std::vector<std::string> &args, const char *out_file, int quiet,
               const char *err_file = nullptr);
