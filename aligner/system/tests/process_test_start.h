// Start-up for the process-tree tests: per-user tree and run base inside a
// test folder, working folder dir/work. Call it in the child process that a
// scenario runs in (it installs handlers and records the root).
#pragma once

#include <string>

void start_in(const std::string &dir);
