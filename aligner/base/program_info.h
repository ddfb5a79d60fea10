#pragma once
// Program identity texts, the stored command line of the run (in_cl), the
// warning mode and the program information lines printed in reports.
#include <cstdio>

#define PROGRAM "ZORVAK"
#define VERSION "Version_7.31.a2f40d9"
#define BUILD_INFO "2019-03-07 10:41:52 - Revision a2f40d9 - Build 213"

// Addresses printed in reports and banners (settings of this build).
#define ZV_WEB_ADDRESS "https://zorvak.invalid/"
#define ZV_DISCUSSION_GROUP "https://zorvak.invalid/discussion"
#define ZV_DOC_ADDRESS "https://zorvak.invalid/doc"
#define ZV_CONTACT_ADDRESS "maintainers@zorvak.invalid"
#define ZV_WS_DOC_ADDRESS "https://zorvak.invalid/doc/webservices"
#define ZV_PROXY_EXAMPLE "http://proxy.example.invalid:8080"

// The command line of the run: every word followed by one blank. Owned by
// this module; empty text until set_command_line is called.
extern char *in_cl;

FILE *print_program_information(FILE *stream, const char *text);
FILE *print_command_line(FILE *stream);
void set_command_line(const char *text);
int set_warning_mode(int mode);
int get_warning_mode(void);
int print_param(const char *text, FILE *stream);
