/*
 * Starts child processes, waits for them and turns their failures into a decision to go on or
 * stop. my_system replaces the program words of a command and hands the line to safe_system, which
 * reads the markers, forks through vvfork and waits under the time limit; my_system_cl resolves
 * its program the same way but execs the words directly. Both end in collect_child, which moves
 * the child's warning and error records to the parent and applies the policy. run_shell_direct
 * stands apart and leaves no such records. Resolved program words are kept in a table that later
 * calls search first.
 */
#include "system/processes.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/locks.h"
#include "base/memory.h"
#include "system/outside_programs.h"
#include "system/output_open.h"
#include "base/program_info.h"
#include "system/scripts.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

const int MAX_FORK_TRIES = 1000;
int fork_attempts = 0;
std::vector<Program_word> program_words;

std::string formatted(const char *fmt, va_list ap) { return fmt ? format_text(fmt, ap) : std::string(); }

int wait_for(pid_t pid, int *status, bool table) {
  int r;
  do {
    r = table ? vwaitpid(pid, status, 0) : (int)waitpid(pid, status, 0);
  } while (r == -1 && errno == EINTR);
  return r;
}

// A child that runs a command leads a process group of its own (set by the
// child and by the parent, whichever runs first), so that a run ending on a
// signal ends the command with everything it started.
void lead_own_group(pid_t pid) {
  // The result is ignored: once the child has run exec this call fails, but by then the child has
  // set the group itself.
  setpgid(pid, pid);
  watch_child_group((int)pid);
}

// Position of text in command outside single and double quotes, npos when
// there is none: markers and placeholders are ours, never part of a quoted
// name or value.
size_t find_unquoted(const std::string &command, const std::string &text, size_t from = 0) {
  char quote = 0;
  // The scan starts at 0 even for a larger from, because whether from lies inside quotes depends
  // on everything before it.
  for (size_t i = 0; i < command.size(); i++) {
    const char c = command[i];
    // Inside double quotes a backslash protects the next character, so \" does not close them;
    // inside single quotes it is plain text.
    if (quote) {
      if (c == quote) quote = 0;
      else if (c == '\\' && quote == '"') i++;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\') {
      i++;
    } else if (i >= from && command.compare(i, text.size(), text) == 0) {
      return i;
    }
  }
  return std::string::npos;
}

// /bin/sh -c text, outside the process tree (no fork record, no lock files).
int run_shell_direct(const std::string &command) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    setpgid(0, 0);
    execl("/bin/sh", "sh", "-c", command.c_str(), (char *)nullptr);
    // Reached only when exec failed; _exit skips the exit handlers inherited from the parent, and
    // 127 is the shell's own status for a command not found.
    _exit(127);
  }
  int status = 0;
  lead_own_group(pid);
  const int r = wait_for(pid, &status, false);
  // Once the child is reaped its pid may be given to another process, so the group must no longer
  // be signalled.
  forget_child_group(pid);
  if (r < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void replace_all(std::string &s, const std::string &from, const std::string &to) {
  // Stepping over the inserted text is what ends the loop when to contains from, as in ":/" to
  // "://"; from must not be empty.
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
}

// Words of a command line: split at newline, blank, tab, comma and semicolon
// (dropped); "|" is a word of its own. Quoted spans stay inside their word.
std::vector<std::string> command_words(const std::string &command) {
  // Example: "a -in='x y',b|c" gives a, -in='x y', b, | and c. Quotes and backslashes are kept for
  // the shell that reads the line later.
  std::vector<std::string> words;
  std::string cur;
  char quote = 0;
  auto flush = [&]() {
    if (!cur.empty()) words.push_back(cur);
    cur.clear();
  };
  for (size_t i = 0; i < command.size(); i++) {
    char c = command[i];
    if (quote) {
      cur += c;
      if (c == quote) quote = 0;
      else if (c == '\\' && quote == '"' && i + 1 < command.size()) cur += command[++i];
    } else if (c == '\'' || c == '"') {
      quote = c;
      cur += c;
    } else if (c == '\\' && i + 1 < command.size()) {
      cur += c;
      cur += command[++i];
    } else if (c == '|') {
      flush();
      words.push_back("|");
    } else if (strchr("\n \t,;", c)) {
      flush();
    } else {
      cur += c;
    }
  }
  flush();
  return words;
}

// A program on the search path, tried under the name as given only.
char *path_lookup(const char *program) {
  const char *path = getenv("PATH");
  if (!program || !program[0] || !path) return nullptr;
  std::string p = path;
  for (size_t i = 0; i <= p.size();) {
    size_t j = p.find(':', i);
    if (j == std::string::npos) j = p.size();
    std::string dir = p.substr(i, j - i);
    i = j + 1;
    if (dir.empty()) continue;
    for (const char *ext : {"", ".exe"}) {
      std::string candidate = dir + "/" + program + ext;
      struct stat s;
      if (stat(candidate.c_str(), &s) == 0 && S_ISREG(s.st_mode)) return new_string(candidate);
    }
  }
  return nullptr;
}

// A word resolved earlier is answered from program_words, without unpacking or checking it again.
Program_word resolve_program_word(const std::string &word) {
  for (const Program_word &w : program_words)
    if (strncmp(w.word.c_str(), word.c_str(), 100) == 0) return w;
  unpack_perl_script(word.c_str(), &program_words);
  // This relies on unpack_perl_script having appended an entry for the word, which is then the
  // last one.
  const size_t at = program_words.size() - 1;
  if (program_words[at].kind == "shell") {
    check_program_is_installed(word.c_str(), program_words[at].path.c_str(), nullptr, nullptr, 4);
    // a program Debian installs under another name runs under that name
    if (program_words[at].path == word && word.find('/') == std::string::npos &&
        !file_exists(nullptr, word.c_str())) {
      // Debian's name is tried only when the word itself is not on the search path: with clustalw2
      // absent and clustalw present, the entry gets the full path of clustalw.
      char *own = path_lookup(word.c_str());
      char *debian = own ? nullptr : pg2path(word.c_str());
      if (debian) program_words[at].path = debian;
      vfree(own);
      vfree(debian);
    }
  }
  return program_words[at];
}

// The program word of a command, for messages.
std::string first_word(const std::string &command) {
  const size_t start = command.find_first_not_of(" \t\n");
  if (start == std::string::npos) return command;
  return command.substr(start, command.find_first_of(" \t\n", start) - start);
}

}  // namespace

