/*
 * Announces a run's input and output files, keeps a second copy of its log and writes a tagged
 * text dump of the run. Outputs announced while dump_output_file is set are also appended to the
 * file it names, which dump_zorvak later copies whole, so outputs stored with mode 3 must be
 * flushed with mode 4 before the dump is written. The log copy rests on one Full_log record shared
 * by the stream callbacks and log_function. The crash dump and the asked dump both go through
 * dump_zorvak.
 */
#include "system/output_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "system/file_access.h"
#include "system/locks.h"
#include "system/output_open.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/strings.h"
#include "system/file_utils.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

extern char **environ;

namespace {

struct Stored_output {
  std::string kind, format, name;
};
// Filled by mode 3 of display_output_filename and emptied by mode 4; a name is held once.
std::vector<Stored_output> stored;

// Null becomes "", because building a std::string from null, or passing null to strcmp or %s, is
// undefined.
const char *text_or_empty(const char *s) { return s ? s : ""; }

// stat follows links, so a link to a plain file counts as one; null or a missing name gives false.
bool regular_file(const char *name) {
  struct stat s;
  return name && stat(name, &s) == 0 && S_ISREG(s.st_mode);
}

// A FIFO or a device holds nothing to copy (reading one could wait for
// ever): only plain files are copied.
void copy_file_bytes(FILE *out, const char *name) {
  if (!regular_file(name)) return;
  FILE *in = fopen(name, "rb");
  if (!in) return;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), in)) > 0) fwrite(buf, 1, n, out);
  fclose(in);
}

// The full log of the run: the stream handed out by keep_full_log writes
// through to the log stream and appends a copy to a temporary file.
struct Full_log {
  FILE *stream = nullptr;
  FILE *base = nullptr;
  int fd = -1;
  // Path of the temporary copy, by which log_function reads it back while fd is still open for
  // appending.
  std::string name;
} full_log;

