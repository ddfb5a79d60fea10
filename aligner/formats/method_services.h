#pragma once
// Placeholder for the one service of the method table that identification
// needs; the method table replaces this module when it exists.

// 1 when name (a buffer of at least 200 characters) is a built-in method,
// after writing its method file and putting the file's path in the buffer.
// Until the method table exists no name is built in: always 0.
int is_in_pre_set_method_list(char *name);