std::string shell_quote_text(const char *word) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so it's becomes 'it'\''s': close,
  // escaped quote, reopen. Null gives '', an empty argument.
  for (const char *c = word ? word : ""; *c; c++) {
    if (*c == '\'') out += "'\\''";
    else out += *c;
  }
  out += "'";
  return out;
}

std::string typed_word(const std::string &word) {
  const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                             "0123456789_./:=+,@%-") == std::string::npos;
  return plain ? word : shell_quote_text(word.c_str());
}

char *shell_quote(const char *word) { return new_string(shell_quote_text(word)); }

int vvfork(const char *tag) {
  pid_t pid;
  // taken before the fork: a parent that ends at once would leave the child
  // naming its new parent
  const int parent = (int)getpid();
  // a run ended between the fork and watch_child would leave the child
  // running: the ending signals wait until it is watched (and, in the child,
  // until it is in the lock tree)
  sigset_t before;
  hold_ending_signals(&before);
  for (;;) {
    // The child gets a copy of the stdio buffers; text left in them could be printed by both
    // processes.
    fflush(nullptr);
    pid = fork();
    if (pid >= 0) break;
    const int err = errno;
    if (++fork_attempts >= MAX_FORK_TRIES) {
      fprintf_error(stderr,
                    "FORK: no new process could be started in %d tries (%s): a limit on processes (ulimit -u) or "
                    "on memory stops the run [FATAL:%s]",
                    MAX_FORK_TRIES, strerror(err), PROGRAM);
      myexit(1);
      return -1;
    }
    // the first try and every hundredth are reported
    if (fork_attempts == 1 || fork_attempts % 100 == 0) {
      add_warning(stderr, "Could Not Fork %s [%d/%d tries]", PROGRAM, fork_attempts, MAX_FORK_TRIES);
      add_warning(stderr, "Error forking : %s\n", strerror(err));
    }
    // an ended child frees its slot; the caller that waits for it still
    // gets its status
    if (keep_one_child_status() == -1) usleep(10000);
  }
  fork_attempts = 0;
  if (pid == 0) {
    initiate_vtmpnam(nullptr);
    release_all_locks((int)getpid());
    // The child's record names its parent and carries the tag, and the parent's record below names
    // the child, so the process tree can be followed both ways.
    lock((int)getpid(), LLOCK, LAPPEND, "%d%s\n", parent, tag ? tag : "");
    if (debug_lock) fprintf(stderr, "\nFORKED (util): p=%d child=%d\n", parent, (int)getpid());
    release_ending_signals(&before);
    return 0;
  }
  lock((int)getpid(), LLOCK, LAPPEND, "%d\n", (int)pid);
  set_pid((int)pid);
  watch_child((int)pid);
  release_ending_signals(&before);
  return (int)pid;
}

