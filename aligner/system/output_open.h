// Opening a file by name for writing, for every writer of the program and
// its sub-programs, and the rule of what may stand at an output's name; the
// same rule of owners for a word that the run may read as a file in place
// of a word of its own (own_file_at_word).
// A name that is a symbolic link is written through only when the link, and
// every link it leads through, belongs to the user who runs the program
// (the effective uid) or to root: another user's link ends the run (status
// 1) before anything is written, naming the link and its owner (the user
// name, else the uid). What the name reaches (the name itself, or the end
// of its links) must be the user's own too, whatever its kind (plain file,
// FIFO, socket, device): another user's ends the run the same way; only a
// character device of root (/dev/null, a terminal) is written as well. The
// process's own descriptors (reached through /proc, as /dev/stdout is) are
// written as they are. A folder or a socket at the name ends the run: no
// file can be written there. The check and the open see the same file: the
// name is opened without truncating (a missing name with O_CREAT|O_EXCL,
// checked again when it appears meanwhile), then compared with what was
// checked, and only then truncated; a mismatch ends the run as above. A
// FIFO is opened without blocking: the run waits a few seconds for a
// reader, then ends naming it. Files of the run's private temporary folder
// are opened directly.
// Descriptors and streams returned here are the caller's (close, fclose).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

// How messages name the owner of a file: the user name, else the uid.
std::string user_label(uid_t uid);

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

// Where the content written to a name goes, once the rule above holds
// (check_output_place).
struct Output_place {
  int error = 0;          // the system's reason when the name cannot be reached (ELOOP, EACCES ...)
  int in_place = 0;       // a FIFO, a device or a descriptor of the process: written where it is
  int exists = 0;         // file names an existing plain file of the user
  std::string file;       // the name, or the end of the user's own links to it
  mode_t mode = 0;        // the permissions of the existing file
};
// Checks what stands at name and ends the run (status 1) for another user's
// link or file of any kind, a folder or a socket, naming it (and its
// owner). The content of a plain file (or of a missing one) replaces file
// as a whole, where the user's own links lead.
Output_place check_output_place(const char *name);
// A word that the run may take as a file of the working folder instead of
// a word of its own (instead: what the word names then, "the built-in
// method proba_pair"): 1 when name reaches a file of the user (or of root)
// through links of the user (or of root), 0 when nothing stands there (or
// no file: a folder). Another user's file or link there ends the run
// (status 1), naming it and its owner as the output rule does: another
// user's file is never read in place of the word.
int own_file_at_word(const char *name, const char *instead);
// 1 when the file at path (not followed when it is a link) may be replaced
// by a file of this user: nothing there, or a plain file of the user.
int replaceable_by_user(const char *path);

// 1 when name lies in the run's temporary folder and that folder is
// private (a folder of this user that nobody else may write in).
int in_private_run_folder(const char *name);

// For tests: called with the name between the check and the open (null:
// nothing).
void set_output_open_pause(void (*pause)(const char *name));
