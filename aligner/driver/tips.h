// End-of-run tips: short usage hints printed after the list of output files.
// The tip table is filled on the first call and kept for the process.
#pragma once

#include <cstdio>

// mode "none" writes nothing, "all" every tip, "one" the first tip and one
// drawn at random; any other word only the header. Returns stream.
FILE *zorvak_tip(FILE *stream, const char *mode);
