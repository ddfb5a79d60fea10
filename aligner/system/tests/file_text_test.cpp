#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/errors.h"
#include "base/memory.h"
#include "base/tests/files_test_dirs.h"
#include "system/environment.h"
#include "system/file_access.h"
#include "system/file_scan.h"
#include "system/file_text.h"
#include "system/file_utils.h"

namespace {

std::string read_stream(FILE *fp) {
  std::string s;
  int c;
  while ((c = getc(fp)) != EOF) s += (char)c;
  return s;
}

}  // namespace

TEST(FileText, SmallLargeMissingAndEmptyFiles) {
  const std::string d = new_test_dir("text");
  const std::string small = "abc\r\ndef", large(300000, 'x');  // copied / mapped
  write_text(d + "small", small);
  write_text(d + "large", large);
  write_text(d + "empty", "");
  struct Case {
    std::string name, text;
    bool opened;
  } cases[] = {{"small", small, true}, {"large", large, true}, {"empty", "", true}, {"missing", "", false}};
  for (const Case &c : cases) {
    File_text t((d + c.name).c_str());
    EXPECT_EQ(t.opened(), c.opened) << c.name;
    EXPECT_EQ(t.text(), c.text) << c.name;
  }
  File_text lf((d + "small").c_str());
  lf.normalise_line_ends_lf();
  EXPECT_EQ(lf.text(), "abc\ndef");
}

// A kept file is read once: every File_text of it shares the same bytes,
// under any name of the file, until the file changes or is forgotten.
TEST(FileText, KeptTextIsSharedUntilTheFileChanges) {
  const std::string d = new_test_dir("kept");
  const std::string f = d + "in.fa";
  write_text(f, ">a\nACGT\n");
  EXPECT_EQ(file_text_is_kept(f.c_str()), 0);
  EXPECT_EQ(open_kept_text(f.c_str()), nullptr);
  ASSERT_EQ(keep_file_text(f.c_str()), 1);
  EXPECT_EQ(keep_file_text((d + "missing").c_str()), 0);
  {
    File_text a(f.c_str()), b((d + "./in.fa").c_str());
    EXPECT_EQ(a.text().data(), b.text().data());
    EXPECT_EQ(b.text(), ">a\nACGT\n");
  }
  std::string format;
  EXPECT_EQ(kept_text_format(f.c_str(), &format), 0);
  keep_text_format(f.c_str(), "fasta_seq");
  ASSERT_EQ(kept_text_format(f.c_str(), &format), 1);
  EXPECT_EQ(format, "fasta_seq");

  // a stream of the kept text outlives the keep
  FILE *fp = vfopen(f.c_str(), "r");
  ASSERT_NE(fp, nullptr);
  forget_file_text(f.c_str());
  EXPECT_EQ(file_text_is_kept(f.c_str()), 0);
  EXPECT_EQ(read_stream(fp), ">a\nACGT\n");
  EXPECT_EQ(fseek(fp, 3, SEEK_SET), 0);
  EXPECT_EQ(read_stream(fp), "ACGT\n");
  fclose(fp);

  // a file written again is read again, and its format is forgotten
  keep_file_text(f.c_str());
  keep_text_format(f.c_str(), "fasta_seq");
  write_text(f, ">b\nKLMNP\n");
  EXPECT_EQ(kept_text_format(f.c_str(), &format), 0);
  EXPECT_EQ(File_text(f.c_str()).text(), ">b\nKLMNP\n");
  EXPECT_EQ(file_text_is_kept(f.c_str()), 1);
  forget_file_texts();
  EXPECT_EQ(file_text_is_kept(f.c_str()), 0);
}

TEST(FileText, ScopedKeep) {
  const std::string d = new_test_dir("scoped");
  const std::string f = d + "x";
  write_text(f, "CLUSTAL\n");
  keep_file_text(f.c_str());
  {
    Kept_file_text keep(f.c_str());
    EXPECT_EQ(file_text_is_kept(f.c_str()), 1);
  }
  EXPECT_EQ(file_text_is_kept(f.c_str()), 1);  // the first keep still holds it
  forget_file_text(f.c_str());
  EXPECT_EQ(file_text_is_kept(f.c_str()), 0);
  Kept_file_text none((d + "missing").c_str());
  EXPECT_EQ(file_text_is_kept(f.c_str()), 0);
}

// A pipe gives its bytes once: it is read at its first use and every later
// use, under any routine, is served from memory for the life of the process.
TEST(FileText, APipeIsReadOnceAndKeptForTheProcess) {
  const std::string text = ">a\nACGT\n>b\nKLMN\n";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], text.data(), text.size()), (ssize_t)text.size());
  close(fds[1]);
  const std::string name = "/dev/fd/" + std::to_string(fds[0]);
  EXPECT_EQ(is_pipe(name.c_str()), 1);
  EXPECT_STREQ(check_file_exists(name.c_str()), name.c_str());
  EXPECT_EQ(File_text(name.c_str()).text(), text);
  EXPECT_EQ(File_text(name.c_str()).text(), text);
  EXPECT_EQ(keep_file_text(name.c_str()), 1);
  EXPECT_EQ(file_text_is_kept(name.c_str()), 1);
  FILE *fp = vfopen(name.c_str(), "r");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(read_stream(fp), text);
  fclose(fp);
  char *whole = file2string(name.c_str());
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(std::string(whole), text);
  vfree(whole);
  forget_file_texts();
  EXPECT_EQ(File_text(name.c_str()).text(), text);
  close(fds[0]);

  // an empty pipe is an empty text
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  const std::string empty = "/dev/fd/" + std::to_string(fds[0]);
  fp = open_kept_text(empty.c_str());
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(getc(fp), EOF);
  fclose(fp);
  EXPECT_EQ(is_pipe("/proc/self/exe"), 0);
  close(fds[0]);
}

