// Output-file report, run dump and downloads through stand-in programs.
// Scenarios that start up run in child processes with folders of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/tests/files_test_dirs.h"
#include "process_test_start.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "system/locks.h"
#include "base/memory.h"
#include "system/output_report.h"
#include "base/program_info.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

namespace {

// Gives the text of this process's own warning file, or an empty string when lock returns null.
// The buffer from lock is freed here after the copy. Reading leaves the file in place, so a test
// that provokes a warning removes it itself with LRELEASE.
std::string own_warnings() {
  char *t = lock(getpid(), LWARNING, LREAD, nullptr);
  std::string s = t ? t : "";
  vfree(t);
  return s;
}

// Flushes and rewinds first, so the result is everything written to the stream since it was
// opened, not just the newest part. Reading to the end leaves the position there, so later writes
// are appended.
std::string captured(FILE *fp) {
  fflush(fp);
  rewind(fp);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
  return s;
}

}  // namespace

// The last argument of display_output_filename picks the action: 3 stores without printing, 4
// prints the stored lines and empties the store, 0 reports at once. Storing result.aln twice gives
// one line. With 0 and a null stream a missing file becomes a warning, but the names no, stdout,
// STDOUT and stderr raise none.
TEST(OutputReport, StoreFlushAndMissingFiles) {
  const std::string d = new_test_dir("report");
  IN_CHILD("", {
    start_in(d);
    write_text("result.aln", "x");
    FILE *fp = tmpfile();
    display_output_filename(fp, "MSA", "clustal_aln", "result.aln", 3);
    display_output_filename(fp, "MSA", "clustal_aln", "result.aln", 3);
    EXPECT_EQ(captured(fp), "");
    write_text("helix_a.pdb", "x");
    display_output_filename(fp, "Template", "pdb_struc", "helix_a.pdb", 3);
    // the end of a run flushes with no kind, format or name of its own
    display_output_filename(fp, nullptr, nullptr, nullptr, 4);
    const std::string listed =
        "\n\t#### File Type= MSA             Format= clustal_aln     Name= result.aln"
        "\n\t#### File Type= Template        Format= pdb_struc       Name= helix_a.pdb";
    EXPECT_EQ(captured(fp), listed);
    display_output_filename(fp, nullptr, nullptr, nullptr, 4);  // emptied
    EXPECT_EQ(captured(fp), listed);
    fclose(fp);
    for (const char *quiet : {"no", "stdout", "STDOUT", "stderr"})
      display_output_filename(nullptr, "MSA", "fasta_aln", quiet, 0);
    EXPECT_EQ(own_warnings(), "");
    display_output_filename(nullptr, "GUIDE_TREE", "newick", "missing.dnd", 0);
    EXPECT_TRUE(std::regex_match(own_warnings(),
                                 std::regex("[0-9]+ -- WARNING: \n\t#### File Type= GUIDE_TREE      Format= newick  "
                                            "        Name= missing.dnd \\| NOT PRODUCED \\[WARNING:ZORVAK:"
                                            "Version_7\\.31\\.a2f40d9\\]\n\n")))
        << own_warnings();
    lock(getpid(), LWARNING, LRELEASE, nullptr);
    fp = tmpfile();
    display_input_filename(fp, "SEQ", "fasta", "absent.fa", 0);
    display_input_filename(fp, "SEQ", "fasta", "absent.fa", 1);
    EXPECT_EQ(captured(fp),
              "\n\tIIII INPUT File Type=        SEQ Format=      fasta Name= absent.fa | NOT PRODUCED "
              "[WARNING:ZORVAK:Version_7.31.a2f40d9]\n\n\t#### File Type=        SEQ Format=      fasta Name= absent.fa");
    fclose(fp);
  });
}

