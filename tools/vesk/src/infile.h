// Input files of vesk and vesk_mates. Each input is read more than once
// (counted, then read), so only a regular file will do: a folder, a device or
// a pipe is refused before a byte of it is read. Callers report the outcome
// with their own fatal routines; the stream returned is theirs to fclose.
#pragma once

#include <cstdio>

namespace vesk {

enum class InputOpen { kOpened, kMissing, kNotRegular, kFailed };

// Opens `name` for reading in binary mode. nullptr unless *how is kOpened
// (kMissing: no such file; kFailed: it exists but cannot be opened).
FILE *open_input(const char *name, InputOpen *how);

}  // namespace vesk