int vwait(int *status) {
  int st = 0;
  int pid = wait_for(-1, &st, true);
  if (pid > 0) {
    // A nonzero RETURN_ON_FAILURE in the environment lets the caller go on after a failed child;
    // otherwise check_process may end the run here, before status is set.
    const int policy = atoigetenv("RETURN_ON_FAILURE") ? RETURN_ON_FAILURE : EXIT_ON_FAILURE;
    check_process("forked::Zorvak", pid, st != 0, policy);
  }
  if (status) *status = st;
  return pid;
}

// With running 10, max 10 and min 8, children are reaped until 7 are left; with running 9 nothing
// is waited for and 9 is returned. A max of 0 waits for them all.
int vwait_npid(int running, int max, int min) {
  if (max == 0) {
    for (; running > 0; running--)
      if (vwait(nullptr) == -1) break;
    return 0;
  }
  if (running >= max && running >= min) {
    while (running >= min && running > 0) {
      if (vwait(nullptr) == -1) return 0;
      running--;
    }
  }
  return running;
}

namespace {

// How a child ended that failed, from its wait status: "exit status N" or
// "signal N (name)".
std::string end_text(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char *name = strsignal(sig);
    return "signal " + std::to_string(sig) + " (" + (name ? name : "unknown") + ")";
  }
  return "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status);
}

// check_process for a child that ran program (null: not known) and ended
// with the wait status: a failed child that left no error file gets, after
// the UNSPECIFIED lines, a line naming the program and how it ended.
int collect_child(const char *command, const char *program, int pid, int failed, int status, int policy) {
  const int self = (int)getpid();
  if (debug_lock) fprintf(stderr, "\n\t---- check_process %d: %s\n", pid, failed ? "FAIL" : "SUCCESS");
  // Returning here leaves the child's warning and error records where they are; nothing is moved
  // or judged.
  if (policy == IGNORE_FAILURE) return failed;
  shift_lock(pid, self, LWARNING, LWARNING, LAPPEND);
  // The move is tried for successful children too; the UNSPECIFIED lines stand in only when a
  // failed child left no error record.
  if (!shift_lock(pid, self, LERROR, LERROR, LAPPEND) && failed) {
    lock(self, LERROR, LAPPEND, "%d -- ERROR: UNSPECIFIED UNSPECIFIED\n", pid);
    lock(self, LERROR, LAPPEND, "%d -- COM: %s\n", pid, command ? command : "");
    lock(self, LERROR, LAPPEND, "%d -- STACK: %d -> %d\n", pid, self, pid);
    // The callers pass status 0 when the wait itself failed, and then there is no ending to name.
    if (program && status != 0)
      lock(self, LERROR, LAPPEND, "%d -- ERROR: the program %s ended with %s\n", pid, program,
           end_text(status).c_str());
  }
  // The test is on this process's error record, not on failed, so a child that exited with 0 but
  // left an error still triggers the policy.
  if (lock(self, LERROR, LCHECK, nullptr)) {
    // Under RETURN_ON_FAILURE the errors become warnings, or the next check would find them again
    // and could end the run.
    if (policy == RETURN_ON_FAILURE) shift_lock(self, self, LERROR, LWARNING, LAPPEND);
    else myexit(1);
  }
  return failed;
}

}  // namespace

int check_process(const char *command, int pid, int failed, int policy) {
  return collect_child(command, nullptr, pid, failed, 0, policy);
}

