#include "system/scripts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "system/tmp_files.h"

namespace {

const char *const SHEBANG = "#!/usr/bin/env perl";

// Writes "#!/usr/bin/env perl\n<text>\n" and adds the owner's execute bit,
// as every output: a file that cannot be opened or written ends the run
// naming it, and an earlier file of the name stays until the new one is
// complete.
bool write_script(const char *path, const char *text) {
  FILE *fp = vfopen(path, "w");
  if (!fp) return false;
  fprintf(fp, "%s\n%s\n", SHEBANG, text);
  struct stat s;
  if (fstat(fileno(fp), &s) == 0 && S_ISREG(s.st_mode)) fchmod(fileno(fp), s.st_mode | S_IXUSR);
  vfclose(fp);
  return true;
}

bool is_executable_file(const char *name) {
  struct stat s;
  return stat(name, &s) == 0 && S_ISREG(s.st_mode) && (s.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

}  // namespace

int perl_script_index(const char *name) {
  if (!name) return -1;
  for (int i = 0; PerlScriptName[i] && strcmp(PerlScriptName[i], "EndList") != 0; i++)
    if (strcmp(PerlScriptName[i], name) == 0) return i;
  return -1;
}

int unpack_perl_script(const char *name, std::vector<Program_word> *table) {
  if (!name) {
    unpack_all_perl_script(nullptr);
    return 0;
  }
  set_file2remove_extension(".pl", ',');
  const int index = perl_script_index(name);
  const int run_local = atoigetenv("RUN_LOCAL_SCRIPT");
  const bool local_copy = run_local && is_executable_file(name);
  Program_word entry{name, name, "shell"};
  if (index >= 0 && !local_copy && !run_local) {
    entry.path = vtmpnam(nullptr);
    entry.kind = "unpack";
    write_script(entry.path.c_str(), PerlScriptFile[index]);
  } else if (!strchr(name, '/') && local_copy) {
    add_warning(stderr, "Local Copy of %s detected [Debug mode]. DELETE this file", name);
    entry.path = std::string("./") + name;
  } else if (run_local) {
    add_warning(stderr, "Running external copy of %s [Debug mode].", name);
    entry.kind = "local";
  } else if (strstr(name, "zorvak")) {
    // a private copy of the installed program (system calls, no shell)
    if (char *found = pg2path(name)) {
      std::string copy = vtmpnam(nullptr);
      if (util_copy(found, copy.c_str())) {
        struct stat s;
        if (stat(copy.c_str(), &s) == 0) chmod(copy.c_str(), s.st_mode | S_IXUSR);
        entry.path = copy;
      }
      vfree(found);
    }
  }
  set_file2remove_extension(nullptr, '-');
  if (table) table->push_back(entry);
  return table ? (int)table->size() : 1;
}

void unpack_all_perl_script(const char *name) {
  const bool all = !name || strcmp(name, "all") == 0 || strcmp(name, "perl_script") == 0;
  auto chosen = [&](int i) { return all || strcmp(PerlScriptName[i], name) == 0; };
  // every name is checked before the first script is written
  for (int i = 0; PerlScriptName[i] && strcmp(PerlScriptName[i], "EndList") != 0; i++)
    if (chosen(i)) refuse_unwritable_output(PerlScriptName[i]);
  for (int i = 0; PerlScriptName[i] && strcmp(PerlScriptName[i], "EndList") != 0; i++) {
    if (!chosen(i)) continue;
    fprintf(stderr, "\nUnpack Script %s\n", PerlScriptName[i]);
    write_script(PerlScriptName[i], PerlScriptFile[i]);
  }
  myexit(0);
}
