#pragma once
// Case conversion in place, case-blind comparisons and address texts.
// lower_string / upper_string change the text in place and return it.
#include <cstddef>

char *lower_string(char *text);
char *upper_string(char *text);
int strim(const char *a, const char *b);                    // 1: same text ignoring case
int case_insensitive_strcmp(const char *a, const char *b);  // 1: b begins with a, ignoring case
void *atop(const char *text);                               // decimal text -> address
