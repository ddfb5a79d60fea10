// vesk_mates: writes the mate-pair constraint file "<reads>.con" that vesk reads.
#pragma once

#include <string>
#include <vector>

namespace vesk_mates {
// The whole program; returns the exit status (fatal errors exit with 1).
int mates_main(int argc, char **argv);
// The files a run on the reads file `reads` writes.
std::vector<std::string> output_names(const char *reads);
}