int safe_system(const char *command) {
  if (!command) return -1;
  // Once the exit is under way the command runs without process records or a failure policy, so
  // its failure cannot start another exit.
  if (clean_exit_started) return run_shell_direct(command);
  std::string copy = command;
  const std::string scratch = "SCRATCH_FILE";
  size_t at = find_unquoted(copy, scratch);
  if (at != std::string::npos) {
    // One name serves every placeholder, so one part of a command can write the file and a later
    // part read it; it is quoted because the path may hold blanks.
    const std::string name = shell_quote_text(vtmpnam(nullptr));
    for (; at != std::string::npos; at = find_unquoted(copy, scratch, at + name.size())) copy.replace(at, scratch.size(), name);
  }
  int policy = EXIT_ON_FAILURE;
  const struct {
    const char *marker;
    int policy;
  } markers[] = {{"::IGNORE_FAILURE::", IGNORE_FAILURE},
                 {"::RETURN_ON_FAILURE::", RETURN_ON_FAILURE},
                 {"::EXIT_ON_FAILURE::", EXIT_ON_FAILURE}};
  // The first marker in the order of this list wins, wherever it stands, and everything from it to
  // the end of the command is cut before the shell sees it.
  for (const auto &m : markers) {
    size_t p = find_unquoted(copy, m.marker);
    if (p != std::string::npos) {
      policy = m.policy;
      copy.erase(p);
      break;
    }
  }
  std::string tag = std::string(" -SHELL- ") + command + " (zv)";
  int pid = vvfork(tag.c_str());
  if (pid < 0) return -1;
  if (pid == 0) {
    // Both calls come before exec, so the shell and what it starts inherit the group and the
    // thread limit while the parent's environment stays untouched.
    setpgid(0, 0);
    limit_outside_threads();
    if (debug_lock) fprintf(stderr, "\n[%d] RUN: %s\n", (int)getpid(), copy.c_str());
    execl("/bin/sh", "sh", "-c", copy.c_str(), (char *)nullptr);
    _exit(127);
  }
  int status = 0;
  lead_own_group(pid);
  int r = wait_outside_child(pid, &status, true, first_word(copy).c_str());
  forget_child_group(pid);
  int failed = (r == -1 || status != 0) ? 1 : 0;
  if (debug_lock)
    fprintf(stderr, "\n[%d] SYSTEM: parent %d failed %d child %d\n", (int)getpid(), (int)getppid(), failed, pid);
  return collect_child(command, first_word(copy).c_str(), pid, failed, r == pid ? status : 0, policy);
}

int my_system(const char *command) {
  if (!command) return -1;
  if (getenv("DEBUG_PERL")) return safe_system(command);
  std::vector<std::string> words = command_words(command);
  std::string line;
  // The first word and the word after each | are program words: in "clustalw2 a.fa | sort" both
  // clustalw2 and sort are resolved, and a.fa is copied as it is.
  bool program = true;
  for (const std::string &w : words) {
    if (w == "|") {
      line += "| ";
      program = true;
      continue;
    }
    if (program) {
      program = false;
      if (w.find("unpack_") != std::string::npos) {
        unpack_all_perl_script(w.c_str() + w.find("unpack_") + 7);
        return 0;
      }
      // a path put in place of the word (an unpacked script, a private
      // copy) is quoted: the temporary folder may hold any character
      const Program_word entry = resolve_program_word(w);
      line += (entry.path == w ? w : shell_quote_text(entry.path.c_str())) + " ";
      continue;
    }
    line += w + " ";
  }
  // Joining doubled slashes also turns the :// of a URL into :/, which the second replacement
  // restores; the order must stay.
  replace_all(line, "//", "/");
  replace_all(line, ":/", "://");
  return safe_system(line.c_str());
}

int my_system_cl(int argc, char **argv) {
  if (argc < 1 || !argv[0] || !argv[0][0]) return -1;
  const std::string word = argv[0];
  if (word.find("unpack_") != std::string::npos) {
    unpack_all_perl_script(word.c_str() + word.find("unpack_") + 7);
    return 0;
  }
  const Program_word program = resolve_program_word(word);
  std::vector<char *> args;
  // args points into program and argv, so both must stay alive and unchanged until exec.
  args.push_back(const_cast<char *>(program.path.c_str()));
  // line serves only the tag and the messages; exec gets the words themselves, so blanks and
  // quotes in them need no escaping.
  std::string line = program.path;
  for (int i = 1; i < argc; i++) {
    args.push_back(argv[i] ? argv[i] : const_cast<char *>(""));
    line += " " + shell_quote_text(argv[i]);
  }
  args.push_back(nullptr);
  const std::string tag = " -SHELL- " + line + " (zv)";
  int pid = vvfork(tag.c_str());
  if (pid < 0) return -1;
  if (pid == 0) {
    setpgid(0, 0);
    execvp(args[0], args.data());
    fprintf(stderr, "\n--ERROR: could not run %s: %s\n", args[0], strerror(errno));
    _exit(127);
  }
  int status = 0;
  lead_own_group(pid);
  // Unlike the wait in safe_system, this one has no time limit.
  const int r = wait_for(pid, &status, true);
  forget_child_group(pid);
  const int failed = (r == -1 || status != 0) ? 1 : 0;
  return collect_child(line.c_str(), word.c_str(), pid, failed, r == pid ? status : 0, EXIT_ON_FAILURE);
}

