// File scanning and token search: looking for words and texts in files and
// in texts held in memory,
// counting lines and characters, parameter files, file lists named inside
// argument lists, the int-matrix and word-count files, and regular
// expression matches.
// A token whose first character is a newline is anchored: it must stand at
// the start of a line.
// Ownership: lists and matrices returned here are new accounted blocks
// (free_char / free_int; count_strings: vfree each entry, then the list).
// Names of new temporary files belong to the removal list (never freed).
// Streams returned by the find_token routines belong to the caller (vfclose);
// find_token_in_file_nlines leaves its stream just after the word found in
// the first n lines of the file.
#pragma once

#include <cstdio>
#include <string_view>

FILE *find_token_in_file(const char *name, FILE *fp, const char *token);
FILE *find_token_in_file_nlines(const char *name, FILE *fp, const char *token, int n);
char **get_parameter(const char *token, int *n, const char *name);

// Offset just after the first word of text, within its first nlines lines
// (all when 0), that begins with token under the find_token_in_file rules
// (blank-separated words, the rest of a line skipped after a word that
// begins with '*', an anchored token tried on the first word of each line);
// npos when there is none.
size_t find_word_in_text(std::string_view text, const char *token, int nlines);

// The file whose content a probe of name reads: the copy of the standard
// input for "stdin", else the name as check_file_exists finds it; null when
// it cannot be read (can_read_file). The text is overwritten by the next call.
const char *content_path(const char *name);

// Content probes of the format tests: a file that cannot be read
// (can_read_file) holds nothing, and none of them ends the run. They read
// the file's text (a kept text: no new read).
// 1 when a word of the file begins with token (the find_token_in_file rules).
int file_has_word(const char *name, const char *token);
// The same within the first n lines.
int file_has_word_in_lines(const char *name, const char *token, int n);
// One pass over the file: found[i] is 1 when a line holds tokens[i] (at the
// start of a line for an anchored token), else 0. No token may hold a line
// break past its first character.
void scan_file_tokens(const char *name, const char *const *tokens, int n, int *found);
// The same over a file's text.
void scan_text_tokens(std::string_view text, const char *const *tokens, int n, int *found);

int token_is_in_file_n(const char *name, const char *token, int n);
int token_is_in_file(const char *name, const char *token);
int check_file_for_token(const char *name, const char *text);
const char *festrstr(const char *name, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

char **count_strings(char **words, int n);
char *count_strings_in_file(const char *in, const char *out);

char **list2expanded_flist(char **list, int *n, const char *tag);
char **expand_flist(const char *file, char **list, int index, int *n, const char *tag);

int measure_longest_line_in_file(const char *name);
int count_n_line_in_file(const char *name);
long count_n_char_in_file(const char *name);
long file2size(const char *name);
int count_n_char_x_in_file(const char *name, char c);
int get_first_non_white_char(const char *name);

char *remove_charset_from_file(const char *name, const char *set);
char *strip_file_from_comments(const char *comment_characters, const char *name);

int perl_strstr(const char *text, const char *regular_expression);

int **get_file_block_pattern(const char *name, int *nblocks, int max_lines);
int output_array_int(const char *name, int **rows);
int **input_array_int(const char *name);
