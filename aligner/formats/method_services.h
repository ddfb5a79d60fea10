#pragma once
// The one service of the method table that format identification needs,
// reached through a hook: the method table lies above this folder and
// connects its lookup here. Without a connected lookup no name is built in.

// The lookup: 1 when name (a buffer of at least 200 characters) is a
// built-in method, after writing its method file and putting the file's path
// in the buffer; else 0. Null disconnects.
void connect_pre_set_method_list(int (*lookup)(char *name));
// The connected lookup's answer; 0 without one.
int is_pre_set_method(char *name);
