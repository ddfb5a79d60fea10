#pragma once
// Process CPU clock (user + system time from times(2), in milliseconds) and
// the progress line of long loops, rewritten in place on the log stream: its
// elapsed and remaining times are wall-clock seconds since the loop's first
// step (the loop may run on many cores).
// num2plot returns a process-wide buffer (not to be freed).
#include <cstdio>

int get_time(void);
int reset_time(void);
int increase_ref_time(int ms);
FILE *print_cpu_usage(FILE *stream, const char *label);
int get_ctime(void);
int output_completion(FILE *stream, int current, int total, int ignored, const char *label);
int output_completion4halfmat(FILE *stream, int row, int n, int ignored, const char *label);
char *num2plot(int value, int maximum, int width);
