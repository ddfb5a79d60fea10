// Lock files, forked children, shell commands, embedded scripts and the
// run's end. Every scenario starts up, forks or exits: each runs in a child
// process of its own (run_in_child) with its own folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/tests/files_test_dirs.h"
#include "process_test_start.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/locks.h"
#include "base/memory.h"
#include "system/outside_programs.h"
#include "system/processes.h"
#include "system/scripts.h"
#include "system/tmp_files.h"

namespace {

// Text of this process's own file of the given kind. A null from lock becomes an empty string, so
// a comparison with an empty string passes for a missing file as well as for an empty one.
std::string own_file(int kind) {
  char *text = lock(getpid(), kind, LREAD, nullptr);
  std::string s = text ? text : "";
  vfree(text);
  return s;
}

// Regular files left anywhere below a folder.
std::vector<std::string> files_below(const std::string &dir) {
  std::vector<std::string> out;
  // With an error code the iterator does not throw: a missing folder gives the end iterator at
  // once, and the result is empty.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) out.push_back(it->path().string());
  return out;
}

// True when the process is gone (or a zombie) within a second.
bool ends_soon(int pid) {
  for (int i = 0; i < 100; i++) {
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    // The process name in parentheses may itself hold a closing one, so the last is taken; the
    // state letter follows it, as in "12 (sleep) Z".
    const size_t close = stat.rfind(')');
    // An empty text counts as gone, since the /proc entry disappears with the process. A zombie
    // counts too: it no longer runs and just waits to be collected.
    if (stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0)) return true;
    usleep(10000);
  }
  return false;
}

std::string joined(const std::vector<std::string> &v) {
  std::string s;
  for (const std::string &x : v) s += x + "\n";
  return s;
}

}  // namespace

// Files are keyed by pid and kind, so invented pids such as 42 and 77 will do. LAPPEND with a null
// format adds a single space, hence the space after "a 1" and the newline; LWRITE replaces the old
// text. shift_lock returns 1 after a move and 0 when there is no source, and must not use the
// moved text as a format. clean_exit_started is global and has to go back to 0, or later appends
// would be dropped.
TEST(Locks, FilesActionsAndNames) {
  const std::string d = new_test_dir("locks");
  IN_CHILD("", {
    start_in(d);
    char *name = lock2name(42, LERROR);
    char host[1024] = {0};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(std::string(name), std::string(get_lockdir_4_zorvak()) + "/.42." + host + ".error4zorvak");
    vfree(name);
    EXPECT_EQ(lock(42, LWARNING, LCHECK, nullptr), nullptr);
    EXPECT_NE(lock(42, LWARNING, LAPPEND, "a %d\n", 1), nullptr);
    EXPECT_NE(lock(42, LWARNING, LAPPEND, nullptr), nullptr);
    char *text = lock(42, LWARNING, LREAD, nullptr);
    EXPECT_STREQ(text, "a 1\n ");
    vfree(text);
    lock(42, LWARNING, LWRITE, "new\n");
    text = lock(42, LWARNING, LREAD, nullptr);
    EXPECT_STREQ(text, "new\n");
    vfree(text);
    // moved unchanged, percent signs included; the source is gone
    lock(42, LERROR, LWRITE, "42 -- ERROR: 100%% %%s done\n");
    lock(getpid(), LERROR, LWRITE, "first\n");
    EXPECT_EQ(shift_lock(42, getpid(), LERROR, LERROR, LAPPEND), 1);
    EXPECT_EQ(own_file(LERROR), "first\n42 -- ERROR: 100% %s done\n");
    EXPECT_EQ(lock(42, LERROR, LCHECK, nullptr), nullptr);
    EXPECT_EQ(shift_lock(42, getpid(), LERROR, LERROR, LAPPEND), 0);
    EXPECT_NE(lock(42, LWARNING, LRELEASE, nullptr), nullptr);
    EXPECT_EQ(lock(42, LWARNING, LCHECK, nullptr), nullptr);
    // while the exit handler runs, nothing is appended
    clean_exit_started = 1;
    EXPECT_EQ(lock(getpid(), LERROR, LAPPEND, "late\n"), nullptr);
    clean_exit_started = 0;
    EXPECT_EQ(own_file(LERROR), "first\n42 -- ERROR: 100% %s done\n");
    lock(getpid(), LERROR, LRELEASE, nullptr);
    // the own lock file holds the parent's pid
    EXPECT_EQ(own_file(LLOCK), std::to_string(getppid()) + "\n");
    EXPECT_EQ(has_error_lock(), 0);
    add_warning(nullptr, "w");
    EXPECT_EQ(has_warning_lock(), 1);
    lock(77, LLOCK, LWRITE, "1\n");
    lock(77, LERROR, LWRITE, "e\n");
    EXPECT_EQ(release_all_locks(77), 1);
    EXPECT_EQ(lock(77, LLOCK, LCHECK, nullptr), nullptr);
    EXPECT_EQ(lock(77, LERROR, LCHECK, nullptr), nullptr);
    lock(getpid(), LWARNING, LRELEASE, nullptr);
  });
}

