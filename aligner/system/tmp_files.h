// Temporary files: unique names in the run temporary directory and the
// per-process removal list that the exit handler works off.
// The list owns the names it holds: the name returned by vtmpnam and by
// add2file2remove_list is never freed by the caller. A forked child calls
// initiate_vtmpnam first: it gets a fresh list and a prefix of its own.
#pragma once

#include <cstdio>

char *vtmpnam(char *buffer);  // buffer, when given, holds at least 10000 chars
char *tmpnam_2(char *buffer);
char *initiate_vtmpnam(const char *name);
int vtmpnam_size();
int get_vtmpnam2_root();
char *short_tmpnam_2(char *buffer);

char *add2file2remove_list(const char *name);
char *set_file2remove_extension(const char *extension, int mode);
int flag_file2remove_is_on();
void set_file2remove_on();
void set_file2remove_off();

FILE *vtmpfile();
int safe_remove(const char *name);
int rrmdir(const char *path);

// Exit steps: removes every listed name (with ".dnd" and ".html" siblings),
// or reports them under DEBUG_TMP_FILE; then, in the root process, the run
// temporary directory. The exit handler calls it (connected by the start-up).
void clean_exit_tmp_files(int root);
