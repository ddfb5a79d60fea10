// quorix and symbolic links at the name of its details file. The file is
// written under a temporary name and renamed into place; a link at the final
// name is replaced only when it is the user's own (the effective uid's) or
// root's. Another user's link is refused before the temporary file is made,
// and again just before the rename.
#pragma once

#include <string>

namespace quorix {

// Why `path` may not be replaced: "a symbolic link of another user (<owner>)",
// the owner by name, or by uid when it has none; empty when `path` is no
// link, or an allowed one.
std::string foreign_link(const std::string &path);

}  // namespace quorix
