#pragma once
// What the aligner's benchmark programs share: the sizes named on the
// command line, and one measured case run in a child process (so that its
// peak resident size is its own), which reports its figures through a pipe.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// The whole numbers of the command line, or fallback when there are none.
inline std::vector<int> bench_sizes(int argc, char **argv, std::vector<int> fallback) {
  std::vector<int> sizes;
  for (int k = 1; k < argc; k++) sizes.push_back(atoi(argv[k]));
  return sizes.empty() ? fallback : sizes;
}

// What a child wrote (its first 255 bytes) and its peak resident size in MB.
struct Bench_child {
  std::string text;
  double rss_mb = 0;
};

// Runs work(fd) in a child process that writes its figures to fd.
template <class F>
Bench_child bench_in_child(F work) {
  int pipefd[2];
  if (pipe(pipefd) != 0) exit(1);
  const pid_t pid = fork();
  if (pid < 0) exit(1);
  if (pid == 0) {
    close(pipefd[0]);
    work(pipefd[1]);
    _exit(0);
  }
  close(pipefd[1]);
  char buffer[256] = {0};
  const ssize_t got = read(pipefd[0], buffer, sizeof buffer - 1);
  close(pipefd[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  Bench_child c;
  if (got > 0) c.text = buffer;
  c.rss_mb = usage.ru_maxrss / 1024.0;
  return c;
}
