#include "library/method_log.h"

#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "alphabet/name_codes.h"
#include "formats/aln_writers.h"
#include "library/constraint_list.h"
#include "library/lib_file.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

namespace {

// Every write reaches the log before the next record (or a fork); one that
// fails ends the run naming the log.
void written_whole(FILE *out, const std::string &name) {
  if (fflush(out) != 0 || ferror(out)) write_failure_exit(name.c_str());
}

void log_name_codes(int root) {
  if (!root) return;
  char *codes = decode_name(nullptr, ZV_CODELIST);
  if (codes) add_method_output2method_log(nullptr, nullptr, nullptr, nullptr, codes);
}

}  // namespace

int add_method_output2method_log(const char *log_file, const char *command, Alignment *A, Constraint_list *CL,
                                 const char *file) {
  static bool read = false;
  static std::string log, scratch;
  static FILE *out = nullptr;
  static std::mutex writing;
  if (!read) {
    read = true;
    const char *v = get_string_variable("method_log");
    if (v && strcmp(v, "no") != 0) log = v;
  }
  const std::string target = log_file ? log_file : log;
  if (target.empty()) return 0;
  std::lock_guard<std::mutex> hold(writing);
  // opened once for the run (a FIFO then keeps its one reader); the forked
  // children that log write through the same open file
  if (!out) {
    out = vfopen(target.c_str(), "w");
    fputs("# CONC_MSF_FORMAT_01\n", out);
    written_whole(out, target);
  }
  if (!command && !A && !CL && !file) return 1;
  // Jobs of several processes append to one log: each record is written
  // whole, under a lock on the log file.
  flock(fileno(out), LOCK_EX);
  if (command)
    fprintf(out, "%s\n#----------------------------------------------\n#%s\n", "#### ZV REC SEPARATOR ###", command);
  if (A || CL) {
    if (scratch.empty()) scratch = vtmpnam(nullptr);
    if (A)
      output_fasta_aln(scratch.c_str(), A);
    else
      vfclose(save_constraint_list(CL, 0, 0, scratch.c_str(), nullptr, "ascii", CL->S));
    display_file_content(out, scratch.c_str());
  } else if (file && check_file_exists(file)) {
    display_file_content(out, file);
  }
  written_whole(out, target);
  flock(fileno(out), LOCK_UN);
  return 1;
}

int method_log_on(void) {
  const char *v = get_string_variable("method_log");
  return v && strcmp(v, "no") != 0 ? 1 : 0;
}

void connect_method_log_exit_step(void) { add_exit_step(log_name_codes); }
