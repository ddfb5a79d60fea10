// What a piece of code writes to a stream, for the runtime tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs fn on a memory stream and returns everything written to it.
template <class Fn>
std::string stream_text(Fn fn)
{
  char *data = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&data, &size);
  fn(f);
  fclose(f);
  std::string text(data, size);
  free(data);
  return text;
}
