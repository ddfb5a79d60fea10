// The contig listing on standard output and the contig links file
// (PresentLayout, which also counts a.results.contigs_num and reads_num for
// the ACE file), and the names of a run's result files.
#pragma once

#include <string>
#include <vector>

#include "assembly.h"

namespace vesk {

// The result files of a run on reads file R (what a previous run may have left).
std::vector<std::string> result_names(const Assembly &a, const char *R);
// The information file of a run on reads file R.
std::string info_name(const Assembly &a, const char *R);
void PresentLayout(Assembly &a, const char *fname);

}  // namespace vesk
