/*
 * Drives the reporting and ending of a run: error and warning lines, closing banners, exit steps
 * and signal handlers. Messages pass through a pair of connected functions, which here append to
 * two strings in memory and hand the text back, so the banners can be tested without files. Tests
 * that end the process do so in a child, whose exit status and stderr are matched; where the exit
 * handler matters, the child calls child_setup first. Flags, connections and environment variables
 * are shared by the whole process, so tests put them back.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "stream_text.h"

namespace {

// In-memory stand-in for the per-process error and warning files.
std::string files[2];
// Errors go to the first string. Any other kind goes to the second, so warnings and information
// share it in order of arrival.
std::string &file_of(int kind) { return files[kind == ZV_ERROR_FILE ? 0 : 1]; }
void mem_append(int kind, const char *line) { file_of(kind) += line; }
// An empty file reads as null, which is how the banners learn that there is nothing to print.
// Otherwise the text comes in a new accounted block, one byte longer for the terminating zero.
char *mem_read(int kind) {
  const std::string &s = file_of(kind);
  if (s.empty()) return nullptr;
  char *p = static_cast<char *>(vcalloc(s.size() + 1, 1));
  memcpy(p, s.c_str(), s.size());
  return p;
}
const Message_files mem_files = {mem_append, mem_read};

// The connection is global, so it is dropped after each test; the strings are emptied first so
// that no test sees another's lines.
class Errors : public testing::Test {
 protected:
  void SetUp() override {
    files[0].clear();
    files[1].clear();
    connect_message_files(&mem_files);
  }
  void TearDown() override { connect_message_files(nullptr); }
};

std::string pid_text() { return std::to_string(getpid()); }

}  // namespace

TEST_F(Errors, FprintfErrorCleansTheTextAndWritesThreeLines) {
  set_command_line("zorvak -in x ");
  // The word ERROR is removed from the text and the newline becomes a space, hence the two spaces
  // in "bad  in". The %d inside the argument must come out as it is, so the formatted text may not
  // be used as a format again.
  std::string out = stream_text([](FILE *f) { EXPECT_EQ(fprintf_error(f, "bad ERROR\nin %s", "file%d"), 1); });
  EXPECT_EQ(out, "\n--ERROR: bad  in file%d\n");
  std::string p = pid_text();
  // The file gets more than the stream: the message, the command line, and the process chain from
  // parent to current pid, each line led by the pid.
  EXPECT_EQ(files[0], p + " -- ERROR: bad  in file%d\n" + p + " -- COM: zorvak -in x \n" + p + " -- STACK: " +
                          std::to_string(getppid()) + " -> " + p + "\n");
  // A null stream silences the printing but the line is still recorded.
  fprintf_error(nullptr, "quiet");
  EXPECT_NE(files[0].find("ERROR: quiet"), std::string::npos);
  set_command_line(nullptr);
}

TEST_F(Errors, WarningsAndInformation) {
  std::string out = stream_text([](FILE *f) { add_warning(f, "low %d%%", 5); });
  EXPECT_EQ(out, "\npid " + pid_text() + " -- low 5%\n");
  add_information(nullptr, "note");
  EXPECT_EQ(files[1], pid_text() + " -- WARNING: low 5%\n" + pid_text() + " -- INFORMATION: note\n");
  files[1].clear();
  // Mode 13 keeps warnings out of the file as well as off the stream, and the environment variable
  // does the same for information. The mode is put back to 0 for the later tests.
  set_warning_mode(13);
  add_warning(stderr, "silenced");
  set_warning_mode(0);
  setenv("NO_INFORMATION_4_ZORVAK", "1", 1);
  add_information(stderr, "silenced");
  unsetenv("NO_INFORMATION_4_ZORVAK");
  EXPECT_EQ(files[1], "");
}

TEST_F(Errors, NoSinkDropsLines) {
  // Without connected functions, messages are dropped and the calls still return normally.
  connect_message_files(nullptr);
  fprintf_error(nullptr, "dropped");
  add_warning(nullptr, "dropped");
  EXPECT_EQ(files[0] + files[1], "");
}

TEST_F(Errors, EvaluateSysCallIo) {
  // The check is whether the path exists: "/" gives 1. A missing path gives 0 and reports the
  // command that should have made it.
  EXPECT_EQ(evaluate_sys_call_io(const_cast<char *>("/"), "cmd", nullptr), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(evaluate_sys_call_io("/no/such/file/here", "run x", nullptr), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("COMMAND FAILED: run x"), std::string::npos);
}

TEST_F(Errors, ExitRoutinesReturnWhileTheExitHandlerRuns) {
  // Raising the flag by hand imitates a running exit handler. The exit routines must then return,
  // as calling exit again from inside the handler is undefined; here it would also end the test
  // program.
  clean_exit_started = 1;
  EXPECT_EQ(myexit(5), 5);
  EXPECT_EQ(printf_exit(1, nullptr, "x"), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(crash("boom\n"), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(files[0], "");  // no line is written while exiting
  // With the flag down a crash would really end the process, so this shows that a first argument
  // of 1 does not crash.
  clean_exit_started = 0;
  EXPECT_EQ(crash_if(1, "never"), 0);
}

TEST_F(Errors, EndOfRunMessagesFrameTheFiles) {
  // An empty error file prints nothing, not even the frame of stars.
  EXPECT_EQ(stream_text([](FILE *f) { stack_msg(f); }), "");
  files[0] = "1 -- ERROR: x\n";
  std::string s = stream_text([](FILE *f) { stack_msg(f); });
  std::string stars(97, '*');
  EXPECT_EQ(s, "\n\n" + stars + "\n*                        FULL TRACE BACK PID: " + pid_text() +
                   "                                    \n1 -- ERROR: x\n" + stars + "\n");
  files[1] = "1 -- WARNING: w\n";
  s = stream_text([](FILE *f) { warning_msg(f); });
  EXPECT_NE(s.find("MESSAGES RECAPITULATION"), std::string::npos);
  EXPECT_NE(stream_text([](FILE *f) { email_msg(f); }).find("CONFIGURATION: Missing Email"), std::string::npos);
  EXPECT_NE(stream_text([](FILE *f) { proxy_msg(f); }).find("Faulty Network OR Missing Proxy"),
            std::string::npos);
  EXPECT_NE(stream_text([](FILE *f) { install_msg(f, nullptr); }).find("CONFIGURATION: Missing Package"),
            std::string::npos);
  // The value NO means that no report file is written, so the banner asks for a new run. Any other
  // value is taken as the name of the file to send.
  setenv("ERRORFILE_4_ZORVAK", "NO", 1);
  s = stream_text([](FILE *f) { error_msg(f); });
  EXPECT_NE(s.find("\n\t* Abnormal Termination"), std::string::npos);
  EXPECT_NE(s.find("re-run your CL"), std::string::npos);
  EXPECT_NE(s.find("(@, |, %...)"), std::string::npos);
  setenv("ERRORFILE_4_ZORVAK", "zorvak.ErrorReport", 1);
  s = stream_text([](FILE *f) { error_msg(f); });
  EXPECT_NE(s.find("-5 Send the file:"), std::string::npos);
  EXPECT_NE(s.find("zorvak.ErrorReport"), std::string::npos);
  unsetenv("ERRORFILE_4_ZORVAK");
  // This flag suppresses the whole banner, whatever the environment says.
  no_error_report = 1;
  EXPECT_EQ(stream_text([](FILE *f) { error_msg(f); }), "");
  no_error_report = 0;
}

namespace {
std::string step_trace;
void step_a(int root) { step_trace += "a" + std::to_string(root); }
void step_b(int root) { step_trace += "b" + std::to_string(root); }
int not_root() { return 0; }
}  // namespace

TEST_F(Errors, AddedExitStepsRunOnceInOrderWithTheRootFlag) {
  step_trace.clear();
  add_exit_step(step_a);
  add_exit_step(step_b);
  // Adding a step that is already listed changes nothing: the trace is "a1b1", not "a1b1a1". The
  // digit is the root flag passed to each step.
  add_exit_step(step_a);
  clean_exit();
  // The flag is lowered by hand so that clean_exit can run a second time in this process.
  clean_exit_started = 0;
  EXPECT_EQ(step_trace, "a1b1");

  // The first entry answers whether this process is the root, and 0 reaches the steps as their
  // argument. The null entries are passed over.
  static const Exit_steps child = {not_root, nullptr, nullptr, nullptr, nullptr, nullptr};
  connect_exit_steps(&child);
  remove_exit_step(step_a);
  // Removing a step that is no longer listed does no harm.
  remove_exit_step(step_a);
  step_trace.clear();
  clean_exit();
  clean_exit_started = 0;
  connect_exit_steps(nullptr);
  EXPECT_EQ(step_trace, "b0");
  remove_exit_step(step_b);
}

// Death tests: the child connects the in-memory files and installs the
// handlers, so its exit handler prints what a root process prints.
namespace {
void child_setup() {
  connect_message_files(&mem_files);
  set_exit_and_signal_handlers();
}
}  // namespace

using ErrorsDeathTest = Errors;

// The text is passed as an argument, so its percent signs must survive. The format's own newline
// and ERROR are cleaned away, which leaves the space and colon after the "--ERROR: " prefix.
TEST_F(ErrorsDeathTest, PrintfExitPrintsPercentLiterallyAndEndsWithStatusOne) {
  EXPECT_EXIT(
      {
        child_setup();
        const char *text = "100% sure %s %d";
        printf_exit(1, stderr, "\nERROR: %s [FATAL:%s]\n", text, PROGRAM);
      },
      testing::ExitedWithCode(1), "--ERROR:  : 100% sure %s %d \\[FATAL:ZORVAK\\]");
}

// The pattern also fixes the order: the trace back comes before the recapitulation, although the
// warning was added first.
TEST_F(ErrorsDeathTest, RootPrintsTraceBackAndTerminationStatus) {
  EXPECT_EXIT(
      {
        child_setup();
        add_warning(nullptr, "first warning");
        fprintf_error(nullptr, "it failed");
        myexit(1);
      },
      testing::ExitedWithCode(1),
      "FULL TRACE BACK PID: [0-9]+.*ERROR: it failed.*MESSAGES RECAPITULATION.*first warning.*"
      "# TERMINATION STATUS: FAILURE \\[PROGRAM: ZORVAK pid");
}

// Warnings are repeated at the end of a successful run too, and the handler must leave the status
// of 0 unchanged.
TEST_F(ErrorsDeathTest, RunThatOnlyWarnedEndsWithStatusZero) {
  EXPECT_EXIT(
      {
        child_setup();
        add_warning(nullptr, "just a warning");
        exit(0);
      },
      testing::ExitedWithCode(0), "MESSAGES RECAPITULATION.*WARNING: just a warning");
}

TEST_F(ErrorsDeathTest, CrashPrintsTheBanner) {
  EXPECT_EXIT(
      {
        child_setup();
        setenv("ERRORFILE_4_ZORVAK", "NO", 1);
        crash("assertion failed here\n");
      },
      testing::ExitedWithCode(1), "assertion failed here.*COREDUMP: ZORVAK.*Abnormal Termination.*re-run your CL");
}

// The banners are chosen by words found in the recorded error lines: EMAIL brings the first,
// PG_NOT_INSTALLED the second.
TEST_F(ErrorsDeathTest, ConfigurationBannersFollowTheErrorFile) {
  EXPECT_EXIT(
      {
        child_setup();
        fprintf_error(nullptr, "no EMAIL given and PG_NOT_INSTALLED: prank");
        myexit(1);
      },
      testing::ExitedWithCode(1), "Missing Email.*Missing Package");
}

namespace {
// Gives the package that provides a program, or null when there is none. The bl2seq entry covers a
// package whose name differs from the program's.
const char *test_package(const char *program) {
  if (!strcmp(program, "prank") || !strcmp(program, "muscle")) return program;
  if (!strcmp(program, "bl2seq")) return "ncbi-blast+-legacy";
  return nullptr;
}
}  // namespace

// The banner names the apt-get command of the missing programs' Debian
// packages, each package once, and the programs that no package provides.
TEST_F(Errors, MissingPackageBannerNamesTheAptGetCommand) {
  // In the second case prank is reported twice but named once, and the packages keep the order in
  // which the programs were first reported. With only an unpackaged program there must be no
  // apt-get line at all.
  connect_package_finder(test_package);
  const struct {
    const char *errors, *install, *without;
  } cases[] = {
      {"1 -- ERROR: PG_NOT_INSTALLED: prank\n", "apt-get install prank\n", nullptr},
      {"1 -- ERROR: PG_NOT_INSTALLED: prank\n2 -- ERROR: PG_NOT_INSTALLED: bl2seq\n3 -- ERROR: PG_NOT_INSTALLED: prank\n",
       "apt-get install prank ncbi-blast+-legacy\n", nullptr},
      {"1 -- ERROR: PG_NOT_INSTALLED: sap\n", nullptr, "* No Debian package provides sap\n"},
  };
  for (const auto &c : cases) {
    const std::string text = stream_text([&](FILE *f) { install_msg(f, c.errors); });
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find("-other_pg install"), std::string::npos);
    if (c.install) {
      EXPECT_NE(text.find(std::string("*                  ") + c.install), std::string::npos);
    } else {
      EXPECT_EQ(text.find("apt-get"), std::string::npos);
    }
    if (c.without) {
      EXPECT_NE(text.find(c.without), std::string::npos);
    }
  }
  connect_package_finder(nullptr);
}

// The second argument of fatal_exit becomes the exit status, here 3, while null_function ends with
// 1.
TEST_F(ErrorsDeathTest, NullFunctionAndFatalExit) {
  EXPECT_EXIT(null_function(0), testing::ExitedWithCode(1), "Attempt to use the Null Function \\[FATAL:ZORVAK\\]");
  EXPECT_EXIT(fatal_exit(stderr, 3, "fatal %s", "text"), testing::ExitedWithCode(3), "fatal text");
}

// The status follows the shell convention: SIGTERM is 15 and gives 143, SIGINT is 2 and gives 130.
TEST_F(ErrorsDeathTest, InterruptionExitsWith128PlusSignal) {
  EXPECT_EXIT(
      {
        child_setup();
        raise(SIGTERM);
      },
      testing::ExitedWithCode(128 + SIGTERM), "\\*\\*\\*\\*\\*\\* Forced interuption of main parent process [0-9]+\n");
  EXPECT_EXIT(
      {
        child_setup();
        raise(SIGINT);
      },
      testing::ExitedWithCode(128 + SIGINT), "Forced interuption");
}

// The forked process inherits the handlers but is not the one that installed them, so it must exit
// with 143 without printing the interruption message. The parent passes that status on, and 99
// would mean that the signal killed the child outright. The pattern "^$" requires an empty stderr
// from both.
TEST_F(ErrorsDeathTest, ForkedChildIsNotTheRootOnInterruption) {
  EXPECT_EXIT(
      {
        child_setup();
        pid_t pid = fork();
        if (pid == 0) raise(SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        exit(WIFEXITED(status) ? WEXITSTATUS(status) : 99);
      },
      testing::ExitedWithCode(128 + SIGTERM), "^$");
}

// A fault ends with the bare signal number, 11 for SIGSEGV on Linux, unlike an interruption, which
// adds 128.
TEST_F(ErrorsDeathTest, FaultSignalsExitWithTheSignalNumber) {
  EXPECT_EXIT(
      {
        child_setup();
        raise(SIGSEGV);
      },
      testing::ExitedWithCode(SIGSEGV), "-- ERROR: COREDUMP: ZORVAK Version_7.31.a2f40d9");
}
