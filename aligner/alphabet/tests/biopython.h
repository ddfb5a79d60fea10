#pragma once
// Biopython's translate, run through tools/bio_translate.py by the
// system's Python: one protein line per input line ("!" when Biopython
// refuses the codons).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zvbio {

// Runs the helper on lines; false when it could not run.
inline bool translate(const std::vector<std::string> &lines, std::vector<std::string> *out) {
  char in_name[] = "/tmp/zv_bio_in_XXXXXX";
  int in = mkstemp(in_name);
  if (in < 0) return false;
  std::string text;
  for (const std::string &l : lines) text += l + "\n";
  bool written = write(in, text.data(), text.size()) == (ssize_t)text.size();
  lseek(in, 0, SEEK_SET);
  int fd[2];
  if (!written || pipe(fd) != 0) {
    close(in);
    unlink(in_name);
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(fd[1], 1);
    close(fd[0]);
    close(fd[1]);
    execl("/usr/bin/python3", "python3", ZV_ALPHABET_TEST_TOOLS "/bio_translate.py", (char *)nullptr);
    _exit(127);
  }
  close(fd[1]);
  close(in);
  unlink(in_name);
  std::string result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd[0], buffer, sizeof buffer)) > 0) result.append(buffer, (size_t)n);
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  out->clear();
  size_t start = 0;
  for (size_t p; (p = result.find('\n', start)) != std::string::npos; start = p + 1)
    out->push_back(result.substr(start, p - start));
  return out->size() == lines.size();
}

inline bool available() {
  std::vector<std::string> out;
  return access("/usr/bin/python3", X_OK) == 0 && translate({"ATG"}, &out) && out[0] == "M";
}

}  // namespace zvbio
