// Option table of an alignment run: the fixed list of declarations with
// their type, number of values, default, value when given alone and range,
// and the values one run read from its argument list.
// A Run_options record is owned by the run (declare_run_options /
// free_run_options); its text slots are accounted blocks freed with it.
// Switches ("FL") keep their value in Option_value.set.
#pragma once

#include <cstdio>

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
