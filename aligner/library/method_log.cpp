#include "library/method_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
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

void log_name_codes(int root) {
  if (!root) return;
  char *codes = decode_name(nullptr, ZV_CODELIST);
  if (codes) add_method_output2method_log(nullptr, nullptr, nullptr, nullptr, codes);
}

}  // namespace

int add_method_output2method_log(const char *log_file, const char *command, Alignment *A, Constraint_list *CL,
                                 const char *file) {
  static bool read = false, header = false;
  static std::string log, scratch;
  if (!read) {
    read = true;
    const char *v = get_string_variable("method_log");
    if (v && strcmp(v, "no") != 0) log = v;
  }
  std::string target = log_file ? log_file : log;
  if (target.empty()) return 0;
  if (!header) {
    header = true;
    string2file(target.c_str(), "w", "# CONC_MSF_FORMAT_01\n");
  }
  if (!command && !A && !CL && !file) return 1;
  // Jobs of several processes append to one log: each record is written
  // whole, under a lock on the log file.
  // (a FIFO opens without waiting for a reader)
  int lock = open(written_file_name(target.c_str()).c_str(), O_WRONLY | O_APPEND | O_NONBLOCK);  // the file the run writes
  if (lock >= 0) flock(lock, LOCK_EX);
  if (command)
    string2file(target.c_str(), "a", "%s\n#----------------------------------------------\n#%s\n",
                "#### ZV REC SEPARATOR ###", command);
  if (A || CL) {
    if (scratch.empty()) scratch = vtmpnam(nullptr);
    if (A)
      output_fasta_aln(scratch.c_str(), A);
    else
      vfclose(save_constraint_list(CL, 0, 0, scratch.c_str(), nullptr, "ascii", CL->S));
    file_cat(scratch.c_str(), target.c_str());
  } else if (file && check_file_exists(file)) {
    file_cat(file, target.c_str());
  }
  if (lock >= 0) {
    flock(lock, LOCK_UN);
    close(lock);
  }
  return 1;
}

int method_log_on(void) {
  const char *v = get_string_variable("method_log");
  return v && strcmp(v, "no") != 0 ? 1 : 0;
}

void connect_method_log_exit_step(void) { add_exit_step(log_name_codes); }
