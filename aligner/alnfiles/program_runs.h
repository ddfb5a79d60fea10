#pragma once
// Outside programs and embedded scripts run from an argument vector, never
// through a shell: the program word is resolved (an embedded script written
// out as a temporary file of the run, a name with '/' taken as it is, any
// other name looked up on the PATH), and the child is a registered process
// of the run. Errors a child leaves become warnings of the parent.
#include <string>
#include <vector>

#include "system/processes.h"  // running_executable

// The path to run for a program word, "" when there is none.
std::string resolve_program(const std::string &word);
// The words of a command text split at blanks (no other meaning).
std::vector<std::string> command_words_of(const std::string &text);
// Starts path with args; returns the child's pid, or -1.
int start_program(const std::string &path, const std::vector<std::string> &args);
// Waits for a child of start_program: its exit status (128 + the signal
// when it was killed, -1 when it cannot be waited for). A failure is kept
// as a warning of the run unless the caller reports it itself.
int wait_program(int pid, bool caller_reports = false);
int run_program(const std::string &path, const std::vector<std::string> &args);
// The same with the child's standard output and error sent to /dev/null.
int run_program_quietly(const std::string &path, const std::vector<std::string> &args);
// Standard input from in_file and standard output into out_file (each
// inherited when null), standard error to /dev/null when quiet, working
// folder dir (null: the current one). Returns the exit status, or -1 when
// the program cannot be found.
int run_program_io(const char *program, const std::vector<std::string> &args, const char *in_file,
                   const char *out_file, bool quiet, const char *dir);
