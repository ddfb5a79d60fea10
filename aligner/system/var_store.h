// Named variable store: two process-wide stores (ints and strings) that carry
// run settings from the driver to code deep inside the other subsystems.
// The store owns every name and string it holds; callers never free them and
// must not keep a string across a later set of the same name.
// Entries are never removed: an unset empties the entry, a new set appends.
#pragma once

// mode: ',' set, '-' unset, '1' is-set, '2' get
int store_int_variable(const char *name, int value, int mode);
char *store_string_variable(const char *name, const char *value, int mode);

void set_int_variable(const char *name, int value);
int get_int_variable(const char *name);
int int_variable_isset(const char *name);
void unset_int_variable(const char *name);

char *set_string_variable(const char *name, const char *value);
char *get_string_variable(const char *name);
int string_variable_isset(const char *name);
void unset_string_variable(const char *name);
