#pragma once
// Console, message and allocation routines of the fallback reader: line
// classification, in-place name cleaning, "WARNING"/"ERROR"/"FATAL ERROR"
// messages on standard error and allocation that ends the run when memory
// runs out (blocks of the accounted layer: free with ckfree or vfree).
#include <cstddef>

int linetype(const char *line, const char *code);
int blankline(const char *line);
char *rtrim(char *s);
char *blank_to_(char *s);
char *lowstr(char *s);  // lower-cases s in place; returns s
char *upstr(char *s);   // upper-cases s in place; returns s
void get_path(const char *name, char *target);  // target holds strlen(name) + 2

void warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

void *ckalloc(size_t bytes);
void *ckvrealloc(void *block, size_t bytes);
void *ckfree(void *block);
