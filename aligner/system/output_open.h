// Opening a file by name for writing, for every writer of the program and
// its sub-programs. A name that is a symbolic link is written through only
// when the link, and every link it leads through, belongs to the user who
// runs the program (the effective uid) or to root: another user's link ends
// the run (status 1) before anything is written, naming the link and its
// owner (the user name, else the uid). The check and the open see the same
// file: the name is opened without truncating (a missing name with
// O_CREAT|O_EXCL, checked again when it appears meanwhile), then compared
// with what was checked (the same plain file, or the same allowed link
// whose target is the opened file), and only then truncated; a mismatch
// ends the run as above. Devices and pipes are opened in place. Files of
// the run's private temporary folder are opened directly.
// Descriptors and streams returned here are the caller's (close, fclose).
#pragma once

#include <sys/types.h>

#include <cstdio>

// Opens name with mode "w" (truncated once checked) or "a" (appended);
// a "+" adds reading, a "b" is ignored. A new file gets perms less the
// umask. Returns the descriptor, or -1 with errno set when the system
// refuses (also when the run ends on a refusal while the exit handler runs).
int open_output_fd(const char *name, const char *mode, mode_t perms = 0666);
// The same as a stream (fdopen), or null with errno set.
FILE *open_output_stream(const char *name, const char *mode);
// Ends the run, as above, when name is or leads through another user's
// symbolic link: for files written under another name and renamed to
// name, and for the checks of a run's outputs before anything is written.
void refuse_foreign_link(const char *name);
// 1 when name lies in the run's temporary folder and that folder is
// private (a folder of this user that nobody else may write in).
int in_private_run_folder(const char *name);

// For tests: called with the name between the check and the open (null:
// nothing).
void set_output_open_pause(void (*pause)(const char *name));