// A fatal call ends its process, so each case has a child of its own.
TEST(Locks, UnknownKindOrActionIsFatal) {
  const std::string d = new_test_dir("unknown");
  const struct {
    int kind, action;
    const char *message;
  } cases[] = {{99, LREAD, "Unknown type for lock"}, {LLOCK, 61, "Unknown action for LOCK"}};
  for (const auto &c : cases) {
    Child_result r = run_in_child([&] {
      start_in(d);
      lock(getpid(), c.kind, c.action, nullptr);
      // Reached when lock returns, so a status of 7 instead of 1 tells that the call was not
      // fatal.
      _exit(7);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  Child_result r = run_in_child([&] {
    start_in(d);
    shift_lock(1, 2, LERROR, LERROR, LREAD);
    _exit(7);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Unsupported type for shift_lock"), std::string::npos) << r.err;
}

// Large pids are marked like small ones: set_pid gives back 4194000, and pid_is_active finds it
// until declare_pidtable empties the table. A pid of 0 comes back as 0.
TEST(Locks, ProcessTableHasNoPidCap) {
  const std::string d = new_test_dir("pidtable");
  IN_CHILD("", {
    start_in(d);
    EXPECT_EQ(set_pid(0), 0);
    EXPECT_EQ(set_pid(4194000), 4194000);
    EXPECT_EQ(pid_is_active(4194000), 1);
    declare_pidtable();
    EXPECT_EQ(pid_is_active(4194000), 0);
    EXPECT_EQ(assert_pid(4194304), 1);
  });
}

// The child's lock file holds the parent's pid and the tag on one line; the parent's file gains
// the child's pid on a line of its own. is_shellpid gives 1 for the tagged child and 0 for the
// parent. After vwaitpid the child is no longer active, yet its lock file can still be read.
TEST(Locks, ForkWithTagRecordsBothSides) {
  const std::string d = new_test_dir("forktag");
  IN_CHILD("", {
    start_in(d);
    int pid = vvfork(" -SHELL- ls (zv)");
    if (pid == 0) _exit(0);
    int status;
    EXPECT_EQ(vwaitpid(pid, &status, 0), pid);
    char *child = lock(pid, LLOCK, LREAD, nullptr);
    EXPECT_STREQ(child, (std::to_string(getpid()) + " -SHELL- ls (zv)\n").c_str());
    vfree(child);
    EXPECT_EQ(is_shellpid(pid), 1);
    EXPECT_EQ(is_shellpid(getpid()), 0);
    EXPECT_EQ(own_file(LLOCK), std::to_string(getppid()) + "\n" + std::to_string(pid) + "\n");
    EXPECT_EQ(pid_is_active(pid), 0);
  });
}

// A lock file lists the parent's pid first and the children after it, so 900001 names itself as
// its own child, and following that entry would go round in a circle. get_child_list returns 0 and
// removes the files of 900001, which this process lists, but not those of 900002, which it does
// not. A second walk then leaves its marks empty.
TEST(Locks, CycleClearsOnlyTheRunsOwnFiles) {
  const std::string d = new_test_dir("cycle");
  IN_CHILD("WARNING Lock System not solved correctly\\.", {
    start_in(d);
    const int self = getpid();
    lock(self, LLOCK, LAPPEND, "%d\n", 900001);
    lock(900001, LLOCK, LWRITE, "%d\n%d\n", self, 900001);  // lists itself
    lock(900001, LERROR, LWRITE, "x\n");
    lock(900002, LLOCK, LWRITE, "1\n");  // another run's process in the folder
    Pid_marks marks;
    EXPECT_EQ(get_child_list(self, marks), 0);
    EXPECT_EQ(lock(900001, LLOCK, LCHECK, nullptr), nullptr);
    EXPECT_EQ(lock(900001, LERROR, LCHECK, nullptr), nullptr);
    EXPECT_NE(lock(900002, LLOCK, LCHECK, nullptr), nullptr);
    Pid_marks again;
    EXPECT_EQ(get_child_list(self, again), 0);  // no further walks
    EXPECT_TRUE(again.empty());
    lock(900002, LLOCK, LRELEASE, nullptr);
  });
}

// This process has the children 900011 and 900012, and 900013 is below 900011, so the walk must
// mark four pids. kill_child_pid then removes the files of the three others and moves the warning
// of the deepest one into this process's own file.
TEST(Locks, WalkFollowsGrandchildren) {
  const std::string d = new_test_dir("walk");
  IN_CHILD("", {
    start_in(d);
    const int self = getpid();
    lock(self, LLOCK, LAPPEND, "%d\n%d\n", 900011, 900012);
    lock(900011, LLOCK, LWRITE, "%d\n%d\n", self, 900013);
    lock(900012, LLOCK, LWRITE, "%d\n", self);
    lock(900013, LLOCK, LWRITE, "%d\n", 900011);
    lock(900013, LWARNING, LWRITE, "900013 -- WARNING: deep\n");
    Pid_marks marks;
    EXPECT_EQ(get_child_list(self, marks), 0);
    EXPECT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks.count(900013), 1u);
    kill_child_pid(self);
    for (int p : {900011, 900012, 900013})
      for (int k : {LLOCK, LERROR, LWARNING}) EXPECT_EQ(lock(p, k, LCHECK, nullptr), nullptr) << p;
    EXPECT_EQ(own_file(LWARNING), "900013 -- WARNING: deep\n");
    lock(self, LWARNING, LRELEASE, nullptr);
  });
}

// printf_exit ends the child with status 1, vwait in the parent sees the failure and ends the run,
// and the root prints the trace with the child's lines. The back-references tie the ERROR, COM and
// STACK lines to one pid, and the arrow in STACK leads to that same pid.
TEST(Processes, ChildErrorClimbsAndTheRootEndsWithTheTrace) {
  const std::string d = new_test_dir("climb");
  Child_result r = run_in_child([&] {
    start_in(d);
    int pid = vvfork(nullptr);
    if (pid == 0) printf_exit(1, stderr, "child went wrong %s", "here");
    vwait(nullptr);
    _exit(7);  // not reached: the failed child ends the parent
  });
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("FULL TRACE BACK PID: [0-9]+")));
  EXPECT_TRUE(std::regex_search(r.err, std::regex("([0-9]+) -- ERROR: child went wrong here\n\\1 -- COM: zorvak \n"
                                                   "\\1 -- STACK: [0-9]+ -> \\1\n")))
      << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("\n# TERMINATION STATUS: FAILURE \\[PROGRAM: ZORVAK pid")));
  EXPECT_EQ(joined(files_below(d + "tmp")), "");
}

