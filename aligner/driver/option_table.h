// Option table of an alignment run: the fixed list of declarations with
// their type, number of values, default, value when given alone and range,
// and the values one run read from its argument list.
// A Run_options record is owned by the run (declare_run_options /
// free_run_options); its text slots are accounted blocks freed with it.
// Switches ("FL") keep their value in Option_value.set.
#pragma once

#include <cstdio>
#include <string>

struct Option_row {
  const char *name;
  const char *type;    // "S", "R_F", "W_F", "D" or "FL"
  int max_values;
  const char *def;     // "NULL": no value
  const char *alone;   // "": value required, "NULL": no value
  const char *min;     // "any": no bound
  const char *max;
  const char *usage;
};

// The declarations in order (option_table_size rows).
extern const Option_row option_table[];
extern const int option_table_size;
// The options whose value is one file name ("R_F" and "W_F", and the text
// options that may name a file), null-terminated: their value is kept whole
// when the argument list is split. List options say in their help that
// their values are split.
const char *const *whole_value_options();
// The options whose value names a file that the run writes, null-terminated:
// the "W_F" rows that name files, "-full_log", "-trimfile" and "-dump".
// Each is checked before the run's work (run_inputs, the log options while
// they are read).
const char *const *run_output_options();

// The options whose value may be a word of the program's own (a built-in
// method, a matrix, "input" of "-outorder", a mode of "-master") or a file,
// with their words:
// rows ended by a null option. What such a value names is decided once,
// where the options are read (decided_word), and handed down as a value
// that the lower layers take as it comes, looking for no file at a word.
// At a word of a file_first row the user's own file of the working folder
// is read in the word's place, and the run says so once on standard error;
// another user's file or link there ends the run before any work, naming it
// and its owner. The other rows take the word whatever stands there.
struct Word_option {
  const char *option;
  const char *tag;            // put before the word in the value ("M" in "-in Mfast_pair"), or ""
  const char *const *words;   // null-ended
  int file_first;
  int (*is_word)(const char *value);  // when the words are no fixed list: the test, words its examples
};
const Word_option *word_options();
// 1 when value is a word of a row of option (whatever stands at its name).
int is_option_word(const char *option, const char *value);
// The value as the lower layers are to take it: as given (a word, a path,
// a URL), or with "./" before the word where the user's own file stands at
// a word of a file_first row. A method word that names no built-in method
// and no file here, but a file of the user's methods folder, becomes that
// file's path.
std::string decided_word(const char *option, const char *value);

struct Option_value {
  int set;     // the word was given (for "FL": the switch itself)
  int n;       // number of values read
  int *num;    // "D": max(1, max_values) ints
  char **text; // text types: max(1, max_values) slots, null when empty
};

struct Run_options {
  int n;
  Option_value *value;  // one per row of option_table
  FILE *log;            // log stream, null until opened
};

Run_options *declare_run_options();
void free_run_options(Run_options *o);

// Index of the first (which = 0) or second (which = 1) row declaring name.
int option_index(const char *name, int which = 0);
Option_value *run_option(Run_options *o, const char *name, int which = 0);
// First text value, "" when none; first number (for "FL" the switch).
const char *option_text(Run_options *o, const char *name, int which = 0);
int option_int(Run_options *o, const char *name, int which = 0);

// Declares rows first..last (table positions from 0) on the argument list,
// applying the effects between them. Returns -1 to go on, else the run's
// status for an early return ("-check_configuration", "-version").
int declare_options(int argc, char **argv, Run_options *o, int first, int last);
