// What stands at the name of a file a run writes, looked at before the run
// writes anything: where a new file goes (beside the file it replaces, at
// the end of the user's own links), what is written in place (a character
// device of root, the user's own pipe or device, a file the process holds
// open reached through /proc) and what is refused (another user's file or
// link of any kind, a folder, a socket). Links of the user who runs the
// program (the effective uid) and of root are followed; every link on the
// way is looked at. Callers report the outcome with their own fatal routines.
#pragma once

#include <sys/types.h>

#include <string>

namespace vesk {

enum class OutputKind {
  kReplace,      // nothing there, or the user's own plain file: a new file takes `target`
  kInPlace,      // a device or pipe (or a file held open, through /proc): written in place
  kForeignLink,  // `culprit`, the name or a link on the way, is another user's link
  kForeign,      // `culprit`, what the name leads to, is another user's
  kFolder,       // `culprit` is a folder
  kSocket,       // `culprit` is the user's own socket
  kFailed,       // the name cannot be looked at (`error`)
};

struct OutputPlace {
  OutputKind kind = OutputKind::kFailed;
  std::string target;   // kReplace: the name the new file takes (the end of the links)
  std::string culprit;  // the link or file a refusal names
  uid_t owner = 0;      // the culprit's owner
  mode_t type = 0;      // the file type there (S_IFREG, ...; 0 for nothing)
  mode_t mode = 0;      // the permission bits of the file there
  gid_t group = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  bool via_proc = false;  // the name leads through a link of /proc (a file the process holds)
  int error = 0;
};

OutputPlace look_at_output(const std::string &name);

// Opens an in-place output for writing, without blocking: a pipe with no
// reader is waited for up to `wait_ms` milliseconds (then -1 with errno
// ENXIO). The opened file must be the one looked at (else -1, errno EAGAIN).
int open_in_place(const std::string &name, const OutputPlace &place, int wait_ms);

// "a file", "a pipe", "a socket", "a device", "a folder", "a symbolic link"
// for a file type.
const char *file_kind(mode_t type);

}  // namespace vesk
