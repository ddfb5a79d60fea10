/*
 * Checks how temporary names are built, which files go when a process ends, and how a forked child
 * keeps apart from its parent. Tests that need a process to end run their body in IN_CHILD and
 * look at the disk afterwards; names learned inside come back through files in the test folder.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/arrays.h"
#include "system/environment.h"
#include "system/file_utils.h"
#include "system/tmp_files.h"
#include "system/var_store.h"
#include "base/tests/files_test_dirs.h"

// The naming calls share one counter: vtmpnam takes 0 and 1, tmpnam_2 takes 2 and short_tmpnam_2
// takes 3, while vtmpnam_size measures a name with 2 without using it up. The extension is cleared
// before the short name, which therefore ends in the bare 3.
TEST(TmpFiles, NamesDifferOnlyInTheCounter) {
  IN_CHILD("", {
    const std::string run = get_tmp_4_zorvak();
    const std::string a = vtmpnam(nullptr);
    char buffer[10000];
    EXPECT_EQ(vtmpnam(buffer), buffer);
    const std::string b = buffer;
    const std::string prefix = std::to_string(get_vtmpnam2_root()) + std::to_string(getpid()) + "_";
    EXPECT_EQ(a, run + "/" + prefix + "0_ZVtmp");
    EXPECT_EQ(b, run + "/" + prefix + "1_ZVtmp");
    EXPECT_STREQ(get_string_variable("vtmpnam_prefixe2"), prefix.c_str());
    EXPECT_EQ(std::string(get_string_variable("vtmpnam_prefixe1")), run + "/" + prefix);
    EXPECT_EQ(vtmpnam_size(), static_cast<int>((run + "/" + prefix + "2_ZVtmp").size()) * 2 + 1);
    // tmpnam_2 names without recording; extensions are appended
    char other[10000];
    set_file2remove_extension(".pl", ',');
    tmpnam_2(other);
    EXPECT_EQ(std::string(other), run + "/" + prefix + "2_ZVtmp.pl");
    EXPECT_STREQ(set_file2remove_extension(nullptr, '-'), "");
    char shorter[100];
    short_tmpnam_2(shorter);
    EXPECT_EQ(std::string(shorter), std::to_string(get_vtmpnam2_root()) + std::to_string(getpid()) + "3");
  });
}

// Covers the kinds of listed name: one with .dnd and .html siblings, one never written, one of
// which only a sibling exists, a plain file, and a folder with a subfolder.
TEST(TmpFiles, ExitRemovesListedFilesWithTheirSiblings) {
  const std::string d = new_test_dir("remove");
  IN_CHILD("", {
    const std::string name = vtmpnam(nullptr);
    for (const char *ext : {"", ".dnd", ".html"}) write_text(name + ext, "x");
    vtmpnam(nullptr);  // never written
    write_text(d + "only_sibling.html", "x");  // outside the run folder, without the listed name
    add2file2remove_list((d + "only_sibling").c_str());
    write_text(d + "listed", "x");
    add2file2remove_list((d + "listed").c_str());
    my_mkdir((d + "zorvak_listed_dir/sub").c_str());
    add2file2remove_list((d + "zorvak_listed_dir").c_str());
    write_text(d + "names", name);
    char **words = nullptr;
    int argc = 1;
    char *argv[] = {const_cast<char *>("zorvak"), nullptr};
    words = standard_initialisation(argv, &argc);  // connects the exit steps
    free_char(words, -1);
  });
  // The file holding the name was not listed for removal, so it outlives the process that wrote
  // it.
  const std::string name = read_text(d + "names");
  for (const char *ext : {"", ".dnd", ".html"}) EXPECT_FALSE(path_exists(name + ext)) << ext;
  // The listed name itself never existed, so siblings must be looked up on their own.
  EXPECT_FALSE(path_exists(d + "only_sibling.html"));
  EXPECT_FALSE(path_exists(d + "listed"));
  EXPECT_FALSE(path_exists(d + "zorvak_listed_dir"));
}

TEST(TmpFiles, ForkedChildKeepsItsParentsFiles) {
  const std::string d = new_test_dir("fork");
  IN_CHILD("", {
    int argc = 1;
    char *argv[] = {const_cast<char *>("zorvak"), nullptr};
    free_char(standard_initialisation(argv, &argc), -1);
    const std::string parents = vtmpnam(nullptr);
    write_text(parents, "parent");
    pid_t pid = fork();
    if (pid == 0) {
      // Starts an empty removal list and a prefix with the child's own process id. Without it the
      // list copied by the fork would still name the parent's file.
      initiate_vtmpnam(nullptr);
      const std::string mine = vtmpnam(nullptr);
      // The fork copies the counter and nothing resets it: the parent used 0, so the child's first
      // name carries 1.
      const std::string expect =
          std::to_string(get_vtmpnam2_root()) + std::to_string(getpid()) + "_1_ZVtmp";
      write_text(mine, "child");
      write_text(d + "child_name", mine);
      // Only the tail is compared, as the run folder comes first; the size test before it keeps
      // the subtraction from wrapping below zero. The child leaves by exit, not _exit, so that its
      // exit steps run.
      exit(mine.size() > expect.size() &&
                   mine.compare(mine.size() - expect.size(), expect.size(), expect) == 0
               ? 0
               : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_text(parents), "parent");  // the child removed none of ours
    EXPECT_FALSE(path_exists(read_text(d + "child_name")));  // but its own
  });
}

TEST(TmpFiles, DebugSrandGivesTheSameRoot) {
  const std::string d = new_test_dir("srand");
  // The root is drawn once per process and then kept, so each draw needs a process of its own to
  // be a real repeat.
  for (int i = 0; i < 2; i++) {
    IN_CHILD("", {
      setenv("DEBUG_SRAND", "1", 1);
      write_text(d + "root" + std::to_string(i), std::to_string(get_vtmpnam2_root()));
    });
  }
  EXPECT_EQ(read_text(d + "root0"), read_text(d + "root1"));
}

TEST(TmpFiles, RemovalFlagAndHelpers) {
  EXPECT_EQ(flag_file2remove_is_on(), 0);
  set_file2remove_on();
  EXPECT_EQ(flag_file2remove_is_on(), 1);
  set_file2remove_off();
  EXPECT_EQ(flag_file2remove_is_on(), 0);
  // Null adds no name: it starts a new, empty list and returns null.
  EXPECT_EQ(add2file2remove_list(nullptr), nullptr);

  const std::string d = new_test_dir("helpers");
  write_text(d + "f", "x");
  // The two helpers report in opposite ways: safe_remove gives 1 for success, rrmdir gives 0.
  EXPECT_EQ(safe_remove((d + "f").c_str()), 1);
  EXPECT_FALSE(path_exists(d + "f"));
  EXPECT_EQ(rrmdir((d + "f").c_str()), 1);  // not a directory
  std::filesystem::create_directories(d + "dir/sub");
  EXPECT_EQ(rrmdir((d + "dir").c_str()), 0);
  EXPECT_FALSE(path_exists(d + "dir"));
  // The stream has no name to list; the file behind it goes when it is closed.
  FILE *fp = vtmpfile();
  ASSERT_NE(fp, nullptr);
  fclose(fp);
}