namespace {

// Starts a run with its folders in d, maps the large file f and reads its
// last byte after the file was emptied.
void read_a_file_cut_short(const std::string &d, const std::string &f) {
  setenv("HOME_4_ZORVAK", (d + "home").c_str(), 1);
  setenv("TMP_4_ZORVAK", (d + "tmp").c_str(), 1);
  char program[] = "zorvak";
  char *argv[] = {program, nullptr};
  int argc = 1;
  standard_initialisation(argv, &argc);
  write_text(f, ">a\n" + std::string(400000, 'A') + "\n");
  File_text text(f.c_str());
  if (truncate(f.c_str(), 0) != 0) exit(3);
  volatile char last = text.text()[text.text().size() - 2];
  exit(last == 'A' ? 2 : 4);
}

}  // namespace

// A large file is mapped: one cut short while it is read ends the run with
// its name and status 1, and the run folder goes (no bus error, nothing left).
TEST(FileText, AMappedFileCutShortEndsTheRunNamingIt) {
  const std::string d = new_test_dir("cut");
  std::filesystem::create_directories(d + "home");
  std::filesystem::create_directories(d + "tmp");
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(read_a_file_cut_short(d, d + "big.fa"), testing::ExitedWithCode(1),
              "--ERROR: File .*big.fa was cut short while it was being read \\[FATAL:ZORVAK\\]");
  GTEST_FLAG_SET(death_test_style, style);
  ASSERT_TRUE(std::filesystem::is_directory(d + "tmp/zorvak.tmp"));
  EXPECT_TRUE(std::filesystem::is_empty(d + "tmp/zorvak.tmp"));
}

namespace {

// Opens the kept text of f as a reader does and stops the run while the
// stream is open.
void stop_while_reading(const std::string &f) {
  write_text(f, ">a\nACDE\n");
  if (keep_file_text(f.c_str()) != 1) exit(3);
  FILE *fp = vfopen(f.c_str(), "r");
  if (!fp || getc(fp) != '>') exit(4);
  printf_exit(EXIT_FAILURE, stderr, "stopped while reading %s [FATAL:%s]", f.c_str(), "ZORVAK");
}

}  // namespace

// A run that stops while it reads a kept text leaves the stream open: its
// bytes are in use until the end, and the leak check reports none of them.
TEST(FileText, AStopWhileAKeptTextIsReadLeaksNothing) {
  const std::string d = new_test_dir("stop");
  const Child_result r = run_in_child([&] { stop_while_reading(d + "in.fa"); });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("stopped while reading"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
}

namespace {

// The file the read-open hook rewrites once, with text of another size.
std::string rewrite_path;

void rewrite_when_opened(const char *name) {
  if (rewrite_path.empty() || rewrite_path != name) return;
  rewrite_path.clear();
  write_text(name, ">b\nCCCC\n");
}

}  // namespace

// A regular file rewritten after it was opened is refused naming it, whichever
// way it is read: a copy, a mapping, a stream of vfopen, a kept text. One read
// that ended before the change keeps the whole first version.
TEST(FileText, AFileRewrittenWhileReadIsRefused) {
  const std::string d = new_test_dir("changing");
  const std::string small = ">a\nACGT\n", large = ">a\n" + std::string(300000, 'A') + "\n";
  struct Way {
    const char *label;
    void (*read)(const std::string &file);
  } ways[] = {
      {"File_text", [](const std::string &f) { File_text t(f.c_str()); }},
      {"vfopen stream",
       [](const std::string &f) {
         FILE *fp = vfopen(f.c_str(), "r");
         read_stream(fp);
         vfclose(fp);
       }},
      {"kept text",
       [](const std::string &f) {
         Kept_file_text keep(f.c_str());
         FILE *fp = vfopen(f.c_str(), "r");
         read_stream(fp);
         vfclose(fp);
       }},
  };
  for (const Way &w : ways)
    for (const std::string *text : {&small, &large}) {
      SCOPED_TRACE(std::string(w.label) + (text == &small ? " (copied)" : " (mapped)"));
      const std::string f = d + "in.fa";
      write_text(f, *text);
      rewrite_path = f;
      set_read_open_hook(rewrite_when_opened);
      EXPECT_EXIT(w.read(f), testing::ExitedWithCode(1),
                  "File .*in.fa changed while it was being read \\[FATAL:");
      set_read_open_hook(nullptr);
      rewrite_path.clear();
      // read before the change: the whole first version, no refusal
      write_text(f, *text);
      {
        File_text t(f.c_str());
        EXPECT_EQ(t.text().size(), text->size());
      }
      write_text(f, ">b\nCCCC\n");
    }
}
