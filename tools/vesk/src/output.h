// The contig listing on standard output and the contig links file
// (PresentLayout, which also counts a.results.contigs_num and reads_num for
// the ACE file), and the names of a run's files.
#pragma once

#include <string>
#include <vector>

#include "assembly.h"

namespace vesk {

// The names of the files a run on reads file R writes: R, the infix, the
// prefix (-x) and the suffix, one row per OutputFile.
struct OutputNaming {
  OutputFile file;
  const char *infix, *suffix;
};
extern const OutputNaming kOutputNaming[kOutputFiles];
std::string output_file_name(const Assembly &a, const char *R, OutputFile file);
// Every name of the table, in its order.
std::vector<std::string> output_names(const Assembly &a, const char *R);
void PresentLayout(Assembly &a, const char *fname);

}  // namespace vesk
