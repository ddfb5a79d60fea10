/*
 * Joins program and arguments with blanks, unquoted, a null program as empty.
 */
#include "structure/program_io.h"

std::string program_line(const char *program, const std::vector<std::string> &args)
{
  std::string line = program ? program : "";
  for (const std::string &a : args) line += " " + a;
  return line;
}