// A child whose parent ended without waiting for it (a run ended by a
// signal) leaves no lock or error file behind: nobody would collect them.
TEST(Processes, OrphanedChildLeavesNoMessageFiles) {
  const std::string d = new_test_dir("orphan");
  // Static, so that the exit step below can use it without a capture. It is set in a statement of
  // its own because an initialiser would run just once if the test were repeated in one process.
  static std::string marker;
  marker = d + "orphan_pid";
  run_in_child([&] {
    start_in(d);
    // Taken before the fork: in the child getppid gives this value until the parent has ended.
    const int parent = getpid();
    if (vvfork(nullptr) == 0) {
      while (getppid() == parent) usleep(1000);
      // the last end-of-run step: the pid, once its own files are settled
      add_exit_step([](int) {
        // The pid is written under another name and renamed once the stream is closed, so the
        // waiting test cannot read a half-written marker.
        std::ofstream(marker + ".tmp") << getpid();
        rename((marker + ".tmp").c_str(), marker.c_str());
      });
      printf_exit(1, stderr, "orphan went wrong");
    }
    _exit(0);  // no end-of-run: the child is not ended with it
  });
  // The orphan is not a child of the test process and cannot be waited for, so its marker is
  // polled for, 1000 times 10 ms or about ten seconds.
  for (int i = 0; i < 1000 && !std::filesystem::exists(marker); i++) usleep(10000);
  std::ifstream in(marker);
  std::string pid;
  ASSERT_TRUE(std::getline(in, pid)) << "the orphan did not end";
  // Message files are named with a dot, the pid and another dot; searching with both dots keeps 42
  // from matching 421.
  for (const std::string &f : files_below(d))
    EXPECT_EQ(f.find("/." + pid + "."), std::string::npos) << f;
}