int printf_system(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string command = formatted(fmt, ap);
  va_end(ap);
  return my_system(command.c_str());
}

int printf_system_direct(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string command = formatted(fmt, ap);
  va_end(ap);
  return run_shell_direct(command);
}

int printf_system_direct_check(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string command = formatted(fmt, ap);
  va_end(ap);
  int r = run_shell_direct(command);
  if (r != 0) printf_exit(1, stderr, "ERROR: Could not run %s\n", command.c_str());
  return r;
}

int check_configuration4program() { return 1; }

int check_program_is_installed(const char *program, const char *path, const char *, const char *address,
                               int mode) {
  const int install_allowed = atoigetenv("INSTALL_4_ZORVAK");
  if (address && strcmp(address, "built_in") == 0) return 1;
  if (path && file_exists(nullptr, path)) return 1;
  if (char *found = pg2path(program)) {
    vfree(found);
    return 1;
  }
  // Nothing is installed automatically: with INSTALL_4_ZORVAK set the
  // installing modes report the missing program and stop.
  const bool stop = mode == 1 || mode == 4 || ((mode == 3) && install_allowed);
  // Modes 1 and 4 report and stop, mode 0 warns and returns 0, and mode 2 returns 0 in silence.
  // Mode 3 acts like 2 unless INSTALL_4_ZORVAK is nonzero, when it reports and stops.
  if (!stop && (mode == 2 || mode == 3)) return 0;
  if (mode == 1 || mode == 4) check_configuration4program();
  fprintf(stderr, "\n#*****************************************************************");
  if (mode == 0) fprintf(stderr, "\n#WARNING [%s]", PROGRAM);
  else fprintf_error(stderr, "\n#ERROR [FATAL:%s]", PROGRAM);
  fprintf(stderr, "\n# The Program %s Needed by %s Could not be found", program ? program : "", PROGRAM);
  fprintf(stderr, "\n# If %s is installed on your system:", program ? program : "");
  fprintf(stderr, "\n#\t     -Make sure %s is in your $path:", program ? program : "");
  fprintf(stderr, "\n# If %s is NOT installed obtain a copy from:", program ? program : "");
  fprintf(stderr, "\n#\t%s\n#\n#", address ? address : "");
  fprintf(stderr, "\n# and install it manualy");
  if (const char *package = program2debian_package(program))
    fprintf(stderr, "\n# On Debian it is in the package %s (apt-get install %s)", package, package);
  fprintf(stderr, "\n******************************************************************\n");
  if (stop) myexit(1);
  return 0;
}

int pg_is_installed(const char *) { return 1; }

char *pg2path(const char *program) {
  if (program && strcmp(program, "zorvak") == 0) return new_string(running_executable());
  if (char *found = path_lookup(program)) return found;
  return path_lookup(program2debian_name(program));
}

std::string running_executable() {
  char buf[PATH_MAX];
  // readlink adds no terminator, so the length is taken from n.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, (size_t)n);
  char *found = path_lookup("zorvak");
  const std::string program = found ? found : "zorvak";
  vfree(found);
  return program;
}

namespace {
// Two names of one lock file, free and taken; a forked child inherits names made before the fork
// and so shares the turn.
std::string fork_free_name, fork_busy_name;

void write_flushed(FILE *stream, const char *fmt, va_list ap) {
  const std::string text = formatted(fmt, ap);
  if (stream) {
    fputs(text.c_str(), stream);
    // Flushed before fprintf_fork gives up its turn, or the text could come out later among that
    // of other processes.
    fflush(stream);
  }
}
}  // namespace

int fprintf_fork(FILE *stream, const char *fmt, ...) {
  std::string &free_name = fork_free_name, &busy_name = fork_busy_name;
  // The turn rests on rename being atomic: one process moves the file from free to busy, and the
  // others fail and retry about every millisecond until it is moved back.
  if (free_name.empty()) {
    free_name = vtmpnam(nullptr);
    busy_name = vtmpnam(nullptr);
    if (FILE *fp = open_output_stream(free_name.c_str(), "w")) fclose(fp);
  }
  while (rename(free_name.c_str(), busy_name.c_str()) != 0) usleep(1000);
  va_list ap;
  va_start(ap, fmt);
  write_flushed(stream, fmt, ap);
  va_end(ap);
  rename(busy_name.c_str(), free_name.c_str());
  return 0;
}

int fprintf_fork2(FILE *stream, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  write_flushed(stream, fmt, ap);
  va_end(ap);
  return 0;
}
