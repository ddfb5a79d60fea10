// Main driver of one run: start-up, "-other_pg" dispatch, preparation of the
// argument list (defaults file, parameters file, named modes, extra
// parameters), the option declarations with their early exits, the cache and
// "-clean". Everything it allocates for the run is released before it
// returns; fatal conditions end the process from inside.
#pragma once
#include <string>
#include <vector>

// One run; returns its status (0 for the early exits, a sub-program's
// result after "-other_pg").
int batch_main(int argc, char **argv);

// The words that start the sub-programs after "-other_pg" ("rapsel" and
// "unpack_<script>" stand for any word that holds them); any other word
// runs an embedded script or an installed program of that name, and a word
// that names none is refused naming these.
std::vector<std::string> other_program_words();

// The list of argument words after the preparation steps (start-up words in,
// final list out; the input list is released). Exposed for the tests.
char **prepare_argument_list(char **argv, int *argc, struct Run_options *o);

// Recursive removal of one of the program's own directories for "-clean":
// refuses "/", the home folder and its parents, symbolic links, folders of
// another user and folders whose path lacks word or "zorvak". Returns 1 when
// the folder was removed.
int clean_program_dir(const char *name, const char *word);