TEST(Processes, WarningsOfWaitedChildrenAreRecapitulated) {
  const std::string d = new_test_dir("recap");
  IN_CHILD("MESSAGES RECAPITULATION[^\n]*\n[0-9]+ -- WARNING: from the child\n", {
    start_in(d);
    if (vvfork(nullptr) == 0) {
      add_warning(nullptr, "from the child");
      // Ends with exit, not _exit, so that the child's exit handlers run before the parent
      // collects it.
      exit(0);
    }
    int status = -1;
    EXPECT_GT(vwait(&status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(vwait(nullptr), -1);
    char *t = vtmpnam(nullptr);
    write_text(t, "temporary");
  });
  EXPECT_EQ(joined(files_below(d + "tmp")), "");
}

TEST(Processes, UncollectedChildLinesReachTheRecapitulation) {
  const std::string d = new_test_dir("uncollected");
  IN_CHILD("MESSAGES RECAPITULATION[^\n]*\n[0-9]+ -- WARNING: never waited for\n", {
    start_in(d);
    int pid = vvfork(nullptr);
    if (pid == 0) {
      add_warning(nullptr, "never waited for");
      // _exit skips the child's end of run, and the parent collects it with plain waitpid instead
      // of vwait, so the warning stays in the child's file until the parent's own end picks it up.
      _exit(0);
    }
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  });
  EXPECT_EQ(joined(files_below(d + "tmp")), "");
}

// RETURN_ON_FAILURE is set before the fork so that the child has it too. vwait then returns with a
// non-zero status instead of ending the parent, and the child's line, still marked ERROR, lands in
// the warning file while the error file stays empty.
TEST(Processes, ReturnOnFailureTurnsErrorsIntoWarnings) {
  const std::string d = new_test_dir("return");
  IN_CHILD("", {
    start_in(d);
    setenv("RETURN_ON_FAILURE", "1", 1);
    if (vvfork(nullptr) == 0) printf_exit(1, nullptr, "soft");
    int status = 0;
    vwait(&status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(own_file(LERROR), "");
    EXPECT_NE(own_file(LWARNING).find("-- ERROR: soft"), std::string::npos);
    lock(getpid(), LWARNING, LRELEASE, nullptr);
    unsetenv("RETURN_ON_FAILURE");
  });
}

// The count that vwait_npid returns is fed back in with one added for the new child. When 3 goes
// in, less than 3 must come out, so at least one child has been waited for. The call with 0 and 0
// waits for the rest, after which vwait finds none and gives -1.
TEST(Processes, WaitForManyChildren) {
  const std::string d = new_test_dir("npid");
  IN_CHILD("", {
    start_in(d);
    int running = 0;
    for (int i = 0; i < 6; i++) {
      if (vvfork(nullptr) == 0) _exit(0);
      running = vwait_npid(running + 1, 3, 2);
      EXPECT_LT(running, 3);
    }
    EXPECT_EQ(vwait_npid(running, 0, 0), 0);
    EXPECT_EQ(vwait(nullptr), -1);
  });
}

// A marker inside the command says what a failure does. IGNORE_FAILURE records nothing, and
// RETURN_ON_FAILURE leaves an ERROR line among the warnings; both return 1, not the command's own
// 3. The two SCRATCH_FILE words must become the same name, so the output is that name, a space and
// the name again, without the word after the marker.
TEST(Processes, SafeSystemPolicies) {
  const std::string d = new_test_dir("policies");
  IN_CHILD("", {
    start_in(d);
    EXPECT_EQ(safe_system("true"), 0);
    EXPECT_EQ(safe_system("exit 3 ::IGNORE_FAILURE::"), 1);
    EXPECT_EQ(own_file(LERROR), "");
    EXPECT_EQ(own_file(LWARNING), "");
    EXPECT_EQ(safe_system("exit 3 ::RETURN_ON_FAILURE::"), 1);
    EXPECT_EQ(own_file(LERROR), "");
    EXPECT_TRUE(std::regex_search(own_file(LWARNING), std::regex("[0-9]+ -- ERROR: UNSPECIFIED UNSPECIFIED\n")));
    lock(getpid(), LWARNING, LRELEASE, nullptr);
    // one scratch name for every occurrence; the marker text is not run
    EXPECT_EQ(safe_system("echo SCRATCH_FILE SCRATCH_FILE > out ::EXIT_ON_FAILURE:: ignored"), 0);
    std::string out = read_text("out");
    ASSERT_NE(out.find(' '), std::string::npos);
    EXPECT_EQ(out.substr(0, out.find(' ')) + "\n", out.substr(out.find(' ') + 1));
    EXPECT_NE(out.find("_ZVtmp"), std::string::npos);
  });
}

TEST(Processes, FailingCommandEndsTheRunWithUnspecifiedLines) {
  const std::string d = new_test_dir("unspecified");
  Child_result r = run_in_child([&] {
    start_in(d);
    // There is no marker, so the failure is fatal: the run ends with 1, not with the command's 4,
    // and 7 would mean that safe_system returned.
    safe_system("exit 4");
    _exit(7);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::regex_search(r.err, std::regex("([0-9]+) -- ERROR: UNSPECIFIED UNSPECIFIED\n\\1 -- COM: exit 4\n"
                                                   "\\1 -- STACK: [0-9]+ -> \\1\n")))
      << r.err;
  EXPECT_EQ(joined(files_below(d + "tmp")), "");
}

// A program of "-other_pg" that fails without an error file of its own is
// named, with how it ended, after the UNSPECIFIED lines.
TEST(Processes, FailedProgramIsNamedWithHowItEnded) {
  const std::string d = new_test_dir("named_failure");
  // The lines go into a regular expression, hence the escaped parentheses around Killed. In the
  // second case $$ is the shell's own pid, so sh is ended by signal 9 and has no exit status to
  // report.
  const struct {
    std::vector<const char *> args;
    const char *line;
  } cases[] = {
      {{"sh", "-c", "exit 3"}, "the program sh ended with exit status 3"},
      {{"sh", "-c", "kill -9 $$"}, "the program sh ended with signal 9 \\(Killed\\)"},
  };
  for (const auto &c : cases) {
    Child_result r = run_in_child([&] {
      start_in(d);
      std::vector<char *> argv;
      for (const char *w : c.args) argv.push_back(const_cast<char *>(w));
      my_system_cl((int)argv.size(), argv.data());
      _exit(7);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_search(r.err, std::regex("([0-9]+) -- ERROR: UNSPECIFIED UNSPECIFIED\n\\1 -- COM: sh .*\n"
                                                     "\\1 -- STACK: [0-9]+ -> \\1\n\\1 -- ERROR: " +
                                                     std::string(c.line) + "\n")))
        << r.err;
  }
}

// my_system passes x,y;z on as three words. count.pl gets b, a and b, so b has 2 of 3 lines,
// 0.667, and a has 1, 0.333. printf_system_direct hands back the command's own status, 5, where
// safe_system would give 1.
TEST(Processes, MySystemWordsPipesAndQuotes) {
  const std::string d = new_test_dir("mysystem");
  IN_CHILD("", {
    start_in(d);
    EXPECT_EQ(my_system("echo x,y;z > words"), 0);
    EXPECT_EQ(read_text("words"), "x y z\n");
    // the program word after a pipe is resolved too: an embedded script
    EXPECT_EQ(my_system("printf 'b\\na\\nb\\n' | count.pl -col 1 > counts"), 0);
    EXPECT_EQ(read_text("counts"), "b 2 0.667\na 1 0.333\n");
    // a quoted name stays one word: its shell characters do nothing
    write_text("we;ird $(touch pwned)", "kept\n");
    char *q = shell_quote("we;ird $(touch pwned)");
    EXPECT_EQ(printf_system("cat %s > copy", q), 0);
    vfree(q);
    EXPECT_EQ(read_text("copy"), "kept\n");
    EXPECT_FALSE(path_exists("pwned"));
    EXPECT_EQ(printf_system_direct("exit %d", 5), 5);
  });
}

TEST(Processes, DirectRunnersAndForkWriter) {
  const std::string d = new_test_dir("direct");
  Child_result r = run_in_child([&] {
    start_in(d);
    FILE *fp = fopen("shared", "w");
    // Both writers add to the same open stream, and after fclose each line must be in the file
    // once, in the order of the calls.
    fprintf_fork(fp, "one %d\n", 1);
    fprintf_fork2(fp, "two\n");
    fclose(fp);
    EXPECT_EQ(read_text("shared"), "one 1\ntwo\n");
    EXPECT_EQ(printf_system_direct_check("true"), 0);
    printf_system_direct_check("exit %d", 2);
    _exit(7);
  });
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("--ERROR:  : Could not run exit 2"), std::string::npos) << r.err;
  EXPECT_EQ(joined(files_below(d + "tmp")), "");
}

// Runs in the test process itself, without start-up. A single quote cannot stand inside single
// quotes, so shell_quote closes them, adds an escaped quote and opens them again.
// check_program_is_installed accepts an absent program when its fourth argument is built_in.
TEST(Processes, ShellQuoteAndProgramLookup) {
  char *q = shell_quote("it's");
  EXPECT_STREQ(q, "'it'\\''s'");
  vfree(q);
  char *p = pg2path("sh");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(std::string(p).size() > 3 && std::string(p).substr(std::string(p).size() - 3) == "/sh");
  vfree(p);
  EXPECT_EQ(pg2path("zv_no_such_program_here"), nullptr);
  EXPECT_EQ(check_program_is_installed("zv_no_such_program_here", nullptr, nullptr, "built_in", 1), 1);
  EXPECT_EQ(check_program_is_installed("sh", nullptr, nullptr, nullptr, 1), 1);
  EXPECT_EQ(check_configuration4program(), 1);
}

// The aligner itself is the running program, one name, whatever the search
// path holds.
TEST(Processes, TheAlignerItselfIsTheRunningProgram) {
  char exe[4096];
  // readlink adds no closing zero, so one byte of the buffer is kept free for it.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  // Copied before setenv, which may invalidate the pointer from getenv. PATH is put back at the
  // end because this test changes the gtest process itself.
  const std::string path = getenv("PATH");
  setenv("PATH", "/nonexistent", 1);
  // PATH now leads nowhere, so this result cannot come from a search of it.
  char *p = pg2path("zorvak");
  EXPECT_STREQ(p, exe);
  vfree(p);
  EXPECT_EQ(check_program_is_installed("zorvak", nullptr, nullptr, nullptr, 2), 1);
  setenv("PATH", path.c_str(), 1);
}

TEST(Processes, MissingProgramModes) {
  const std::string d = new_test_dir("missing");
  IN_CHILD("#WARNING \\[ZORVAK\\]\n# The Program zv_absent Needed by ZORVAK Could not be found", {
    start_in(d);
    EXPECT_EQ(check_program_is_installed("zv_absent", nullptr, nullptr, nullptr, 2), 0);
    EXPECT_EQ(check_program_is_installed("zv_absent", nullptr, nullptr, nullptr, 3), 0);
    EXPECT_EQ(check_program_is_installed("zv_absent", nullptr, nullptr, nullptr, 0), 0);
  });
  // nothing is installed automatically: the installing mode reports and stops
  for (int mode : {1, 3, 4}) {
    // Mode 3 returned 0 above, where no address was given; with an address and INSTALL_4_ZORVAK
    // set it stops the run as 1 and 4 do.
    Child_result r = run_in_child([&] {
      start_in(d);
      setenv("INSTALL_4_ZORVAK", "1", 1);
      check_program_is_installed("zv_absent", nullptr, nullptr, "https://example.invalid/zv_absent", mode);
      _exit(7);
    });
    EXPECT_EQ(r.status, 1) << mode;
    EXPECT_NE(r.err.find("# The Program zv_absent Needed by ZORVAK Could not be found"), std::string::npos);
    EXPECT_EQ(r.err.find("Zorvak will make an attempt to install"), std::string::npos);
  }
}

TEST(OutsidePrograms, DebianNamesAndPackages) {
  const struct {
    const char *program, *debian_name, *package;
  } cases[] = {
      {"dialign-t", "dialign-tx", "dialign-tx"}, {"clustalw2", "clustalw", "clustalw"},
      {"probconsRNA", "probcons-RNA", "probcons"}, {"blastz", "lastz", "lastz"},
      {"hhalign", nullptr, "hhsuite"},           {"pcma", nullptr, nullptr},
      {nullptr, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    const char *name = program2debian_name(c.program), *package = program2debian_package(c.program);
    // EXPECT_STREQ takes null as equal just to null, so hhalign must have a package but no other
    // name, and pcma and a null program neither. The message swaps a null program for a word,
    // since a null char pointer must not be streamed.
    EXPECT_STREQ(name, c.debian_name) << (c.program ? c.program : "null");
    EXPECT_STREQ(package, c.package) << (c.program ? c.program : "null");
  }
}

// Debian's programs under the names the method table uses: the older name
// wins where it is installed, Debian's name serves where it is not.
TEST(OutsidePrograms, OlderNamesRunDebiansPrograms) {
  // Needs dialign-tx and clustalw installed in the system folders, to which PATH is cut down so
  // that the expected path is known. While no clustalw2 is found there, the name leads to Debian's
  // clustalw; once bin/clustalw2 exists and bin is on PATH, that file is chosen.
  const std::string d = new_test_dir("debian_names");
  IN_CHILD("", {
    start_in(d);
    setenv("PATH", "/usr/bin:/bin", 1);
    char *p = pg2path("dialign-t");
    EXPECT_STREQ(p, "/usr/bin/dialign-tx");
    vfree(p);
    EXPECT_EQ(check_program_is_installed("clustalw2", nullptr, nullptr, nullptr, 4), 1);
    my_system("clustalw2 -help > help ::IGNORE_FAILURE::");
    EXPECT_NE(read_text("help").find("CLUSTAL"), std::string::npos);
    // an installed older name is the one run
    std::filesystem::create_directories("bin");
    write_text("bin/clustalw2", "#!/bin/sh\necho older\n");
    chmod("bin/clustalw2", 0700);
    setenv("PATH", (std::filesystem::current_path().string() + "/bin:/usr/bin:/bin").c_str(), 1);
    p = pg2path("clustalw2");
    EXPECT_EQ(std::string(p), std::filesystem::current_path().string() + "/bin/clustalw2");
    vfree(p);
  });
}

TEST(OutsidePrograms, MissingProgramNamesItsPackage) {
  const std::string d = new_test_dir("package");
  for (const char *program : {"hhalign", "pcma"}) {
    Child_result r = run_in_child([&] {
      start_in(d);
      // This folder is never made, so a copy of the program installed on the machine is not found.
      setenv("PATH", (d + "nothing").c_str(), 1);
      check_program_is_installed(program, nullptr, nullptr, "https://example.invalid", 4);
      _exit(7);
    });
    EXPECT_EQ(r.status, 1) << program;
    EXPECT_NE(r.err.find(std::string("# The Program ") + program + " Needed by ZORVAK Could not be found"),
              std::string::npos)
        << r.err;
    // hhalign has a Debian package and pcma has none. Comparing with this flag checks both sides:
    // the hint must be there for the first, and apt-get must not appear for the second.
    const bool packaged = !strcmp(program, "hhalign");
    EXPECT_EQ(r.err.find("package hhsuite (apt-get install hhsuite)") != std::string::npos, packaged) << r.err;
    EXPECT_EQ(r.err.find("apt-get") != std::string::npos, packaged) << r.err;
  }
}

// Outside children run with one thread and within the time limit: past it
// the whole process group is ended (SIGTERM, then SIGKILL for one that
// ignores it) with a warning, and the command counts as failed.
TEST(OutsidePrograms, OneThreadAndTheTimeLimit) {
  // The command must see one thread although this process has 8 set. Under the one-second limit
  // two sleeps of 30 seconds are started, one in the background with its pid saved; the 10-second
  // bound and ends_soon show that neither ran on. The next command ignores SIGTERM, so it takes
  // SIGKILL, and its bound of 20 counts from the same start. A limit of 0 means none, so sleep 1
  // finishes.
  const std::string d = new_test_dir("limit");
  IN_CHILD("sleep did not finish within 1 seconds and was ended \\[OUTSIDE_TIME_LIMIT_4_ZORVAK\\]", {
    start_in(d);
    setenv("OMP_NUM_THREADS", "8", 1);
    EXPECT_EQ(safe_system("echo $OMP_NUM_THREADS > threads"), 0);
    EXPECT_EQ(read_text("threads"), "1\n");
    setenv("OUTSIDE_TIME_LIMIT_4_ZORVAK", "1", 1);
    EXPECT_EQ(safe_system("true"), 0);
    const time_t start = time(nullptr);
    EXPECT_EQ(safe_system("sleep 30 & echo $! > grandchild; sleep 30 ::IGNORE_FAILURE::"), 1);
    EXPECT_LT(time(nullptr) - start, 10);
    const int grandchild = atoi(read_text("grandchild").c_str());
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(ends_soon(grandchild));
    EXPECT_EQ(safe_system("trap '' TERM; sleep 30 ::IGNORE_FAILURE::"), 1);
    EXPECT_LT(time(nullptr) - start, 20);
    setenv("OUTSIDE_TIME_LIMIT_4_ZORVAK", "0", 1);
    EXPECT_EQ(outside_time_limit(), 0);
    EXPECT_EQ(safe_system("sleep 1"), 0);
  });
  // The limit must be a plain number: 1h is refused with a message and status 1 instead of being
  // read as 1, although the command itself would succeed.
  Child_result r = run_in_child([&] {
    start_in(d);
    setenv("OUTSIDE_TIME_LIMIT_4_ZORVAK", "1h", 1);
    safe_system("true");
    _exit(7);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("OUTSIDE_TIME_LIMIT_4_ZORVAK=1h is not a number of seconds"), std::string::npos) << r.err;
}

// unpack_perl_script adds one entry to the table and returns the new size, so a call's entry sits
// at the returned value minus one. A word that is no embedded script, such as ls, keeps its name
// and gets the kind shell. EndList at 34 closes the list of names, which makes 33 the index of the
// last script.
TEST(Scripts, UnpackedCopyIsATemporaryExecutablePerlFile) {
  const std::string d = new_test_dir("unpack");
  IN_CHILD("Local Copy of count\\.pl detected \\[Debug mode\\]\\. DELETE this file", {
    start_in(d);
    std::vector<Program_word> table;
    EXPECT_EQ(unpack_perl_script("clustalw_aln2fasta_aln.pl", &table), 1);
    const Program_word &w = table[0];
    EXPECT_EQ(w.kind, "unpack");
    EXPECT_NE(w.path.find("_ZVtmp.pl"), std::string::npos);
    EXPECT_EQ(read_text(w.path).substr(0, 20), "#!/usr/bin/env perl\n");
    struct stat s;
    ASSERT_EQ(stat(w.path.c_str(), &s), 0);
    EXPECT_TRUE(s.st_mode & S_IXUSR);
    EXPECT_EQ(unpack_perl_script("ls", &table), 2);
    EXPECT_EQ(table[1].path, "ls");
    EXPECT_EQ(table[1].kind, "shell");
    // debug mode: an executable local copy is run instead
    write_text("count.pl", "#!/bin/sh\necho local\n");
    chmod("count.pl", 0755);
    setenv("RUN_LOCAL_SCRIPT", "1", 1);
    EXPECT_EQ(unpack_perl_script("count.pl", &table), 3);
    EXPECT_EQ(table[2].path, "./count.pl");
    EXPECT_EQ(unpack_perl_script("rec_sum.pl", &table), 4);
    EXPECT_EQ(table[3].kind, "local");
    unsetenv("RUN_LOCAL_SCRIPT");
    EXPECT_EQ(perl_script_index("any_file2unix_file.pl"), 33);
    EXPECT_STREQ(PerlScriptName[34], "EndList");
  });
}

// Both commands name count.pl, yet just one .pl file may be found: the second has to reuse the
// copy that the first unpacked. The files are counted inside the child, before the run's end
// clears the temporary folder.
TEST(Scripts, ProgramWordIsUnpackedOnce) {
  const std::string d = new_test_dir("once");
  IN_CHILD("", {
    start_in(d);
    EXPECT_EQ(my_system("echo 1 | count.pl > a"), 0);
    EXPECT_EQ(my_system("echo 2 | count.pl > b"), 0);
    int scripts = 0;
    for (const std::string &f : files_below(get_tmp_4_zorvak()))
      if (f.size() > 3 && f.substr(f.size() - 3) == ".pl") scripts++;
    EXPECT_EQ(scripts, 1);
  });
}

// The path of an unpacked script goes into the command line quoted: a
// temporary folder whose name holds shell syntax runs nothing.
TEST(Scripts, UnpackedScriptPathIsQuoted) {
  // The closing slash is needed because start_in joins its folder names straight on; start_in also
  // creates this folder.
  const std::string d = new_test_dir("quoted") + "we;ird $(touch pwned)/";
  IN_CHILD("", {
    start_in(d);
    EXPECT_EQ(my_system("echo 1 | count.pl > a"), 0);
    EXPECT_EQ(read_text("a"), "1 1 1.000\n");
    EXPECT_FALSE(path_exists("pwned"));
    EXPECT_FALSE(path_exists(d + "pwned"));
  });
}

TEST(Scripts, UnpackOneIntoTheWorkingFolder) {
  const std::string d = new_test_dir("unpack_one");
  Child_result r = run_in_child([&] {
    start_in(d);
    unpack_all_perl_script("count.pl");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "\nUnpack Script count.pl\n");
  std::vector<std::string> left = files_below(d + "work");
  ASSERT_EQ(left.size(), 1u) << joined(left);
  EXPECT_EQ(std::filesystem::path(left[0]).filename(), "count.pl");
}

// Three things are there to be cleared when the signal comes: a temporary file, the warning file
// of a child collected with plain wait, and this process's own pending error.
TEST(RunEnd, KilledBySigtermLeavesNoFile) {
  const std::string d = new_test_dir("sigterm");
  Child_result r = run_in_child([&] {
    start_in(d);
    write_text(vtmpnam(nullptr), "temporary");
    if (vvfork(nullptr) == 0) {
      add_warning(nullptr, "child left this");
      _exit(0);
    }
    while (wait(nullptr) < 0 && errno == EINTR) {
    }
    lock(getpid(), LERROR, LAPPEND, "1 -- ERROR: pending\n");
    kill(getpid(), SIGTERM);
    _exit(7);
  });
  // The signal is turned into an exit status, 128 plus 15 or 143.
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_EQ(joined(files_below(d + "tmp")), "");
}

TEST(RunEnd, CrashLeavesItsLineForTheParent) {
  const std::string d = new_test_dir("crash");
  Child_result r = run_in_child([&] {
    start_in(d);
    // With NO the crash line still reaches the parent, but no dump file is written.
    setenv("ERRORFILE_4_ZORVAK", "NO", 1);
    if (vvfork(nullptr) == 0) raise(SIGSEGV);
    vwait(nullptr);
    _exit(7);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::regex_search(r.err, std::regex("[0-9]+ -- ERROR: COREDUMP: ZORVAK Version_7\\.31\\.a2f40d9")));
  EXPECT_NE(r.err.find("re-run your CL"), std::string::npos);
  EXPECT_FALSE(path_exists(d + "work/zorvak.ErrorReport"));
  EXPECT_EQ(joined(files_below(d + "tmp")), "");
  // with the default error file the crash dump is written, for the owner only
  r = run_in_child([&] {
    // NO was set in the first child's environment, which ended with it, so the default holds here.
    start_in(d);
    if (vvfork(nullptr) == 0) raise(SIGSEGV);
    vwait(nullptr);
    _exit(7);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\n#----- Dumped File: zorvak.ErrorReport\n"), std::string::npos) << r.err;
  const std::string dump = read_text(d + "work/zorvak.ErrorReport");
  EXPECT_EQ(dump.rfind("<ZorvakApplicationDump>\n<nature>error</nature>\n", 0), 0u);
  EXPECT_NE(dump.find("-- ERROR: COREDUMP"), std::string::npos);
  struct stat s;
  ASSERT_EQ(stat((d + "work/zorvak.ErrorReport").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600u);
}

// Here the root itself crashes and has no parent to collect its messages, so it prints them on its
// own: first the earlier error, then the COREDUMP line, both under the same pid. The temporary
// file must go as well.
TEST(RunEnd, RootCrashShowsItsErrorsAndLeavesNoFile) {
  const std::string d = new_test_dir("root_crash");
  Child_result r = run_in_child([&] {
    start_in(d);
    write_text(vtmpnam(nullptr), "temporary");
    fprintf_error(nullptr, "before the crash");
    raise(SIGSEGV);
    _exit(7);
  });
  // The expected status is the bare signal number, not 128 plus it as after SIGTERM.
  EXPECT_EQ(r.status, SIGSEGV) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("FULL TRACE BACK\n([0-9]+) -- ERROR: before the crash\n"
                                                   "\\1 -- COM: zorvak \n\\1 -- STACK: [0-9]+ -> \\1\n"
                                                   "\\1 -- ERROR: COREDUMP: ZORVAK")))
      << r.err;
  EXPECT_EQ(joined(files_below(d + "tmp")), "");
}

// The first child is stopped through the process table, and its warning moves into this process's
// file; the second is stopped through marks alone. kill_child_list sets the entry of the stopped
// child to -1 and that of the calling process to 0, without ending the caller.
TEST(Locks, KillChildrenFromTheTableAndFromMarks) {
  const std::string d = new_test_dir("kill");
  IN_CHILD("", {
    start_in(d);
    int a = vvfork(nullptr);
    if (a == 0) {
      add_warning(nullptr, "about to be stopped");
      for (;;) pause();
    }
    // wait until the child's warning line is written (not only its file made), then stop it
    auto child_warned = [a] {
      char *text = lock(a, LWARNING, LREAD, nullptr);
      bool done = text && strstr(text, "about to be stopped");
      vfree(text);
      return done;
    };
    for (int i = 0; i < 2000 && !child_warned(); i++) usleep(5000);
    EXPECT_EQ(kill_child_pid_pld(), 1);
    int status = 0;
    EXPECT_EQ(waitpid(a, &status, 0), a);
    EXPECT_TRUE(WIFEXITED(status) || WIFSIGNALED(status));
    EXPECT_EQ(pid_is_active(a), 0);
    EXPECT_NE(own_file(LWARNING).find("about to be stopped"), std::string::npos);
    lock(getpid(), LWARNING, LRELEASE, nullptr);
    int b = vvfork(nullptr);
    if (b == 0) {
      for (;;) pause();
    }
    Pid_marks marks = {{b, 1}, {(int)getpid(), 1}};
    kill_child_list(marks);
    EXPECT_EQ(marks[b], -1);
    EXPECT_EQ(marks[(int)getpid()], 0);
    EXPECT_EQ(vwaitpid(b, &status, 0), b);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM);
  });
}
