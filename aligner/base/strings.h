#pragma once
// Strings and string lists. Strings are NUL-terminated bytes; every function
// that returns a new string or list returns an accounted block owned by the
// caller (vfree for a string, free_char for a list made with declare_char,
// vfree for a plain pointer array). In-place functions return their argument.
// Growable targets (substituteN, substitute, update_string) must be accounted
// blocks: they may move, keep the returned address.
// A counted list (string2list2): row 0 holds the number of used rows, row 0
// included, as decimal text; rows 1..n the tokens; then one empty row.
#include <cstdarg>
#include <cstdio>
#include <string>

// printf-style formatting into a std::string (null format: empty text).
std::string format_text(const char *fmt, va_list ap);

int vstrcmp(const char *a, const char *b);
int vstrncmp(const char *a, const char *b, int n);
int pstrcmp(const void *pa, const void *pb);  // for qsort over char*
char *vstrstr(const char *s, const char *p);
char *lstrstr(const char *s, const char *p);
char *after_strstr(const char *s, const char *p);
char *estrstr(const char *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int name_is_in_list(const char *name, char **list, int n, int len);
int *name_array2index_array(char **names, int n, char **list, int m);  // caller vfrees
char *check_list_for_dup(char **list, int n);

char *substituteN(char *s, const char *pattern, const char *replacement, int n);
char *substitute(char *s, const char *pattern, const char *replacement);
char *substitute_old(char *s, const char *pattern, const char *replacement);
char *tild_substitute(char *s, const char *pattern, const char *replacement);
char *substitute_char(char *s, int c, int r);
char *substitute_char_set(char *s, const char *set, int r);
char *splice_out(char *s, int c);  // removes every c from s, in place
char *chomp(char *s);  // cuts s at its first newline, in place
char **clean_string(int n, char **list);
char **string_array_upper(char **list, int n);
char **string_array_lower(char **list, int n);
char *invert_string(const char *s);   // new
char *invert_string2(char *s);        // in place
char *string2inverted_string(const char *s);
char *generate_string(int n, char c);
char *generate_null(int n);  // a new string of n dashes
char *generate_void(int n);  // a new string of n spaces
char *extract_char(const char *s, int start, int n);
char *duplicate_string(const char *s);  // null for null or empty
char *new_string(const std::string &s);  // a new accounted copy of s (vfree)
char *vcat(const char *a, const char *b);  // a new string a + b (null when both are null)
char *strcatf(const char *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
char *update_string(char *target, const char *s);
char *extract_suffixe(const char *path);
int intlen(int i);  // the number of characters of i printed in decimal
FILE *output_string_wrap(int n, const char *s, FILE *stream);
int get_string_line(int offset, int n, const char *text, char *buffer);
char **pad_string_array(char **list, int n, int width, char c);
char **right_pad_string_array(char **list, int n, int width, char c);
char **left_pad_string_array(char **list, int n, int width, char c);
int return_maxlen(char **list, int n);
int return_minlen(char **list, int n);
char *strnrchr(const char *text, int c, int n);
int get_shortest_string(char **list, int n, int *length, int *count);
int haslower(const char *s);
int hasupper(const char *s);
int is_alpha_line(const char *s);
int is_alnum_line(const char *s);
int isblanc(const char *s);  // 1 when s holds no letter or digit
int is_number(const char *s);
int match_motif(const char *s, char **motif);
int satoi(const char *s);  // atoi that reads null as 0

char **get_list_of_tokens(const char *text, const char *separators, int *count);  // free_char
char **string2list2(const char *text, const char *separators);                    // free_char
char **string2list(const char *text);
char *list2string(char **list, int n);
char *list2string2(char **list, int n, const char *separator);
char **push_string(char *s, char **list, int *count, int position);  // plain pointer array
char **recycle(char **array, int n, int k);
char **merge_list(char **words, int *count);  // input released; result free_char
