// A library that is no plug-in, for the runner tests: loading it creates the
// file that ZQ_STRANGER_MARK names.
#include <cstdio>
#include <cstdlib>

namespace {

struct Mark {
    Mark() {
        if (const char *path = std::getenv("ZQ_STRANGER_MARK")) {
            if (std::FILE *f = std::fopen(path, "w")) {
                std::fclose(f);
            }
        }
    }
} mark;

}  // namespace
