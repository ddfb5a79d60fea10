#pragma once
#include <string>

// Path of a fixture under tests/data.
std::string fixture(const std::string &name);
// Writes text to a file of the private working folder; returns its path.
std::string work_file(const std::string &name, const std::string &text);
std::string read_text(const std::string &path);