// Write callback of the cookie stream. The log comes first and is flushed on each call, so text
// that the log refuses does not enter the copy.
ssize_t full_log_write(void *cookie, const char *buf, size_t size) {
  Full_log *k = static_cast<Full_log *>(cookie);
  if (k->base && size && (fwrite(buf, 1, size, k->base) != size || fflush(k->base) != 0)) return -1;
  for (size_t done = 0; done < size;) {
    // write may take only part of the buffer: of 100 bytes it may take 60, and the next turn sends
    // the 40 left from buf + 60. An interrupted call is simply tried again.
    const ssize_t n = write(k->fd, buf + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += (size_t)n;
  }
  return (ssize_t)size;
}

int full_log_close(void *cookie) {
  Full_log *k = static_cast<Full_log *>(cookie);
  if (k->fd >= 0) close(k->fd);
  // The base is saved before the record is reset, as the reset clears it. From then on
  // log_function finds no kept log and returns at once.
  FILE *base = k->base;
  *k = Full_log();
  vfclose(base);
  return 0;
}

// Appends a file to the dump's output records.
void record_in_dump(const char *kind, const char *format, const char *name) {
  if (!string_variable_isset("dump_output_file")) return;
  std::string out = text_or_empty(get_string_variable("dump_output_file"));
  if (string_variable_isset("dump_output_file_list")) {
    std::string list = text_or_empty(get_string_variable("dump_output_file_list"));
    if (FILE *fp = open_output_stream(list.c_str(), "a")) {
      // The marks on both sides let dump_inputs look for a whole name: "##b.aln##" contains
      // "#b.aln#", while "##ab.aln##" does not.
      fprintf(fp, "##%s##", name);
      fclose(fp);
    }
  }
  FILE *fp = open_output_stream(out.c_str(), "a");
  if (!fp) return;
  fprintf(fp, "<file>\n<stream>output</stream>\n<type>%s</type>\n<format>%s</format>\n<name>%s</name>\n<content>\n",
          kind, format, name);
  copy_file_bytes(fp, written_file_name(name).c_str());  // what the run wrote, in place or not yet
  fprintf(fp, "</content>\n</file>\n");
  fclose(fp);
}

// Matches parts of names in any letter case, so "my_api_key" is masked as well. PWD and OLDPWD
// hold folders and are exempt, though both contain the word PWD; a name such as DB_PWD is still
// masked.
bool name_suggests_secret(std::string name) {
  for (char &c : name) c = (char)toupper((unsigned char)c);
  for (const char *word : {"PASS", "SECRET", "TOKEN", "KEY", "CREDENTIAL", "AUTH", "COOKIE", "SESSION",
                           "PRIVATE", "PWD"})
    if (name.find(word) != std::string::npos && name != "PWD" && name != "OLDPWD") return true;
  return false;
}

std::string mask_user_part(const std::string &value) {
  size_t at = value.rfind('@');
  if (at == std::string::npos) return value;
  size_t scheme = value.find("://");
  size_t start = (scheme != std::string::npos && scheme < at) ? scheme + 3 : 0;
  return value.substr(0, start) + "****" + value.substr(at);
}

// Input files named on the command line, skipping those recorded as outputs.
void dump_inputs(FILE *fp, const std::string &cl) {
  std::string listed;
  if (string_variable_isset("dump_output_file_list")) {
    char *text = file2string(text_or_empty(get_string_variable("dump_output_file_list")));
    if (text) listed = text;
    vfree(text);
  }
  std::vector<std::string> words;
  std::string cur;
  // The added blank closes the last word, which would otherwise stay in cur and be lost.
  for (char c : cl + " ") {
    if (strchr("\n \t,;", c)) {
      if (!cur.empty()) words.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // Starts at 1 to pass over the first word, the program itself.
  for (size_t i = 1; i < words.size(); i++) {
    const std::string &w = words[i];
    if (!regular_file(w.c_str()) || listed.find("#" + w + "#") != std::string::npos) continue;
    fprintf(fp, "<file>\n<stream>input</stream>\n<name>%s</name>\n<content>\n", w.c_str());
    copy_file_bytes(fp, w.c_str());
    fprintf(fp, "</content>\n</file>\n");
  }
}

// The asked dump could not be written: the run fails, and its outputs do
// not replace the earlier files (also when the exit steps write it).
void dump_failed(const char *file) {
  fprintf_error(stderr, "\nFORCED EXIT (NON INTERACTIVE MODE pid %d): %s %s\n", (int)getpid(), "WRITE",
                text_or_empty(file));
  // Set before myexit so that write_run_dump, if the exit steps call it, sees a failed run.
  global_exit_signal = EXIT_FAILURE;
  myexit(EXIT_FAILURE);
}

bool run_dump_written = false;

}  // namespace

// Splits at the first '=', so a value may contain more of them; an entry without '=' is copied as
// it is. The secret test comes first: a name like PROXY_AUTH loses its whole value, not just the
// user part.
char *mask_environment_entry(const char *entry) {
  std::string e = text_or_empty(entry);
  size_t eq = e.find('=');
  if (eq != std::string::npos) {
    std::string name = e.substr(0, eq), value = e.substr(eq + 1), upper = name;
    for (char &c : upper) c = (char)toupper((unsigned char)c);
    if (name_suggests_secret(name))
      e = name + "=********";
    else if (upper.find("PROXY") != std::string::npos)
      e = name + "=" + mask_user_part(value);
  }
  return new_string(e);
}

FILE *display_output_filename(FILE *stream, const char *kind, const char *format, const char *name,
                              int mode) {
  if (mode == 4) {
    // the flush names no file of its own
    std::vector<Stored_output> list;
    // The list is emptied before the replay, so a second flush reports nothing twice. Each entry
    // is replayed as mode 0, which checks the file only now, when it should have been written.
    list.swap(stored);
    for (const Stored_output &s : list)
      display_output_filename(stream, s.kind.c_str(), s.format.c_str(), s.name.c_str(), 0);
    return stream;
  }
  if (!name || strcmp(name, "stdout") == 0 || strcmp(name, "stderr") == 0) return stream;
  kind = text_or_empty(kind);
  format = text_or_empty(format);
  if (mode == 0) {
    // an output is a file even where its name reads as an option ("-x.aln")
    const std::string file = name[0] == '-' ? std::string("./") + name : std::string(name);
    if (check_file_exists(file.c_str())) {
      if (stream) fprintf(stream, "\n\t#### File Type= %-15s Format= %-15s Name= %s", kind, format, name);
      record_in_dump(kind, format, name);
    } else if (strcmp(name, "no") != 0 && strcmp(name, "NO") != 0 && strcmp(name, "STDOUT") != 0) {
      add_warning(stream, "\n\t#### File Type= %-15s Format= %-15s Name= %s | NOT PRODUCED [WARNING:%s:%s]\n",
                  kind, format, name, PROGRAM, VERSION);
    }
  } else if (mode == 3) {
    // Duplicates are judged by name alone: the first kind and format stored for a name stay.
    for (const Stored_output &s : stored)
      if (s.name == name) return stream;
    stored.push_back({kind, format, name});
  } else if (mode == 5) {
    // Mode 5 adds the file to the dump's records without a report line or a check that it exists.
    record_in_dump(kind, format, name);
  }
  return stream;
}

FILE *display_input_filename(FILE *stream, const char *kind, const char *format, const char *name,
                             int assume_present) {
  if (!stream) return stream;
  kind = text_or_empty(kind);
  format = text_or_empty(format);
  name = text_or_empty(name);
  if (assume_present || check_file_exists(name))
    fprintf(stream, "\n\t#### File Type= %10s Format= %10s Name= %s", kind, format, name);
  else
    fprintf(stream, "\n\tIIII INPUT File Type= %10s Format= %10s Name= %s | NOT PRODUCED [WARNING:%s:%s]\n",
            kind, format, name, PROGRAM, VERSION);
  return stream;
}

int dump_zorvak(const char *file, const char *nature) {
  // written beside the file, which it replaces once complete; the crash dump
  // is private, the asked one an output as any other
  const bool asked = !strcmp(text_or_empty(nature), "standard dump");
  FILE *fp = file && file[0] ? vfopen_or_null(file, "w") : nullptr;
  if (!fp) {
    fprintf(stderr, "\n#----- Could NOT Produce Dump File: %s -- Sorry \n", text_or_empty(file));
    if (asked) {
      fprintf(stderr, "\nCANNOT WRITE %s\n", text_or_empty(file));
      dump_failed(file);
    }
    return 0;
  }
  struct stat s;
  // Done before any content is written, and only on a plain file, so a device named as the target
  // keeps its permissions.
  if (!asked && fstat(fileno(fp), &s) == 0 && S_ISREG(s.st_mode)) fchmod(fileno(fp), 0600);
  // Cuts the global command line in place, so neither the <cl> record nor dump_inputs sees
  // anything from "-dump" on, and later readers of in_cl get the shortened text too.
  if (char *cut = strstr(in_cl, "-dump")) *cut = '\0';
  fprintf(fp, "<ZorvakApplicationDump>\n<nature>%s</nature>\n", text_or_empty(nature));
  fprintf(fp, "<program>%s</program>\n<version>%s</version>\n<build>%s</build>\n", PROGRAM, VERSION,
          BUILD_INFO);
  fprintf(fp, "<cl>%s</cl>\n", in_cl);
  fprintf(fp, "<stack>\n");
  stack_msg(fp);
  fprintf(fp, "</stack>\n<warning>\n");
  warning_msg(fp);
  fprintf(fp, "</warning>\n");
  dump_inputs(fp, in_cl);
  if (string_variable_isset("dump_output_file"))
    copy_file_bytes(fp, text_or_empty(get_string_variable("dump_output_file")));
  fprintf(fp, "<environement>\n");
  for (char **e = environ; e && *e; e++) {
    char *masked = mask_environment_entry(*e);
    fprintf(fp, "%s\n", masked);
    vfree(masked);
  }
  fprintf(fp, "</environement>\n</ZorvakApplicationDump>");
  // The flush pushes out the last buffered bytes, so a full disk shows here, while fp can still be
  // asked for its error state.
  const bool failed = fflush(fp) != 0 || ferror(fp);
  vfclose(fp);  // a failed write says "CANNOT WRITE" and removes the partial file
  if (failed) {
    if (asked) dump_failed(file);
    return 0;
  }
  return fprintf(stderr, "\n#----- Dumped File: %s\n", file);
}

int dump_error_file() {
  const char *ef = getenv("ERRORFILE_4_ZORVAK");
  if (!ef || strstr(ef, "NO")) return 0;
  return dump_zorvak(ef, "error");
}

FILE *keep_full_log(FILE *log) {
  if (!log) return log;
  // Closing the earlier kept stream also closes the log under it, through full_log_close.
  if (full_log.stream) vfclose(full_log.stream);
  std::string name = vtmpnam(nullptr);
  const int fd = open_output_fd(name.c_str(), "a", 0600);
  if (fd < 0) {
    add_warning(stderr, "\nWARNING: the full log cannot be kept: %s cannot be written [%s]\n", name.c_str(),
                strerror(errno));
    return log;
  }
  // Text written to log before this point goes out now and is not part of the copy.
  fflush(log);
  full_log.base = log;
  full_log.fd = fd;
  full_log.name = name;
  cookie_io_functions_t io = {nullptr, full_log_write, nullptr, full_log_close};
  // The callbacks get the address of the static record, which therefore has to stay valid as long
  // as the stream is open.
  full_log.stream = fopencookie(&full_log, "w", io);
  if (!full_log.stream) {
    close(fd);
    full_log = Full_log();
    return log;
  }
  // as buffered as the log it stands for
  if (log == stderr) setvbuf(full_log.stream, nullptr, _IONBF, 0);
  return full_log.stream;
}

// A cookie stream has no file descriptor, so code that needs one has to use the stream returned
// here.
FILE *full_log_base(FILE *stream) {
  return stream && stream == full_log.stream ? full_log.base : stream;
}

int log_function(const char *file) {
  if (!file || !file[0] || !full_log.stream) return 1;
  // Without this flush, text still buffered in the kept stream would be missing from the file.
  fflush(full_log.stream);
  FILE *out = vfopen(file, "w");
  copy_file_bytes(out, full_log.name.c_str());
  vfclose(out);
  const char *stars = "\n\t******************************************************************";
  fprintf(stderr, "%s", stars);
  fprintf(stderr, "\n\t* Full Log of [%s, %s] in File [%s]", PROGRAM, VERSION, file);
  fprintf(stderr, "%s\n", stars);
  return 1;
}

void write_run_dump() {
  if (run_dump_written || !string_variable_isset("dump") || global_exit_signal != 0) return;
  // Set before the attempt: a failing dump ends the run, and the exit steps must not start it
  // again.
  run_dump_written = true;
  const std::string file = text_or_empty(get_string_variable("dump"));
  dump_zorvak(file.c_str(), "standard dump");
}

void dump_at_exit() {
  char *errors = lock(getpid(), LERROR, LREAD, nullptr);
  if (errors && strstr(errors, "COREDUMP")) dump_error_file();
  vfree(errors);
  // as every output of a run, only a run that ends well writes it
  write_run_dump();
}
