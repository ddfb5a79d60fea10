/*
 * Exercises file opening, name lookup, copying, removal, downloading and output replacement
 * through the real file system. Tests work in folders from new_test_dir, which returns a path with
 * its closing slash, so names are simply appended to it. Steps that change process state, such as
 * PATH, the current folder or stdin, run in IN_CHILD or EXPECT_EXIT blocks so that later tests do
 * not inherit them. The first group checks lookups, refusals and helpers by their return values or
 * exit messages. The OutputFiles groups check when an output written under a temporary name takes
 * its real name, which depends on vfclose, begin_run_outputs, end_run_outputs and how the process
 * ends.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/tests/files_test_dirs.h"
#include "base/tests/stream_text.h"

namespace {

// A stand-in download program: copies "<address>" text into its output file,
// or writes nothing for addresses that contain "missing".
void install_fake_downloader(const std::string &dir, const char *program, const char *flag) {
  // The folder name is glued to dir as it stands: "x/" gives "x/bin", while a prefix such as
  // "x/c_" gives a separate "x/c_bin".
  std::filesystem::create_directories(dir + "bin");
  const std::string script = dir + "bin/" + program;
  // The script expects the address as its first argument and the flag joined to the output name as
  // its second: with flag "-O", "-O/tmp/page" is stripped to "/tmp/page". Addresses ending in
  // ".version" get a fixed version text, which the update check reads.
  write_text(script, std::string("#!/bin/sh\n"
                                 "out=\"${2#") + flag + "}\"\n"
                     "case \"$1\" in *missing*) exit 1;; esac\n"
                     "case \"$1\" in *.version) echo Version_9.50 > \"$out\";; "
                     "*) echo \"page of $1\" > \"$out\";; esac\n");
  chmod(script.c_str(), 0755);
  // PATH is replaced, not extended, so a real wget or curl elsewhere cannot be picked up. The
  // script still runs because it names /bin/sh in full and uses shell built-ins alone.
  setenv("PATH", (dir + "bin").c_str(), 1);
}

// The first line of what vfopen opens under name.
void expect_first_line(const char *name, const char *want) {
  // A failed ASSERT here leaves this helper but not the calling test, which goes on with its next
  // statement.
  FILE *fp = vfopen(name, "r");
  ASSERT_NE(fp, nullptr);
  // Given no buffer, vfgets hands back one that the caller releases with vfree.
  char *line = vfgets(nullptr, fp);
  EXPECT_STREQ(line, want);
  vfree(line);
  vfclose(fp);
}

}  // namespace

// The names for "no file" share one stream, and the empty name depends on the mode: stdin for
// reading, stdout for appending. A null name opens nothing and does not end the process.
TEST(FileAccess, SpecialNames) {
  FILE *null_w = vfopen("no", "w");
  ASSERT_NE(null_w, nullptr);
  EXPECT_EQ(vfopen("/dev/null", "w"), null_w);
  EXPECT_EQ(vfopen("NO_FILE", "r"), null_w);
  EXPECT_EQ(vfclose(null_w), nullptr);
  // Writing after vfclose works here because closing the shared null stream reports nullptr but
  // leaves it open for its other users.
  EXPECT_GT(fprintf(null_w, "still open"), 0);
  EXPECT_EQ(vfopen("stdout", "w"), stdout);
  EXPECT_EQ(vfopen("STDERR", "w"), stderr);
  EXPECT_EQ(vfopen("", "r"), stdin);
  EXPECT_EQ(vfopen("", "a"), stdout);
  EXPECT_EQ(vfopen(nullptr, "r"), nullptr);
  EXPECT_EQ(vfclose(stdout), stdout);
  EXPECT_EQ(vfclose(nullptr), nullptr);
}

// Both opens must start at "line1". Reading the real stdin twice would give "line2" the second
// time, since a consumed stream does not rewind. The child is needed because freopen replaces
// stdin for the whole process.
TEST(FileAccess, StdinIsReadFromOneCopy) {
  const std::string d = new_test_dir("stdin");
  write_text(d + "in", "line1\nline2\n");
  IN_CHILD("", {
    ASSERT_NE(freopen((d + "in").c_str(), "r", stdin), nullptr);
    for (int i = 0; i < 2; i++) expect_first_line("stdin", "line1\n");
  });
}

TEST(FileAccess, HomeAndCacheLookups) {
  const std::string d = new_test_dir("cache");
  // The chdir puts "only_cached" one level below the current folder, so a bare name can be found
  // through the cache alone. That is why file_exists gives 1 with "CACHE" or the cache path as
  // folder, but 0 with nullptr. The scratch path is copied into a string so that the check after
  // ignore_cache() does not rest on the returned pointer.
  IN_CHILD("", {
    write_text(std::string(get_home_4_zorvak()) + "h.txt", "home");
    FILE *fp = vfopen("~/h.txt", "r");
    ASSERT_NE(fp, nullptr);
    vfclose(fp);
    EXPECT_NE(check_file_exists("~/h.txt"), nullptr);

    EXPECT_STREQ(prepare_cache((d + "zorvak_cache").c_str()), (d + "zorvak_cache/").c_str());
    EXPECT_STREQ(get_cache_dir(), (d + "zorvak_cache/").c_str());
    write_text(d + "zorvak_cache/only_cached", "c");
    ASSERT_EQ(chdir(d.c_str()), 0);
    fp = vfopen("only_cached", "r");
    ASSERT_NE(fp, nullptr);
    vfclose(fp);
    EXPECT_EQ(std::string(check_file_exists("only_cached")), d + "zorvak_cache/only_cached");
    EXPECT_EQ(file_exists("CACHE", "only_cached"), 1);
    EXPECT_EQ(file_exists(nullptr, "only_cached"), 0);
    EXPECT_EQ(file_exists((d + "zorvak_cache").c_str(), "only_cached"), 1);
    EXPECT_STREQ(prepare_cache("local"), "");
    EXPECT_EQ(std::string(prepare_cache("use")), std::string(get_cache_4_zorvak()));
    const std::string scratch = prepare_cache("ignore");
    EXPECT_TRUE(isdir(scratch.c_str()));
    EXPECT_EQ(ignore_cache(), 1);
    EXPECT_FALSE(isdir(scratch.c_str()));
  });
}

// The result is the usable name or nullptr. "stdout" comes back as itself, while "no", an empty
// name and a name starting with a dash count as no file.
TEST(FileAccess, CheckFileExists) {
  const std::string d = new_test_dir("check");
  write_text(d + "f", "x");
  EXPECT_EQ(check_file_exists("-x"), nullptr);
  EXPECT_EQ(check_file_exists("no"), nullptr);
  EXPECT_EQ(check_file_exists(""), nullptr);
  EXPECT_EQ(check_file_exists(nullptr), nullptr);
  EXPECT_STREQ(check_file_exists("stdout"), "stdout");
  EXPECT_STREQ(check_file_exists((d + "f").c_str()), (d + "f").c_str());
  EXPECT_EQ(check_file_exists((d + "missing").c_str()), nullptr);
  EXPECT_EQ(check_file_exists(d.c_str()), nullptr);  // a directory is no file
  EXPECT_EQ(filename_is_special("default"), 1);
  // This test of special names minds the case, although vfopen also takes "STDERR" in capitals.
  EXPECT_EQ(filename_is_special("Stdin"), 0);
}

// An output names an input when both are the same regular file, under any
// path or through a link; special names and missing files name none.
TEST(FileAccess, OutputNamingAnInput) {
  const std::string d = new_test_dir("same_file");
  write_text(d + "in.fa", ">a\nACGT\n");
  // Same text as in.fa on purpose: files are matched by identity, so equal contents must not make
  // them the same.
  write_text(d + "other.fa", ">a\nACGT\n");
  ASSERT_EQ(symlink((d + "in.fa").c_str(), (d + "soft.fa").c_str()), 0);
  ASSERT_EQ(link((d + "in.fa").c_str(), (d + "hard.fa").c_str()), 0);
  const std::string in = d + "in.fa", dotted = d + "./in.fa", missing = d + "missing.fa";
  // The real input stands last, behind a null, a stream name, an empty name and a missing file, so
  // the search has to step over those entries without stopping or matching.
  const char *inputs[] = {nullptr, "stdin", "", missing.c_str(), in.c_str()};
  // The answer is the input's own spelling from the list, not the spelling of the output, so a
  // message can name the file the user gave.
  for (const std::string &out : {in, dotted, d + "soft.fa", d + "hard.fa"})
    EXPECT_STREQ(input_named_by(out.c_str(), inputs, 5), in.c_str()) << out;
  // The missing path is also in the list of inputs, yet it matches nothing: two equal spellings do
  // not count while no file exists there.
  for (const std::string &out : {d + "other.fa", missing, std::string("stdout"), std::string("/dev/null"),
                                 std::string("no"), std::string("")})
    EXPECT_EQ(input_named_by(out.c_str(), inputs, 5), nullptr) << out;
  EXPECT_EQ(input_named_by(nullptr, inputs, 5), nullptr);
  EXPECT_EQ(input_named_by(in.c_str(), nullptr, 0), nullptr);
  refuse_output_over_input("-o", (d + "other.fa").c_str(), inputs, 5);  // returns
  // The link is given as the output and the message must show both names: the output as typed and
  // the input it leads to.
  EXPECT_EXIT(refuse_output_over_input("-outfile", (d + "soft.fa").c_str(), inputs, 5), testing::ExitedWithCode(1),
              "-outfile would write .*soft.fa over the input file .*in.fa");
  EXPECT_EQ(read_text(in), ">a\nACGT\n");
}

// Once a run names its inputs, no file of them is opened for writing or
// appending, whatever the path; other files are, and forgetting the inputs
// lifts the refusal.
TEST(FileAccess, RunInputsAreNeverOpenedForWriting) {
  const std::string d = new_test_dir("run_inputs");
  write_text(d + "in.fa", ">a\nACGT\n");
  ASSERT_EQ(symlink((d + "in.fa").c_str(), (d + "soft.fa").c_str()), 0);
  const std::string in = d + "in.fa";
  const char *inputs[] = {nullptr, "stdin", in.c_str()};
  // The list stays in force for the whole process until it is replaced, so the vfopen calls below
  // are checked against it without being passed the inputs.
  set_run_inputs(inputs, 3);
  for (const char *mode : {"w", "a"})
    for (const std::string &out : {in, d + "./in.fa", d + "soft.fa"})
      EXPECT_EXIT(vfopen(out.c_str(), mode), testing::ExitedWithCode(1),
                  "the output would write .*over the input file .*in.fa")
          << out << " " << mode;
  EXPECT_EXIT(refuse_output_over_run_input("-output fasta_seq1", in.c_str()), testing::ExitedWithCode(1),
              "-output fasta_seq1 would write .*in.fa over the input file .*in.fa");
  refuse_output_over_run_input("-output fasta_seq1", (d + "other.fa").c_str());  // returns
  vfclose(vfopen((d + "other.fa").c_str(), "w"));
  // Clearing the list is needed for the next line, which opens in.fa for appending, and keeps the
  // refusal from reaching later tests in this process. Nothing is appended, so the text must stay
  // the same.
  set_run_inputs(nullptr, 0);
  vfclose(vfopen(in.c_str(), "a"));
  EXPECT_EQ(read_text(in), ">a\nACGT\n");
}

// Two output names reach one file when they are one existing file or one
// path once "~" is expanded and the folders resolved; streams and devices
// (written in place) reach none.
TEST(FileAccess, SameOutputFile) {
  const std::string d = new_test_dir("same_output");
  write_text(d + "f", "x");
  std::filesystem::create_directories(d + "sub");
  ASSERT_EQ(symlink((d + "sub").c_str(), (d + "link").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (d + "null1").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (d + "null2").c_str()), 0);
  // "f" exists and can be compared as a file, while the "new" names do not and must be compared by
  // path. So "sub/new" and "link/new" agree once the linked folder is resolved. "null1" and
  // "null2" lead to one device and still give 0.
  struct Case {
    std::string a, b;
    int same;
  } cases[] = {
      {d + "f", d + "f", 1},
      {d + "f", d + "sub/../f", 1},
      {d + "new", d + "./new", 1},
      {d + "sub/new", d + "link/new", 1},
      {d + "new", d + "new2", 0},
      {d + "f", d + "new", 0},
      {d + "null1", d + "null2", 0},
      {"stdout", "stdout", 0},
      {"no", "no", 0},
      {"", "", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(same_output_file(c.a.c_str(), c.b.c_str()), c.same) << c.a << " " << c.b;
  EXPECT_EQ(same_output_file(nullptr, (d + "f").c_str()), 0);
  const std::string home = get_home_4_zorvak();
  // The "~" must be expanded before the comparison; as plain text the two names differ.
  EXPECT_EQ(same_output_file("~/x.out", (home + "x.out").c_str()), 1);
}

// A file that cannot be made is refused with the system's reason, and a
// folder at the name as no file; writable names and special names pass.
TEST(FileAccess, UnwritableOutputsAreRefused) {
  const std::string d = new_test_dir("unwritable");
  // The check must leave nothing behind at a name that could be written; the last line of this
  // test confirms that no new.aln was made.
  refuse_unwritable_output((d + "new.aln").c_str());
  EXPECT_EXIT(refuse_unwritable_output(d.c_str()), testing::ExitedWithCode(1),
              "unwritable.0/ is a directory: a file of that name cannot be written");
  for (const char *name : {"stdout", "no", "/dev/null", "default", ""}) refuse_unwritable_output(name);
  refuse_unwritable_output(nullptr);
  // The missing folder gives ENOENT. The expected text is built with strerror, so it follows the
  // system's own wording.
  EXPECT_EXIT(refuse_unwritable_output((d + "nodir/x.aln").c_str()), testing::ExitedWithCode(1),
              "CANNOT WRITE .*nodir/x.aln\n.*nodir/x.aln: " + std::string(strerror(ENOENT)) + "\n");
  // A regular file used as a folder in the path gives a different reason, ENOTDIR, which shows
  // that the message carries the actual error and not a fixed one.
  write_text(d + "plain", "x");
  EXPECT_EXIT(refuse_unwritable_output((d + "plain/x.aln").c_str()), testing::ExitedWithCode(1),
              "plain/x.aln: " + std::string(strerror(ENOTDIR)));
  EXPECT_FALSE(std::filesystem::exists(d + "new.aln"));
}

// The tilde is expanded when it is the whole name or is followed by a slash; "~x.fa" and "dir/~x"
// stay as typed, and a null name gives an empty string. The file is written first because
// equivalent() needs existing paths; it compares the files themselves, so a doubled slash would
// not matter.
TEST(FileAccess, ExpandedFileName) {
  const std::string home = get_home_4_zorvak();
  write_text(home + "x.fa", ">a\nACGT\n");
  EXPECT_TRUE(std::filesystem::equivalent(expanded_file_name("~/x.fa"), home + "x.fa"));
  EXPECT_TRUE(std::filesystem::equivalent(expanded_file_name("~"), home));
  EXPECT_EQ(expanded_file_name("dir/~x"), "dir/~x");
  EXPECT_EQ(expanded_file_name("~x.fa"), "~x.fa");
  EXPECT_EQ(expanded_file_name(nullptr), "");
}

TEST(FileAccess, CanReadFile) {
  const std::string d = new_test_dir("readable");
  write_text(d + "f", "x");
  EXPECT_EQ(can_read_file((d + "f").c_str()), 1);
  EXPECT_EQ(can_read_file((d + "missing").c_str()), 0);
  EXPECT_EQ(can_read_file(d.c_str()), 0);  // a folder
  EXPECT_EQ(can_read_file(nullptr), 0);
  // A stream name counts as readable without any file of that name.
  EXPECT_EQ(can_read_file("stdin"), 1);
}

// Reading, writing and appending each end the process with status 1 and their own message. The two
// writing modes also give the system's reason on a line of its own.
TEST(FileAccess, OpenFailures) {
  const std::string d = new_test_dir("fail");
  EXPECT_EXIT(vfopen((d + "missing").c_str(), "r"), testing::ExitedWithCode(1),
              "--COULD NOT READ .*missing\n.*FORCED EXIT \\(NON INTERACTIVE MODE pid [0-9]+\\)");
  EXPECT_EXIT(vfopen((d + "no/such/dir").c_str(), "w"), testing::ExitedWithCode(1),
              "CANNOT WRITE .*no/such/dir\n.*no/such/dir: " + std::string(strerror(ENOENT)) +
                  "\n.*FORCED EXIT \\(NON INTERACTIVE MODE pid [0-9]+\\): WRITE");
  EXPECT_EXIT(vfopen((d + "no/such/dir").c_str(), "a"), testing::ExitedWithCode(1),
              "COULD NOT Append anything to .*no/such/dir\n.*no/such/dir: " + std::string(strerror(ENOENT)) +
                  "\n.*FORCED EXIT \\(NON INTERACTIVE MODE pid [0-9]+\\): WRITE");
  // A mode that is not known returns nullptr instead of ending the process, even though the file
  // is missing as well.
  EXPECT_EQ(vfopen((d + "missing").c_str(), "x"), nullptr);
  // On Linux, fopen with "r" succeeds on a folder and the failure comes with the first read, so a
  // successful open alone would not catch this case.
  EXPECT_EXIT(vfopen(d.c_str(), "r"), testing::ExitedWithCode(1), "--COULD NOT READ ");  // a folder
}

TEST(FileAccess, WholeFileReaders) {
  const std::string d = new_test_dir("readers");
  write_text(d + "f", "a b\n\nc;d\n");
  char *all = file2string((d + "f").c_str());
  EXPECT_STREQ(all, "a b\n\nc;d\n");
  vfree(all);
  EXPECT_EQ(file2string((d + "missing").c_str()), nullptr);
  EXPECT_EQ(file2string(d.c_str()), nullptr);

  char **lines = file2lines((d + "f").c_str());
  ASSERT_NE(lines, nullptr);
  // Slot 0 holds the array's size as text, counting itself: the two non-empty lines plus the count
  // make "3". The blank line is dropped, so "c;d" is entry 2.
  EXPECT_STREQ(lines[0], "3");
  EXPECT_STREQ(lines[1], "a b");
  EXPECT_STREQ(lines[2], "c;d");
  free_char(lines, -1);

  // One row per non-empty line, split at the given separators and with the same count in slot 0:
  // "a b" becomes {"3", "a", "b"}. A nullptr ends the rows, which is what the freeing loop relies
  // on; the outer array is released after them.
  char ***list = file2list((d + "f").c_str(), " ;\n");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list[0], nullptr);
  EXPECT_STREQ(list[0][0], "3");
  EXPECT_STREQ(list[0][2], "b");
  EXPECT_STREQ(list[1][2], "d");
  EXPECT_EQ(list[2], nullptr);
  for (int i = 0; list[i]; i++) free_char(list[i], -1);
  vfree(list);
}

TEST(FileAccess, WritingCopyingAndRemoving) {
  const std::string d = new_test_dir("write");
  const std::string a = d + "a", b = d + "b", c = d + "c";
  EXPECT_EQ(string2file(a.c_str(), "w", "%d %s\n", 1, "x"), 1);
  EXPECT_EQ(printf_file(a.c_str(), "a", "%s", "y"), 1);
  // A null format succeeds and adds nothing, so the file still ends in "y" below.
  EXPECT_EQ(printf_file(a.c_str(), "a", nullptr), 1);
  EXPECT_EQ(fcputenv(nullptr, "w", "x"), 0);
  // The helper reports an unwritable path with 0, where vfopen would end the process.
  EXPECT_EQ(string2file((d + "no/dir/f").c_str(), "w", "x"), 0);
  EXPECT_EQ(read_text(a), "1 x\ny");
  EXPECT_EQ(util_copy(a.c_str(), b.c_str()), 1);
  // The first file is added to the end of the second: b already holds a copy of a, so it now has
  // the text twice.
  EXPECT_EQ(file_cat(a.c_str(), b.c_str()), 1);
  EXPECT_EQ(read_text(b), "1 x\ny1 x\ny");
  EXPECT_EQ(util_copy((d + "missing").c_str(), b.c_str()), 0);
  echo("text", c.c_str());
  EXPECT_EQ(read_text(c), "text");
  EXPECT_EQ(util_rename(c.c_str(), (d + "moved").c_str()), 1);
  EXPECT_FALSE(path_exists(c));
  EXPECT_EQ(util_rename(c.c_str(), b.c_str()), 0);

  EXPECT_EQ(stream_text([&](FILE *mem) { EXPECT_EQ(display_file_content(mem, (d + "moved").c_str()), mem); }),
            "text");
  EXPECT_EQ(display_file_content(stdout, (d + "missing").c_str()), nullptr);

  EXPECT_EQ(delete_file((d + "moved").c_str()), 1);
  EXPECT_FALSE(path_exists(d + "moved"));
  for (const char *n : {"p1.tmp", "p2.tmp", "keep.txt"}) write_text(d + n, "x");
  std::filesystem::create_directories(d + "dir.tmp");
  // Three names match the pattern, but the folder dir.tmp is skipped and not counted, so the
  // result is 2.
  EXPECT_EQ(vremove((d + "*.tmp").c_str()), 2);
  EXPECT_FALSE(path_exists(d + "p1.tmp"));
  EXPECT_TRUE(path_exists(d + "keep.txt"));
  EXPECT_TRUE(path_exists(d + "dir.tmp"));  // only regular files go
  EXPECT_EQ(vremove((d + "keep.txt").c_str()), 1);
  EXPECT_EQ(vremove((d + "dir.tmp").c_str()), 0);
  EXPECT_EQ(vremove(nullptr), 0);
}

TEST(FileAccess, PropertiesAndHash) {
  const std::string d = new_test_dir("props");
  write_text(d + "abc", "abc");
  // The number equals the bytes taken as base-128 digits: 97*16384 + 98*128 + 99 = 1601891.
  EXPECT_EQ(hash_file((d + "abc").c_str()), 1601891);
  // With 1000 characters such a sum would overflow, so this checks that the result stays within 0
  // to 7812498.
  write_text(d + "long", std::string(1000, 'z'));
  const long h = hash_file((d + "long").c_str());
  EXPECT_GE(h, 0);
  EXPECT_LT(h, 7812499);
  EXPECT_EXIT(hash_file((d + "missing").c_str()), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(hash_file(d.c_str()), testing::ExitedWithCode(1), "");  // a folder

  chmod((d + "abc").c_str(), 0640);
  EXPECT_STREQ(ls_l(d.c_str(), "abc"), "-rw-r-----");
  EXPECT_EQ(isexec((d + "abc").c_str()), 0);
  chmod((d + "abc").c_str(), 0750);
  EXPECT_EQ(isexec((d + "abc").c_str()), 1);
  // With no folder given, the second argument is the whole path. The first character of the result
  // tells the type, 'd' for a folder.
  EXPECT_EQ(ls_l(nullptr, d.c_str())[0], 'd');
  // A folder normally has execute bits too, so the bits alone do not make something an executable
  // file.
  EXPECT_EQ(isexec(d.c_str()), 0);
  EXPECT_STREQ(ls_l(d.c_str(), "missing"), "");
}

TEST(FileAccess, DownloadsThroughAnArgumentVector) {
  const std::string d = new_test_dir("download");
  // The address holds a space and a semicolon and must reach the program as one argument; the page
  // echoes it whole, which a shell command line would have split. An address that starts with a
  // dash gives 0. The second check_url_exists call must return the same pointer as the first.
  IN_CHILD("", {
    install_fake_downloader(d, "wget", "-O");
    const std::string out = d + "page";
    EXPECT_EQ(url2file("http://host.invalid/a b;touch " "x", out.c_str()), 1);
    EXPECT_EQ(read_text(out), "page of http://host.invalid/a b;touch x\n");
    EXPECT_FALSE(path_exists(d + "x"));
    EXPECT_EQ(url2file("-O/etc/passwd", (d + "flag").c_str()), 0);

    const char *local = check_url_exists("http://host.invalid/seq");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(check_url_exists("http://host.invalid/seq"), local);  // fetched once
    EXPECT_EQ(check_url_exists("http://host.invalid/missing"), nullptr);
    expect_first_line("http://host.invalid/seq", "page of http://host.invalid/seq\n");
    EXPECT_EQ(simple_check_internet_connection(nullptr), 1);
    EXPECT_EQ(check_internet_connection(1), 1);
  });
  EXPECT_EXIT(
      {
        install_fake_downloader(d, "wget", "-O");
        vfopen("http://host.invalid/missing", "r");
      },
      testing::ExitedWithCode(1), "Could not fetch nefile http://host.invalid/missing -FORCED EXIT");
  // The "c_" prefix gives this case its own bin folder with curl alone, so the search must fall
  // through from wget. The flag changes as well, to "-o".
  IN_CHILD("", {
    install_fake_downloader(d + "c_", "curl", "-o");
    EXPECT_EQ(url2file("http://host.invalid/c", (d + "c_page").c_str()), 1);
    EXPECT_EQ(read_text(d + "c_page"), "page of http://host.invalid/c\n");
  });
  // PATH names a folder that this test does not create, so neither program can be found; that is
  // fatal rather than a return of 0.
  EXPECT_EXIT(
      {
        setenv("PATH", (d + "empty").c_str(), 1);
        url2file("http://host.invalid/x", (d + "none").c_str());
      },
      testing::ExitedWithCode(1), "Neither wget nor curl is installed on your system \\[FATAL:ZORVAK\\]");
}

TEST(FileAccess, UpdateCheck) {
  const std::string d = new_test_dir("update");
  IN_CHILD("", {
    install_fake_downloader(d, "wget", "-O");
    testing::internal::CaptureStdout();
    EXPECT_EQ(check_for_update(nullptr), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\nUpdate Status: outdated\nYour version of ZORVAK is not up to date\n"
                       "Download the latest version 9.50 with the following command:\n\twget "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("/ZORVAK_distribution_Version_9.50.tar.gz\n"), std::string::npos) << out;
  });
}

TEST(FileAccess, UpdateCacheMovesTheFilesIntoTheCache) {
  const std::string d = new_test_dir("update_cache");
  // Unlike ignore_cache(), update_cache() keeps what was fetched: the file moves to the lasting
  // cache, the scratch folder goes, and get_cache_dir() then names the lasting one.
  IN_CHILD("", {
    std::filesystem::create_directories(d + "home");
    setenv("HOME_4_ZORVAK", (d + "home").c_str(), 1);
    const std::string scratch = prepare_cache("update");
    write_text(scratch + "fetched", "f");
    EXPECT_EQ(update_cache(), 1);
    EXPECT_FALSE(isdir(scratch.c_str()));
    EXPECT_EQ(std::string(get_cache_dir()), std::string(get_cache_4_zorvak()));
    EXPECT_EQ(read_text(std::string(get_cache_4_zorvak()) + "fetched"), "f");
  });
  // With DEBUG_TMP_FILE set, ignore_cache() returns 0 and leaves the scratch folder in place.
  IN_CHILD("TEMPORARY CACHE HAS NOT Been Removed", {
    setenv("DEBUG_TMP_FILE", "1", 1);
    const std::string scratch = prepare_cache("ignore");
    EXPECT_EQ(ignore_cache(), 0);
    EXPECT_TRUE(isdir(scratch.c_str()));
  });
}

namespace {

// Names in dir that start with ".<base>." (partial files of base).
int partial_files(const std::string &dir, const std::string &base) {
  int n = 0;
  // A match at position 0 means the name starts with the prefix. For base "result.fa",
  // ".result.fa.x1" counts and "result.fa" itself does not; the closing dot keeps out longer bases
  // such as "result.fa2".
  for (const auto &e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind("." + base + ".", 0) == 0) n++;
  return n;
}

}  // namespace

TEST(OutputFiles, WrittenUnderATemporaryNameUntilComplete) {
  const std::string dir = new_test_dir("out");
  const std::string name = dir + "result.fa";
  write_text(name, "previous\n");
  // An unusual mode is set on the earlier file so that the check after closing can tell whether
  // the replacement took it over.
  chmod(name.c_str(), 0640);
  FILE *fp = vfopen(name.c_str(), "w");
  ASSERT_NE(fp, nullptr);
  fputs(">a\nAC\n", fp);
  // Without the flush the text could still sit in the stdio buffer, and an unchanged file would
  // prove nothing about the temporary name.
  fflush(fp);
  EXPECT_EQ(read_text(name), "previous\n");
  EXPECT_EQ(partial_files(dir, "result.fa"), 1);
  EXPECT_EQ(vfclose(fp), nullptr);
  EXPECT_EQ(read_text(name), ">a\nAC\n");
  EXPECT_EQ(partial_files(dir, "result.fa"), 0);
  struct stat s;
  ASSERT_EQ(stat(name.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0640u);  // the file keeps its permissions
  // appending writes a copy, which replaces the file when complete
  fp = vfopen(name.c_str(), "a");
  fputs(">b\nGT\n", fp);
  fflush(fp);
  EXPECT_EQ(read_text(name), ">a\nAC\n");
  EXPECT_EQ(partial_files(dir, "result.fa"), 1);
  vfclose(fp);
  EXPECT_EQ(read_text(name), ">a\nAC\n>b\nGT\n");
  EXPECT_EQ(partial_files(dir, "result.fa"), 0);
}

TEST(OutputFilesDeathTest, FailedWritesEndTheRunNamingTheFile) {
  // Writes to /dev/full fail with "no space left". The short text stays in the buffer after fputs,
  // so the error first shows when vfclose flushes it. The exit(0) is reached if that error is
  // missed, and would fail the test.
  EXPECT_EXIT(
      {
        FILE *fp = vfopen("/dev/full", "w");
        fputs("text", fp);
        vfclose(fp);
        exit(0);
      },
      testing::ExitedWithCode(1), "CANNOT WRITE /dev/full");
  // vfclose does not close stdout, but it must still flush it and check the result. Status 2 marks
  // a failed set-up, apart from the expected 1.
  EXPECT_EXIT(
      {
        if (!freopen("/dev/full", "w", stdout)) exit(2);
        fputs("text", stdout);
        vfclose(stdout);
        exit(0);
      },
      testing::ExitedWithCode(1), "CANNOT WRITE stdout");
}

TEST(OutputFilesDeathTest, ARunEndingOnASignalLeavesNoPartialFile) {
  const std::string dir = new_test_dir("signal");
  const std::string name = dir + "result.fa";
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    // Asking for an exit code means the handler must end the process with a normal exit: death by
    // the signal itself would not match. SIGTERM is 15, so its status is 143.
    EXPECT_EXIT(
        {
          set_exit_and_signal_handlers();
          FILE *fp = vfopen(name.c_str(), "w");
          fputs(">a\nAC\n", fp);
          fflush(fp);
          raise(sig);
        },
        testing::ExitedWithCode(128 + sig), "");
    EXPECT_FALSE(path_exists(name));
    EXPECT_EQ(partial_files(dir, "result.fa"), 0);
  }
}

// How a run that wrote two outputs over earlier files in dir ends, and
// whether the outputs then replace the earlier files (all of them) or leave
// them as they were (all of them).
struct Run_ending {
  // Shown when a check fails, to tell which row of the table was running.
  const char *what;
  // The exit status expected of the child, which need not show failure: a run can discard its
  // outputs and still exit with 0.
  int status;
  bool replaced;
  // Called once both outputs are closed and the current folder is "/", hence the full dir. It may
  // return, in which case the caller exits with 0.
  void (*end)(const std::string &dir);
};

void write_file_too_large(const std::string &dir) {
  // 64 bytes leave room for the two short outputs, but not for the 1000 written here. Going over
  // the limit raises SIGXFSZ, which kills a process by default, so the expected status 1 requires
  // that the signal be handled or ignored.
  struct rlimit limit = {64, 64};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) exit(2);
  FILE *fp = vfopen((dir + "big.html").c_str(), "w");
  fputs(std::string(1000, 'x').c_str(), fp);
  vfclose(fp);
}

// The two rows with SIGTERM differ in order: a signal before the end discards the outputs, while
// one after end_run_outputs(1) must not undo the replacement. The last row shows that myexit(0)
// counts as a good end without an explicit end_run_outputs call.
const Run_ending run_endings[] = {
    {"stopped by TERM", 128 + SIGTERM, false, [](const std::string &) { raise(SIGTERM); }},
    {"stopped by INT", 128 + SIGINT, false, [](const std::string &) { raise(SIGINT); }},
    {"stopped by HUP", 128 + SIGHUP, false, [](const std::string &) { raise(SIGHUP); }},
    {"a write over the file-size limit", 1, false, write_file_too_large},
    {"a fatal error", 1, false, [](const std::string &) { myexit(1); }},
    {"a run that returns a failure", 0, false, [](const std::string &) { end_run_outputs(0); }},
    {"a run that ends well, then a stop", 128 + SIGTERM, true,
     [](const std::string &) {
       end_run_outputs(1);
       raise(SIGTERM);
     }},
    {"a process that ends well", 0, true, [](const std::string &) { myexit(0); }},
};

// Within a run, finished outputs wait under their temporary names and replace
// the earlier files together when it ends well; a run that is stopped, fails
// or ends with a failure leaves every earlier file as it was, and no
// temporary file. A change of folder in between changes nothing.
TEST(OutputFilesDeathTest, ARunReplacesItsOutputsTogetherWhenItEndsWell) {
  for (const Run_ending &e : run_endings) {
    const std::string dir = new_test_dir("ending");
    write_text(dir + "run.dnd", "old tree\n");
    write_text(dir + "run.aln", "old alignment\n");
    EXPECT_EXIT(
        {
          set_exit_and_signal_handlers();
          if (chdir(dir.c_str()) != 0) exit(2);
          begin_run_outputs();
          for (const char *name : {"run.dnd", "run.aln"}) {
            // The names are relative and the folder changes before the run ends, so the full path
            // has to be settled when the file is opened; otherwise the replacement would look in
            // "/".
            FILE *fp = vfopen(name, "w");
            fprintf(fp, "new %s\n", name);
            vfclose(fp);
          }
          if (chdir("/") != 0) exit(2);
          e.end(dir);
          exit(0);
        },
        testing::ExitedWithCode(e.status), "")
        << e.what;
    EXPECT_EQ(read_text(dir + "run.dnd"), e.replaced ? "new run.dnd\n" : "old tree\n") << e.what;
    EXPECT_EQ(read_text(dir + "run.aln"), e.replaced ? "new run.aln\n" : "old alignment\n") << e.what;
    // The names are checked for each ending, though big.html is written by just one of them.
    for (const char *name : {"run.dnd", "run.aln", "big.html"}) EXPECT_EQ(partial_files(dir, name), 0) << e.what;
    EXPECT_FALSE(path_exists(dir + "big.html")) << e.what;
  }
}

// While the run goes on, the process reads and appends what it wrote under
// the output's name; a name written twice keeps the last text, and a copy or
// a removal of an output reaches the file the run wrote.
TEST(OutputFiles, TheRunReachesTheOutputsItKeepsBack) {
  const std::string dir = new_test_dir("kept_back");
  const std::string tree = dir + "run.dnd", copy = dir + "copy.dnd", gone = dir + "gone.txt";
  write_text(tree, "old\n");
  // This run is held in the test process itself, so the end_run_outputs(1) below is also needed to
  // stop later tests from having their files held back.
  begin_run_outputs();
  for (const char *text : {"first\n", "(a,b);\n"}) {
    FILE *fp = vfopen(tree.c_str(), "w");
    fputs(text, fp);
    vfclose(fp);
  }
  // Two writes of the same name leave one waiting file, not two.
  EXPECT_EQ(partial_files(dir, "run.dnd"), 1);
  // read_text sees the file on disk, still the old one, while vfopen in the next line is led to
  // the waiting text.
  EXPECT_EQ(read_text(tree), "old\n");
  expect_first_line(tree.c_str(), "(a,b);\n");
  // Appending must continue from the waiting text: starting from the file on disk would give "old"
  // before "(b,a);".
  FILE *fp = vfopen(tree.c_str(), "a");
  fputs("(b,a);\n", fp);
  vfclose(fp);
  char *text = file2string(tree.c_str());
  EXPECT_STREQ(text, "(a,b);\n(b,a);\n");
  vfree(text);
  EXPECT_NE(check_file_exists(tree.c_str()), nullptr);
  EXPECT_EQ(file_exists(nullptr, tree.c_str()), 1);
  EXPECT_EQ(read_text(written_file_name(tree.c_str())), "(a,b);\n(b,a);\n");
  // The copy reads the waiting text and is itself an output of the run, so its name does not
  // appear before the end.
  EXPECT_EQ(util_copy(tree.c_str(), copy.c_str()), 1);
  EXPECT_FALSE(path_exists(copy));
  vfclose(vfopen(gone.c_str(), "w"));
  // Removal must drop the waiting file too, or the end of the run would bring gone.txt into being.
  EXPECT_EQ(vremove(gone.c_str()), 1);
  EXPECT_EQ(partial_files(dir, "gone.txt"), 0);
  end_run_outputs(1);
  EXPECT_EQ(read_text(tree), "(a,b);\n(b,a);\n");
  EXPECT_EQ(read_text(copy), "(a,b);\n(b,a);\n");
  // With nothing waiting any more, the written name is the plain name again.
  EXPECT_EQ(written_file_name(tree.c_str()), tree);
  EXPECT_FALSE(path_exists(gone));
  for (const char *name : {"run.dnd", "copy.dnd", "gone.txt"}) EXPECT_EQ(partial_files(dir, name), 0);
  // after the run, a file takes its name when it is closed
  vfclose(vfopen(gone.c_str(), "w"));
  EXPECT_TRUE(path_exists(gone));
}

// A forked child of the run and the exit handler's own files (the error
// dump) take their names when closed: nothing of theirs waits for an end
// that is not theirs.
TEST(OutputFilesDeathTest, ChildrenAndTheExitHandlerWriteTheirFilesAtOnce) {
  const std::string dir = new_test_dir("at_once");
  const std::string child = dir + "child.txt", dump = dir + "dump.txt";
  // Statuses tell the failures apart: 4 for a missing child file, 5 for a failed wait, 6 for a
  // missing dump. Setting clean_exit_started puts the process in the state of a running exit
  // handler without starting one.
  EXPECT_EXIT(
      {
        set_exit_and_signal_handlers();
        begin_run_outputs();
        const pid_t pid = fork();
        if (pid == 0) {
          vfclose(vfopen(child.c_str(), "w"));
          // _exit skips the exit handlers, so the file can be there only because closing it gave
          // it its name. The dump below is checked the same way.
          _exit(path_exists(child) ? 0 : 4);
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) exit(5);
        if (WEXITSTATUS(status) != 0) exit(WEXITSTATUS(status));
        clean_exit_started = 1;
        vfclose(vfopen(dump.c_str(), "w"));
        _exit(path_exists(dump) ? 0 : 6);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_TRUE(path_exists(child));
  EXPECT_TRUE(path_exists(dump));
}

TEST(OutputFilesDeathTest, AFailedRunLeavesNoPartialFile) {
  const std::string dir = new_test_dir("failed");
  const std::string name = dir + "result.fa";
  // The file is still open when myexit runs and no run was begun, so the clean-up must cover
  // outputs that have not been closed, not just finished ones that wait.
  EXPECT_EXIT(
      {
        set_exit_and_signal_handlers();
        FILE *fp = vfopen(name.c_str(), "w");
        fputs(">a\nAC\n", fp);
        myexit(1);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_FALSE(path_exists(name));
  EXPECT_EQ(partial_files(dir, "result.fa"), 0);
}
