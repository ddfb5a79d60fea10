// File and line utilities: closing streams that must stay open, reading whole
// lines of any length, moving a stream to a marker or an identifier, debug
// traces and small file predicates.
// Ownership: vfgets returns the (possibly moved) accounted buffer, which the
// caller frees with vfree; filename2path and input_name return new accounted
// strings (vfree). Streams passed in stay the caller's unless a routine says
// it closes them.
#pragma once

#include <cstdio>
#include <string>

// Closes the stream (not the standard streams nor the shared null stream);
// a stream that could not be written ends the run (close_output_stream).
FILE *vfclose(FILE *fp);
// One whole line, newline kept; null at the end of the file.
char *vfgets(char *buffer, FILE *fp);

// Debug traces: one formatted line after "HERE: ", HERE on standard error,
// HERE2 on standard output (after a blank line).
void HERE(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void HERE2(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

FILE *fopenN(const char *name, const char *mode, int tries, int seconds);
FILE *skip_commentary_line_in_file(char c, FILE *fp);
// Both close the stream and return null when the marker is not found.
FILE *set_fp_after_char(FILE *fp, char c);
FILE *set_fp_id(FILE *fp, const char *id);
// list is an accounted int block (may be null); returns it, possibly moved.
int *get_number_list_in_file(FILE *fp, int *list, int *count, int *capacity);

int isdir(const char *path);
int isdir4path(const char *path);
int file_is_empty(const char *path);
int create_file(const char *path);
char *filename2path(const char *path);
char *input_name();

// Why an input that no reader took cannot be read as one, as the refusal
// says it after the name: "cannot be read: <the system's reason>" (no such
// file, permission denied), "is empty" for an empty file; "" when it can be
// read and holds something.
std::string unreadable_input_reason(const char *name);
