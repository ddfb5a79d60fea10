// quorix and what stands at the name of its details file. The name is
// looked at before any work: the user's own symbolic links (and root's) are
// followed to where they lead; a new or earlier file of the user's there is
// replaced by a rename when the run ends well (the links stay); a character
// device of root's or the user's, or the user's own FIFO or block device, is
// written in place; anything of another user's (a link on the way, a file,
// FIFO, socket or device), a folder or a socket is refused. Nothing here
// hands out memory the caller must free.
#pragma once

#include <sys/types.h>

#include <string>

namespace quorix {

struct OutputName {
  enum Kind {
    kNew,      // nothing at `file`: made there
    kOwnFile,  // the user's plain file at `file`: replaced
    kInPlace,  // a device or FIFO: written in place through the name
    kRefused,  // `why`
  };
  Kind kind = kNew;
  std::string file;  // the name itself, or where the user's own links lead
  std::string why;   // "is a folder", "is a file of another user (4242)", ...
  mode_t mode = 0;   // kOwnFile: its permission bits
  dev_t dev = 0;     // kOwnFile and kInPlace: the object found
  ino_t ino = 0;
};

// What stands at `path` as an output name.
OutputName examine_output(const std::string &path);

// The name of a user, or its number when the system knows none.
std::string user_name(uid_t uid);

}  // namespace quorix
