/*
 * Keeps named ints and named strings in two lists that are searched from the front for an exact
 * name. The short set, get, is-set and unset functions only pick a mode character;
 * store_int_variable and store_string_variable do the work: they check the access, look the name
 * up once and then act on the mode. A set reuses the live entry of its name, so a name has at most
 * one live entry. Nothing here takes a lock, so the lists rely on the order of use that check_use
 * asks for.
 */
#include "system/var_store.h"

#include <cstdio>
#include <deque>
#include <string>

#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/settings_guard.h"
#include "base/strings.h"

namespace {

struct Int_entry {
  std::string name;
  bool used = true;  // false once unset: the entry then matches no name
  int value = 0;
};

struct String_entry {
  std::string name;
  bool used = true;
  // Tells a name set to null from a name set to an empty string: both count as set, but a get
  // gives null for the first only.
  bool has_value = false;
  std::string value;
};

// deques keep element addresses stable when entries are appended; never
// destroyed, so the exit handler can still read them
std::deque<Int_entry> &int_store() {
  static auto *store = new std::deque<Int_entry>;
  return *store;
}

std::deque<String_entry> &string_store() {
  static auto *store = new std::deque<String_entry>;
  return *store;
}

template <class Entry>
Entry *find_entry(std::deque<Entry> &store, const char *name) {
  if (!name) return nullptr;
  for (Entry &e : store)
    if (e.used && e.name == name) return &e;
  return nullptr;
}

// Writes (set, unset) only while no worker threads run, reads only outside
// their items (checked in debug builds).
void check_use(const char *name, int mode) {
  if (mode == ',' || mode == '-')
    check_settings_write(name);
  else
    check_settings_read(name);
}

void unset_warning(const char *name) {
  add_warning(stderr, "Could not UNSET the value of %s. You must SET the value before it is used",
              name ? name : "(null)");
}

}  // namespace

// A get gives 0 for an unknown name as well as for a stored 0; mode '1' tells the two apart.
int store_int_variable(const char *name, int value, int mode) {
  check_use(name, mode);
  Int_entry *e = find_entry(int_store(), name);
  switch (mode) {
    case ',':
      if (e) {
        e->value = value;
      } else if (name) {
        int_store().push_back({name, true, value});
      }
      return value;
    case '-':
      if (!e) {
        unset_warning(name);
        return 0;
      }
      e->used = false;
      e->name.clear();
      e->value = 0;
      return 0;
    case '1':
      return e ? 1 : 0;
    case '2':
      return e ? e->value : 0;
    default:
      return 0;
  }
}

char *store_string_variable(const char *name, const char *value, int mode) {
  check_use(name, mode);
  String_entry *e = find_entry(string_store(), name);
  switch (mode) {
    case ',':
      if (!e) {
        if (!name) return nullptr;
        string_store().push_back({name, true, false, std::string()});
        e = &string_store().back();
      }
      e->has_value = value != nullptr;
      e->value = value ? value : "";
      // The caller gets a writable pointer into the entry itself, so a later set or unset of the
      // name changes the text under it.
      return e->has_value ? &e->value[0] : nullptr;
    case '-':
      if (!e) {
        unset_warning(name);
        return nullptr;
      }
      e->used = false;
      e->name.clear();
      e->has_value = false;
      e->value.clear();
      return nullptr;
    case '1':
      // The name serves as a non-null flag, so a name set to null still reports as set although
      // mode '2' gives null for it.
      return e ? &e->name[0] : nullptr;
    case '2':
      return (e && e->has_value) ? &e->value[0] : nullptr;
    default:
      return nullptr;
  }
}

void set_int_variable(const char *name, int value) { store_int_variable(name, value, ','); }
int get_int_variable(const char *name) { return store_int_variable(name, 0, '2'); }
int int_variable_isset(const char *name) { return store_int_variable(name, 0, '1'); }
void unset_int_variable(const char *name) { store_int_variable(name, 0, '-'); }

char *set_string_variable(const char *name, const char *value) {
  return store_string_variable(name, value, ',');
}
char *get_string_variable(const char *name) { return store_string_variable(name, nullptr, '2'); }
int string_variable_isset(const char *name) {
  return store_string_variable(name, nullptr, '1') ? 1 : 0;
}
void unset_string_variable(const char *name) { store_string_variable(name, nullptr, '-'); }