// both.fa is named on the command line and also reported as output, so the dump must show it under
// output and not under input. Its byte 0xff has to come through unchanged, and the -dump option is
// cut from the recorded command line. ZV_TEST_PASSWORD has its whole value masked, while
// http_proxy loses just the user and password before the @.
TEST(OutputReport, DumpHoldsInputsOutputsAndMaskedEnvironment) {
  const std::string d = new_test_dir("dump");
  IN_CHILD("\n#----- Dumped File: run\\.dump\n", {
    start_in(d);
    write_text("in.fa", ">a\nAC\n");
    write_text("both.fa", std::string(">b\nG\xff\n", 6));
    set_command_line("zorvak in.fa both.fa -outfile=both.fa -dump run.dump ");
    set_string_variable("dump_output_file", vtmpnam(nullptr));
    set_string_variable("dump_output_file_list", vtmpnam(nullptr));
    display_output_filename(nullptr, "MSA", "fasta_aln", "both.fa", 0);
    setenv("ZV_TEST_PASSWORD", "hunter2", 1);
    setenv("http_proxy", "http://alice:pw@proxy.example.invalid:8080", 1);
    dump_zorvak("run.dump", "standard dump");
    const std::string dump = read_text("run.dump");
    EXPECT_EQ(dump.rfind("<ZorvakApplicationDump>\n<nature>standard dump</nature>\n<program>ZORVAK</program>\n", 0), 0u);
    EXPECT_NE(dump.find("<cl>zorvak in.fa both.fa -outfile=both.fa </cl>\n"), std::string::npos);
    EXPECT_NE(dump.find("<file>\n<stream>input</stream>\n<name>in.fa</name>\n<content>\n>a\nAC\n</content>\n</file>\n"),
              std::string::npos);
    EXPECT_EQ(dump.find("<stream>input</stream>\n<name>both.fa</name>"), std::string::npos);
    EXPECT_NE(dump.find("<stream>output</stream>\n<type>MSA</type>\n<format>fasta_aln</format>\n<name>both.fa</name>\n"
                        "<content>\n>b\nG\xff\n</content>"),
              std::string::npos);
    EXPECT_NE(dump.find("ZV_TEST_PASSWORD=********\n"), std::string::npos);
    EXPECT_EQ(dump.find("hunter2"), std::string::npos);
    EXPECT_NE(dump.find("http_proxy=http://****@proxy.example.invalid:8080\n"), std::string::npos);
    EXPECT_EQ(dump.substr(dump.size() - 40), "</environement>\n</ZorvakApplicationDump>");
    // an output as any other: the umask's mode
    const mode_t mask = umask(0);
    umask(mask);
    struct stat s;
    ASSERT_EQ(stat("run.dump", &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0666u & ~mask);
  });
}

// The asked dump is written when the run ends well; one that cannot be
// written fails the run naming it (a crash dump that cannot does not).
TEST(OutputReport, DumpRequestedAtExitAndUnwritableDump) {
  const std::string d = new_test_dir("dump_exit");
  IN_CHILD("", {
    start_in(d);
    set_string_variable("dump", (d + "work/at_exit.dump").c_str());
  });
  // Read after the child has ended: its body just sets the variable, and the dump is written
  // during the run's end.
  EXPECT_NE(read_text(d + "work/at_exit.dump").find("<nature>standard dump</nature>"), std::string::npos);
  // With the nature error a failed write is just reported; with standard dump, below, it ends the
  // run with status 1.
  IN_CHILD("Could NOT Produce Dump File: no_dir/y -- Sorry", {
    start_in(d);
    dump_zorvak("no_dir/y", "error");
  });
  // The threadsafe style makes gtest start the test binary again and run this test from its
  // beginning up to the death statement. The old style is kept so that the tests that follow get
  // it back.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        start_in(d);
        dump_zorvak("no_dir/x", "standard dump");
        exit(0);
      },
      testing::ExitedWithCode(1), "Could NOT Produce Dump File: no_dir/x -- Sorry \n\nCANNOT WRITE no_dir/x\n");
  GTEST_FLAG_SET(death_test_style, style);
}

// The full log: what goes through the kept stream reaches the log it
// stands for and the file that log_function writes; a forked child's lines
// are kept too. Without a kept log nothing is written.
TEST(OutputReport, FullLogKeepsWhatTheLogGets) {
  // Before keep_full_log is called, log_function still returns 1 but makes no file. Later it
  // replaces the old content of full.txt instead of adding to it.
  const std::string d = new_test_dir("full_log");
  IN_CHILD("\n\t\\* Full Log of \\[ZORVAK, [^]]*\\] in File \\[full.txt\\]", {
    start_in(d);
    EXPECT_EQ(log_function("none.txt"), 1);
    EXPECT_FALSE(path_exists("none.txt"));
    FILE *base = fopen("base.txt", "w");
    FILE *log = keep_full_log(base);
    ASSERT_NE(log, base);
    EXPECT_EQ(full_log_base(log), base);
    EXPECT_EQ(full_log_base(stderr), stderr);
    fprintf(log, "first line\n");
    fflush(nullptr);
    if (pid_t pid = fork(); pid == 0) {
      // The parent flushed its streams before the fork; otherwise the child would inherit "first
      // line" in its buffer and write it a second time.
      fprintf(log, "from a child\n");
      // _exit does not flush stdio, so without this the child's line would be lost.
      fflush(log);
      _exit(0);
    } else {
      // Waiting fixes the order of the lines: the child's comes before "second 2".
      waitpid(pid, nullptr, 0);
    }
    fprintf(log, "second %d\n", 2);
    write_text("full.txt", "old");
    EXPECT_EQ(log_function("full.txt"), 1);
    EXPECT_EQ(read_text("full.txt"), "first line\nfrom a child\nsecond 2\n");
    fprintf(log, "after\n");
    vfclose(log);
    EXPECT_EQ(read_text("base.txt"), "first line\nfrom a child\nsecond 2\nafter\n");
  });
}

TEST(Downloads, AddressIsOneArgumentForWgetAndCurl) {
  const std::string d = new_test_dir("download");
  for (const char *program : {"wget", "curl"}) {
    IN_CHILD("", {
      start_in(d);
      const std::string bin = d + "bin_" + program;
      std::filesystem::create_directories(bin);
      // stand-in: copies its first argument into the file after -O / -o
      write_text(bin + "/" + program,
                 "#!/bin/sh\nout=''\nfor a in \"$@\"; do case \"$a\" in -O*|-o*) out=${a#-?};; esac; done\n"
                 "printf '%s' \"$1\" > \"$out\"\n");
      chmod((bin + "/" + program).c_str(), 0755);
      setenv("PATH", bin.c_str(), 1);  // no real download program
      for (const char *address : {"http://example.invalid/a;touch pwned1", "http://example.invalid/$(touch pwned2)",
                                  "http://example.invalid/`touch pwned3`"}) {
        std::string file = vtmpnam(nullptr);
        EXPECT_EQ(url2file(address, file.c_str()), 1);
        // The whole text shows that the address arrived as one argument; a split at the space
        // would have dropped pwned1.
        EXPECT_EQ(read_text(file), address);
      }
      for (const char *f : {"pwned1", "pwned2", "pwned3"}) EXPECT_FALSE(path_exists(f));
    });
  }
}
