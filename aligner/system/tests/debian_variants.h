#pragma once
// Test support for the outside programs as Debian ships them: the variants
// that setup unpacks beside the installed packages (apt-get download and
// dpkg -x into build/variants/<package>, ZV_VARIANTS_DIR), and search paths
// on which chosen programs are missing. Used by the tests that run every
// outside program with each variant installed and with none.
#include <string>
#include <vector>

namespace zvdeb {

// The bin folder of a package that setup unpacked beside
// (<variants>/<package>/usr/bin); "" when it is not there. A folder on the
// way that another user owns or may write in fails the test and gives "".
std::string variant_bin(const std::string &package);

// A search path on which the named programs are missing and every other
// program of /usr/bin is found: a folder created under dir (which must
// exist) holding links to them. Folders given in front come first.
std::string path_without(const std::string &dir, const std::vector<std::string> &programs,
                         const std::vector<std::string> &front = {});

}  // namespace zvdeb
