// Embedded scripts: the table of Perl scripts and method files compiled into
// the program (PerlScriptName/PerlScriptFile, ending at "EndList"), writing
// them out, and the decision how a program word of my_system is run.
// Written copies are temporary files of the run (removed at exit) or, for
// unpack_all_perl_script, files in the current directory left to the user.
#pragma once

#include <string>
#include <vector>

extern const char *PerlScriptName[];
extern const char *PerlScriptFile[];

// One program word of my_system: the word, what replaces it, and its kind
// ("unpack", "shell" or "local").
struct Program_word {
  std::string word, path, kind;
};

// Decides how the word is run and appends its entry; returns the new count.
// A null name unpacks every script into the current directory and ends.
int unpack_perl_script(const char *name, std::vector<Program_word> *table);
// Writes all scripts (null, "all", "perl_script") or the named one into the
// current directory, then ends the process with status 0.
void unpack_all_perl_script(const char *name);
// Index of an embedded script, -1 when there is none of that name.
int perl_script_index(const char *name);
