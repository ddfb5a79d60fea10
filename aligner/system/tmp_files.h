// Temporary files: unique names in the run temporary directory and the
// per-process removal list that the exit handler works off.
// The list owns the names it holds: the name returned by vtmpnam and by
// add2file2remove_list is never freed by the caller. A forked child calls
// initiate_vtmpnam first: it gets a fresh list and a prefix of its own.
#pragma once

#include <cstdio>

// A new temporary file name in the run temporary directory, put on the
// removal list; buffer, when given, holds at least 10000 chars.
char *vtmpnam(char *buffer);
// The same name without the removal list (null buffer: new prefix only).
char *tmpnam_2(char *buffer);
char *initiate_vtmpnam(const char *name);
// A buffer size large enough for any name vtmpnam gives.
int vtmpnam_size();
// The random number that opens every temporary name of the run.
int get_vtmpnam2_root();
// A name without the directory, not put on the removal list.
char *short_tmpnam_2(char *buffer);

char *add2file2remove_list(const char *name);
char *set_file2remove_extension(const char *extension, int mode);
int flag_file2remove_is_on();
void set_file2remove_on();
void set_file2remove_off();

FILE *vtmpfile();
int safe_remove(const char *name);
// Removes a folder and all it holds (0 on success).
int rrmdir(const char *path);

// Exit steps: removes every listed name (with ".dnd" and ".html" siblings),
// or reports them under DEBUG_TMP_FILE; then, in the root process, the run
// temporary directory. The exit handler calls it (connected by the start-up).
void clean_exit_tmp_files(int root);
