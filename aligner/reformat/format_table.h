#pragma once
// The format table: one row per format with its name, aliases, kind, content
// probe, reader and writer. The output dispatcher (main_output) and the
// reformatting tool's input (read_data_structure) take their formats from
// it, the name checks (is_out_format_list, is_in_format_list ...) their
// names. Rows are static; nothing here is allocated or freed.
// The output rows are tried in table order and the first whose name test
// matches writes: "=" a name or alias equal to the format name, "prefix"
// the name begins with it, "contains" the name holds it.
#include <cstdio>
#include <string>
#include <vector>

#include "formats/aln_writers.h"

struct Alignment;
struct Sequence_data_struc;

enum Format_kind {
  FORMAT_IN = 1,     // read by read_data_structure (reader)
  FORMAT_OUT = 2,    // written by main_output (writer)
  FORMAT_PROBE = 4,  // recognised from the file's content (probe)
  FORMAT_STRUC = 8,  // a structure input name (is_struc_in_format_list)
  FORMAT_LIST = 16,  // an input name of is_in_format_list
  FORMAT_OWN_SEARCH = 32,  // the reader finds its file itself (built-in matrices, structures, trees)
};

enum Format_test { NAME_IS, NAME_PREFIX, NAME_CONTAINS };

// What the dispatcher hands a writer.
enum Output_need {
  OUT_ALIGNMENT = 1,   // the first data set's alignment (else the run ends)
  OUT_READS_ONLY = 2,  // the writer leaves the alignment as it is: no copy
  OUT_STREAM = 4,      // the dispatcher opens the file ("w"), the writer gets the stream
  OUT_SCORE = 16,      // the score data set with an alignment, else the evaluation-file message
  OUT_SCORE_PLUS = 32, // the same, the message naming +evaluate
  OUT_MATRIX = 64,     // the first data set's matrix (else the run ends)
  OUT_PREFIX = 128,    // the file name is the prefix of several files (none for the standard output)
  OUT_COLUMNS = 256,   // rows laid out in columns: rows without a residue are nothing to write
  OUT_ROW_FILES = 512, // one file per row or pair of rows, named after the rows (none for a name meaning no file)
};

struct Output_call {
  Sequence_data_struc *first, *second, *score;
  Alignment *A;          // the dispatcher's alignment (a copy unless OUT_READS_ONLY)
  const char *name;      // the format name, "expanded_" taken off
  const char *file;      // the output file name ("" standard output)
  FILE *fp;              // open on file for OUT_STREAM rows, else null
  Output_options options;
  std::vector<std::string> *files;  // the names of the files written, when the caller asks
};

typedef int (*Format_probe)(const char *file);
// Fills the data set D (format and file set) from file; 0 when nothing was
// read, 2 when D is complete as it is, else 1.
typedef int (*Format_reader)(Sequence_data_struc *D, const char *file, int plain);
// Writes; the return value is main_output's.
typedef int (*Format_writer)(Output_call *call);

struct Format_row {
  const char *name;
  const char *aliases[12];  // null-terminated
  Format_test test;        // how the output dispatcher matches the name
  int kind;                // Format_kind bits
  Format_probe probe;
  Format_reader reader;
  Format_writer writer;
  int needs;               // Output_need bits of the writer
};

// The table and its size.
const Format_row *format_rows(int *n);
// The row a name or alias equals; null when none.
const Format_row *find_format(const char *name);
// The first output row whose name test matches; null when none.
const Format_row *match_output_format(const char *name);
// 1 when the row's name or one of its aliases is name.
int format_row_has_name(const Format_row *row, const char *name);

// 1 for an accepted input name of the format-name list (FORMAT_LIST rows).
int is_in_format_list(const char *name);
// 1 for a structure input name (FORMAT_STRUC rows).
int is_struc_in_format_list(const char *name);
