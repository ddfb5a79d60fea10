// Formatted scanning and parameter strings. my_vsscanf is a forgiving scanf:
// numeric conversions skip whatever precedes their number, the literal text
// of the format is ignored, "%f" stores a double ("%hf" a float). Parameter
// strings hold keys followed by their values ("_MODE_predict__NPOS_2"); a
// double underscore ends a word. Nothing returned here needs freeing.
//
// "%s" destinations: with a width ("%99s") at most that many characters are
// stored; without one at most ZV_SCAN_WORD_MAX, so such a destination must
// hold ZV_SCAN_WORD_MAX + 1 bytes. Longer words are cut (and passed over).
#ifndef ZV_RUNTIME_PARAM_STRINGS_H
#define ZV_RUNTIME_PARAM_STRINGS_H

#include <cstdarg>

#define ZV_SCAN_WORD_MAX 255

int my_vsscanf(const char *input, const char *format, va_list ap);
// Scans the text right after the first occurrence of marker; 0 when absent.
int strscanf(const char *input, const char *marker, const char *format, ...);
// Scans the value after key in parameters, or the default text when the key
// is null or absent; 0 for null parameters.
int strget_param(const char *parameters, const char *key, const char *def, const char *format, ...);

unsigned long long strtou(const char *text, int base, char **end);  // digits in base at text; *end after them
long long strtoi(const char *text, int base, char **end);  // as strtou, with an optional sign
int my_isnumber(char c, int base);
int tonumber(char c);
// First position of text holding a character of set, or null.
char *strscn(const char *text, const char *set);

#endif
