// Files written by name (the information file in place; the result files
// under temporary names, renamed onto their names). A name that is a
// symbolic link is written through only when the link, and every link it
// leads through, belongs to the user who runs the program (the effective
// uid) or to root; another user's link is refused before anything is
// written. Devices and pipes are written in place.
// Callers report the outcome with their own fatal routines.
#pragma once

#include <sys/types.h>

#include <cstdio>

namespace vesk {

enum class OutputOpen { kOpened, kForeignLink, kReplaced, kFailed };

// kForeignLink, with the link's owner in *owner, when `name` is or leads
// through a symbolic link of a user other than the running one and root;
// kOpened otherwise (a
// name that cannot be looked at is left to the open that follows).
OutputOpen output_name_status(const char *name, uid_t *owner);

// Opens `name` for writing in place. The name is looked at, opened without
// truncation (created with O_EXCL when it was missing) and looked at again:
// only when the name is still the same plain file, or the same allowed link
// whose target is the opened file, is a regular file emptied. nullptr unless
// *how is kOpened (kForeignLink: *owner holds the link's owner; kReplaced:
// the name changed while it was opened; kFailed: errno tells why).
FILE *open_output_file(const char *name, OutputOpen *how, uid_t *owner);

}  // namespace vesk
