/*
 * Runs an outside program with redirected streams and waits for it: path and arguments are
 * prepared before the fork, the child sets up its folder and files and executes, and the parent
 * returns what wait_program reports, or -1 when no path is found.
 */
#include "analyses/program_io.h"

#include <fcntl.h>
#include <unistd.h>

#include "alnutil/files/program_runs.h"
#include "runtime/processes.h"

int run_program_io(const char *program, const std::vector<std::string> &args, const char *in_file,
                   const char *out_file, bool quiet, const char *dir)
{
  const std::string path = resolve_program(program ? program : "");
  if (path.empty()) return -1;
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(path.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  const int pid = vvfork(" -PROGRAM- (zv)");
  if (pid == 0) {
    // Changing folder first means relative file names below are taken from dir. Failures leave by
    // _exit, which skips the exit handlers and buffered output inherited from the parent.
    if (dir && chdir(dir) != 0) _exit(127);
    if (in_file) {
      int fd = open(in_file, O_RDONLY);
      if (fd < 0 || dup2(fd, 0) < 0) _exit(127);
      close(fd);
    }
    if (out_file) {
      int fd = open(out_file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
      close(fd);
    }
    if (quiet) {
      int fd = open("/dev/null", O_WRONLY);
      if (fd >= 0) dup2(fd, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  return wait_program(pid);
}

std::string program_line(const char *program, const std::vector<std::string> &args)
{
  std::string line = program ? program : "";
  for (const std::string &a : args) line += " " + a;
  return line;
}
