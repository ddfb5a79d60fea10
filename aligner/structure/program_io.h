#pragma once
// Outside programs and embedded scripts run by the analyses with their
// standard streams redirected: the program word is resolved as the
// file-bound utilities resolve it (an embedded script written out, a name
// with '/' as it is, any other name on the PATH), the arguments are passed
// as an argument vector (no shell), and the child is a registered process
// of the run. Nothing here allocates memory for the caller.
#include <string>
#include <vector>

#include "alnfiles/program_runs.h"  // run_program_io

// The program word and its arguments joined by blanks (debug lines).
std::string program_line(const char *program, const std::vector<std::string> &args);
