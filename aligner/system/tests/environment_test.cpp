#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/arrays.h"
#include "system/environment.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/tmp_files.h"
#include "system/var_store.h"
#include "base/tests/files_test_dirs.h"

// The caller owns the vectors of the start-up: kept reachable until the end.
char **kept_words[16];
int n_kept_words = 0;

namespace {

// Start-up scenarios install handlers and compute once-per-process answers:
// each runs in a fresh process of its own (IN_FRESH_PROCESS), and so do the
// death tests of the suite, whatever ran before them in this process.
class Environment : public testing::Test {
 protected:
  void SetUp() override {
    style_ = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, style_); }
  std::string style_;
};

// Points the per-user tree and the run base into dir.
void use_dir(const std::string &dir) {
  std::filesystem::create_directories(dir + "home");
  std::filesystem::create_directories(dir + "tmp");
  setenv("HOME_4_ZORVAK", (dir + "home").c_str(), 1);
  setenv("TMP_4_ZORVAK", (dir + "tmp").c_str(), 1);
}

char **start(std::vector<const char *> words, int *argc) {
  static std::vector<char *> argv;
  argv.clear();
  for (const char *w : words) argv.push_back(const_cast<char *>(w));
  argv.push_back(nullptr);
  *argc = static_cast<int>(words.size());
  char **w = standard_initialisation(argv.data(), argc);
  if (n_kept_words < 16) kept_words[n_kept_words++] = w;
  return w;
}

std::string host() {
  char h[1024] = {0};
  gethostname(h, sizeof h - 1);
  return h;
}

std::string home_substitute_checked(const char *path) {
  char *p = home_substitute(path);
  std::string s(p);
  vfree(p);
  return s;
}

int mode_of(const std::string &path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 ? static_cast<int>(s.st_mode & 0777) : -1;
}

}  // namespace

TEST_F(Environment, StartUpMakesTheTreeAndRemovesTheRunDirectoryAtExit) {
  const std::string d = new_test_dir("startup");
  IN_FRESH_PROCESS("", {
    use_dir(d);
    unsetenv("MAFFT_BINARIES");
    int argc;
    char **w = start({"zorvak", "-in", "a,b;c", "-other_pg", "x,y"}, &argc);
    ASSERT_EQ(argc, 7);
    EXPECT_STREQ(w[4], "c");
    EXPECT_STREQ(w[6], "x,y");
    const std::string home = d + "home/";
    EXPECT_STREQ(get_home_4_zorvak(), home.c_str());
    for (const char *sub : {".zorvak/", ".zorvak/cache/", ".zorvak/methods/", ".zorvak/mzorvak/",
                            ".zorvak/plugins/linux/"}) {
      EXPECT_TRUE(isdir((home + sub).c_str())) << sub;
    }
    EXPECT_EQ(mode_of(home + ".zorvak") & 077, 0);
    const std::string run = get_tmp_4_zorvak();
    const std::string prefix = d + "tmp/zorvak.tmp/tmp." + host() + "." + std::to_string(getpid()) + ".";
    EXPECT_EQ(run.compare(0, prefix.size(), prefix), 0) << run;
    EXPECT_EQ(run.back(), '/');
    EXPECT_EQ(mode_of(run), 0700);
    EXPECT_STREQ(getenv("TMP_4_ZORVAK"), run.c_str());
    EXPECT_STREQ(getenv("LOCKDIR_4_ZORVAK"), run.c_str());
    EXPECT_STREQ(getenv("ROOT_TMP_4_ZORVAK"), (d + "tmp").c_str());
    EXPECT_STREQ(getenv("HOME_4_ZORVAK"), home.c_str());
    EXPECT_STREQ(getenv("DIR_4_ZORVAK"), (home + ".zorvak/").c_str());
    EXPECT_STREQ(getenv("CACHE_4_ZORVAK"), (home + ".zorvak/cache/").c_str());
    EXPECT_STREQ(getenv("UPDATED_ENV_4_ZORVAK"), "1");
    EXPECT_STREQ(getenv("ERRORFILE_4_ZORVAK"), "zorvak.ErrorReport");
    EXPECT_STREQ(getenv("ENV_4_ZORVAK"), (home + ".zorvak//.zorvak_env").c_str());
    // the plugins folder holds no mafft: mafft, whoever runs it, is not sent there
    EXPECT_EQ(getenv("MAFFT_BINARIES"), nullptr) << getenv("MAFFT_BINARIES");
    // names: run directory, "/", root number and pid, "_", counter, "_ZVtmp"
    const std::string first = vtmpnam(nullptr);
    const std::string second = vtmpnam(nullptr);
    const std::string p = run + "/" + std::to_string(get_vtmpnam2_root()) + std::to_string(getpid()) + "_";
    EXPECT_EQ(first, p + "0_ZVtmp");
    EXPECT_EQ(second, p + "1_ZVtmp");
    write_text(first, "x");
    write_text(first + ".dnd", "x");
    write_text(d + "run_dir", run);
  });
  const std::string run = read_text(d + "run_dir");
  ASSERT_FALSE(run.empty());
  EXPECT_FALSE(path_exists(run));
  EXPECT_TRUE(path_exists(d + "tmp/zorvak.tmp"));
}

TEST_F(Environment, DebugTmpFileKeepsTheRunDirectory) {
  const std::string d = new_test_dir("keep");
  IN_FRESH_PROCESS("DEBUG_TMP_FILE SET : File .*_0_ZVtmp not removed", {
    use_dir(d);
    setenv("DEBUG_TMP_FILE", "1", 1);
    int argc;
    start({"zorvak"}, &argc);
    write_text(vtmpnam(nullptr), "kept");
    write_text(d + "run_dir", get_tmp_4_zorvak());
  });
  const std::string run = read_text(d + "run_dir");
  EXPECT_TRUE(isdir(run.c_str()));
}

// Without a usable home (HOME_4_ZORVAK, HOME, TMP and TEMP unset or naming
// no folder) the run stops: no folder takes the home's place.
TEST_F(Environment, NoUsableHomeStopsTheRun) {
  const std::string d = new_test_dir("no_home");
  for (const char *home : {"", "missing"}) {
    SCOPED_TRACE(home);
    EXPECT_EXIT(
        {
          use_dir(d);
          unsetenv("HOME_4_ZORVAK");
          unsetenv("HOME");
          for (const char *v : {"TMP", "TEMP"}) setenv(v, (d + "nonexist").c_str(), 1);
          if (home[0]) setenv("HOME", (d + home).c_str(), 1);
          int argc;
          start({"zorvak", "-other_pg", "seq_reformat"}, &argc);
        },
        testing::ExitedWithCode(1),
        "Could not set a HOME directory.*HOME, HOME_4_ZORVAK, TMP or TEMP \\[FATAL:ZORVAK\\]");
  }
  for (const auto &e : std::filesystem::directory_iterator(d + "tmp"))
    EXPECT_EQ(e.path().filename().string().find("zorvak.home"), std::string::npos) << e.path();
}

// The private folder that stands for a per-user folder others may change
// has a fixed name; when another user made that name first, an unguessable
// private folder beside it serves instead, the same one in the next run.
TEST_F(Environment, FallbackNameTakenByAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "folders of another user need root";
  const std::string d = new_test_dir("home_taken");
  const std::string shared = d + "shared/", taken = d + "tmp/zorvak.home." + std::to_string(geteuid());
  std::filesystem::create_directories(shared);
  std::filesystem::create_directories(taken);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  ASSERT_EQ(chown(taken.c_str(), 4242, 4242), 0);
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run);
    IN_FRESH_PROCESS("The directory .*/\\.zorvak/ is not used: another user owns it or may write in it", {
      use_dir(d);
      for (const char *v : {"HOME_4_ZORVAK", "HOME", "TEMP"}) unsetenv(v);
      setenv("TMP", shared.c_str(), 1);
      int argc;
      start({"zorvak"}, &argc);
      const std::string dir = get_dir_4_zorvak();
      const std::string home = dir.substr(0, dir.size() - std::string("/.zorvak/").size());
      ASSERT_EQ(home.compare(0, taken.size() + 1, taken + "."), 0) << dir;
      EXPECT_EQ(home.size(), taken.size() + 7) << dir;
      EXPECT_EQ(dir.compare(home.size(), std::string::npos, "/.zorvak/"), 0) << dir;
      EXPECT_EQ(mode_of(home), 0700);
      if (run == 0) {
        write_text(d + "first_home", home);
      } else {
        EXPECT_EQ(home, read_text(d + "first_home"));
      }
    });
  }
  EXPECT_TRUE(std::filesystem::is_empty(taken));
  EXPECT_TRUE(std::filesystem::is_empty(shared));
}

// Relative names of the home and of the temporary base are read from the
// working folder at start: a job that enters another folder still reaches
// the run's files, and the user's plug-in folder goes on PATH.
TEST_F(Environment, RelativeHomeAndTemporaryBaseAreTakenFromTheWorkingFolder) {
  const std::string d = new_test_dir("relative");
  std::filesystem::create_directories(d + "work/t");
  std::filesystem::create_directories(d + "work/h/.zorvak/plugins/linux");
  std::filesystem::create_directories(d + "elsewhere");
  IN_FRESH_PROCESS("", {
    use_dir(d);
    ASSERT_EQ(chdir((d + "work").c_str()), 0);
    const std::string work = std::filesystem::current_path().string() + "/";
    unsetenv("HOME_4_ZORVAK");
    setenv("HOME", "h", 1);
    setenv("TMP_4_ZORVAK", "t", 1);
    int argc;
    start({"zorvak"}, &argc);
    EXPECT_EQ(std::string(get_home_4_zorvak()), work + "h/");
    const std::string run = get_tmp_4_zorvak();
    EXPECT_EQ(run.compare(0, (work + "t/zorvak.tmp/tmp.").size(), work + "t/zorvak.tmp/tmp."), 0) << run;
    EXPECT_STREQ(getenv("TMP_4_ZORVAK"), run.c_str());
    EXPECT_STREQ(getenv("ROOT_TMP_4_ZORVAK"), (work + "t").c_str());
    const std::string path = getenv("PATH");
    for (const std::string &on_path : {work + "h/.zorvak/plugins/linux/:", work + "h/.zorvak/plugins:"})
      EXPECT_NE(path.find(on_path), std::string::npos) << on_path << " " << path;
    ASSERT_EQ(chdir((d + "elsewhere").c_str()), 0);
    const std::string name = vtmpnam(nullptr);
    write_text(name, "x");
    EXPECT_EQ(read_text(run + name.substr(name.rfind('/') + 1)), "x") << name;
  });
}

TEST_F(Environment, UniqueDirectoryServesEverything) {
  const std::string d = new_test_dir("unique");
  IN_FRESH_PROCESS("", {
    use_dir(d);
    const std::string u = d + "zorvak_unique";
    std::filesystem::create_directories(u);
    setenv("UNIQUE_DIR_4_ZORVAK", u.c_str(), 1);
    setenv("LOCKDIR_4_ZORVAK", (d + "elsewhere").c_str(), 1);
    const std::string slash = u + "/";
    EXPECT_EQ(get_dir_4_zorvak(), slash);
    EXPECT_EQ(get_plugins_4_zorvak(), slash);
    EXPECT_EQ(get_methods_4_zorvak(), slash);
    EXPECT_EQ(get_mzorvak_4_zorvak(), slash);
    EXPECT_EQ(get_cache_4_zorvak(), slash);
    const std::string run = get_tmp_4_zorvak();
    const std::string prefix = slash + "zorvak.tmp/tmp." + host() + "." + std::to_string(getpid()) + ".";
    EXPECT_EQ(run.compare(0, prefix.size(), prefix), 0) << run;
    EXPECT_EQ(std::string(get_lockdir_4_zorvak()), run);
    EXPECT_FALSE(path_exists(d + "elsewhere"));
  });
}

TEST_F(Environment, LocalTmpUsesTheWorkingDirectory) {
  const std::string d = new_test_dir("local");
  IN_FRESH_PROCESS("", {
    use_dir(d);
    ASSERT_EQ(chdir(d.c_str()), 0);
    setenv("TMP_4_ZORVAK", "LOCAL", 1);
    const std::string run = get_tmp_4_zorvak();
    const std::string cwd = std::filesystem::current_path().string();
    const std::string prefix = cwd + "/zorvak.tmp/tmp." + host() + "." + std::to_string(getpid()) + ".";
    EXPECT_EQ(run.compare(0, prefix.size(), prefix), 0) << run;
  });
}

TEST_F(Environment, ForeignOrLinkedTmpFolderIsNotUsed) {
  const std::string d = new_test_dir("link");
  IN_FRESH_PROCESS("", {
    use_dir(d);
    std::filesystem::create_directories(d + "other");
    std::filesystem::create_directory_symlink(d + "other", d + "tmp/zorvak.tmp");
    const std::string run = get_tmp_4_zorvak();
    const std::string prefix = d + "tmp/zorvak.tmp." + std::to_string(geteuid()) + "/tmp.";
    EXPECT_EQ(run.compare(0, prefix.size(), prefix), 0) << run;
    EXPECT_TRUE(std::filesystem::is_empty(d + "other"));
  });
}

// Shared machines: a per-user folder that another user owns or may write
// in (or that lies where others may rename it) is never used, and its
// plugins never go on PATH; the private folder in the temporary base takes
// its place, with a warning.
TEST_F(Environment, PerUserFoldersThatOthersMayChangeAreNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "folders of another user need root";
  const std::string d = new_test_dir("shared");
  const std::string fallback = d + "tmp/zorvak.home." + std::to_string(geteuid()) + "/.zorvak/";
  const struct {
    const char *name;
    mode_t shared_mode;
    int zorvak_owner;  // -1: no .zorvak folder made beforehand
    mode_t zorvak_mode;
    bool used;
  } cases[] = {
      {"foreign", 01777, 4242, 0755, false},
      {"writable_by_all", 01777, (int)geteuid(), 0777, false},
      {"not_sticky", 0777, -1, 0, false},
      {"private", 01777, -1, 0, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shared = d + c.name + "/";
    std::filesystem::create_directories(shared);
    ASSERT_EQ(chmod(shared.c_str(), c.shared_mode), 0);
    if (c.zorvak_owner >= 0) {
      const std::string plugins = shared + ".zorvak/plugins/linux/";
      std::filesystem::create_directories(plugins);
      write_text(plugins + "blastn", "#!/bin/sh\nexit 0\n");
      for (const std::string &p : {shared + ".zorvak", shared + ".zorvak/plugins", plugins, plugins + "blastn"})
        ASSERT_EQ(chown(p.c_str(), (uid_t)c.zorvak_owner, (gid_t)c.zorvak_owner), 0);
      ASSERT_EQ(chmod((shared + ".zorvak").c_str(), c.zorvak_mode), 0);
    }
    IN_FRESH_PROCESS(c.used ? "" : "The directory .*/\\.zorvak/ is not used: another user owns it or may write in it", {
      use_dir(d);
      for (const char *v : {"HOME_4_ZORVAK", "HOME", "TEMP"}) unsetenv(v);
      setenv("TMP", shared.c_str(), 1);
      int argc;
      start({"zorvak"}, &argc);
      const std::string dir = get_dir_4_zorvak(), plugins = get_plugins_4_zorvak();
      const std::string path = getenv("PATH");
      if (c.used) {
        EXPECT_EQ(dir, shared + ".zorvak/");
        EXPECT_EQ(mode_of(shared + ".zorvak"), 0700);
        EXPECT_EQ(path.compare(0, plugins.size() + 1, plugins + ":"), 0) << path;
      } else {
        EXPECT_EQ(dir, fallback);
        EXPECT_EQ(plugins, fallback + "plugins/linux/");
        EXPECT_EQ(std::string(get_cache_4_zorvak()), fallback + "cache/");
        EXPECT_STREQ(getenv("PLUGINS_4_ZORVAK"), plugins.c_str());
        EXPECT_EQ(path.find(shared), std::string::npos) << path;
      }
      if (c.zorvak_owner < 0 && !c.used) {
        EXPECT_FALSE(path_exists(shared + ".zorvak"));
      }
    });
  }
}

// A home inside a lab folder that a group may write in (not sticky): a
// member could rename the home away and put another in its place while a
// run goes on, so nothing under it is trusted: the per-user folders fall
// back to the private folder, and no folder under it goes on PATH (the
// plugins folder, -plugins, -setenv PATH) nor are its settings read. The
// same holds for a home reached through a link that lies in such a folder,
// or that leads into one. The home in a sticky lab folder, or reached
// through a link from a safe place, is used.
TEST_F(Environment, NoFolderUnderOneThatOthersMayRenameIsTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "folders of another group need root";
  const std::string d = new_test_dir("lab");
  const std::string fallback = d + "tmp/zorvak.home." + std::to_string(geteuid()) + "/.zorvak/";
  enum Home { IN_LAB, LINK_TO_LAB, LINK_IN_LAB };  // what HOME names
  const struct {
    const char *name;
    mode_t lab_mode;
    Home home;
    bool used;
  } cases[] = {
      {"group_writable", 02775, IN_LAB, false},
      {"link_into_group_writable", 02775, LINK_TO_LAB, false},
      {"link_in_group_writable", 02775, LINK_IN_LAB, false},
      {"sticky", 03775, IN_LAB, true},
      {"link_into_private", 0755, LINK_TO_LAB, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string lab = d + c.name, outside = d + c.name + "_outside";
    // the home folder itself, and the name HOME gives
    const std::string alice = (c.home == LINK_IN_LAB ? outside : lab) + "/alice";
    const std::string home = c.home == LINK_TO_LAB ? outside + "/alice" : lab + "/alice";
    std::filesystem::create_directories(lab);
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(alice + "/.zorvak/plugins/linux");
    for (const char *bin : {"/bin", "/bin2"}) std::filesystem::create_directories(alice + bin);
    write_text(alice + "/.zorvak/plugins/linux/blastn", "#!/bin/sh\nexit 0\n");
    write_text(alice + "/.zorvak/.zorvak_env", "ZV_LAB_SETTING=1\n");
    ASSERT_EQ(chmod((alice + "/.zorvak").c_str(), 0700), 0);
    std::error_code made_before;  // the fresh process runs this again
    if (home != alice) std::filesystem::create_directory_symlink(alice, home, made_before);
    ASSERT_EQ(chown(lab.c_str(), 0, 4242), 0);
    ASSERT_EQ(chmod(lab.c_str(), c.lab_mode), 0);
    IN_FRESH_PROCESS(c.used ? "" : "The directory .*/\\.zorvak/ is not used: another user owns it or may write in it", {
      use_dir(d);
      unsetenv("HOME_4_ZORVAK");
      setenv("HOME", home.c_str(), 1);
      int argc;
      start({"zorvak", "-plugins", (home + "/bin").c_str(), "-setenv", "PATH", (home + "/bin2").c_str()}, &argc);
      const std::string path = getenv("PATH");
      if (c.used) {
        EXPECT_EQ(std::string(get_dir_4_zorvak()), home + "/.zorvak/");
        EXPECT_EQ(std::string(get_plugins_4_zorvak()), home + "/bin/");  // -plugins
        EXPECT_STREQ(getenv("ZV_LAB_SETTING"), "1");
        for (const char *on_path : {"/bin:", "/bin2:", "/.zorvak/plugins:"})
          EXPECT_NE(path.find(home + on_path), std::string::npos) << on_path << " " << path;
      } else {
        EXPECT_EQ(std::string(get_dir_4_zorvak()), fallback);
        EXPECT_EQ(std::string(get_plugins_4_zorvak()), fallback + "plugins/linux/");
        EXPECT_EQ(std::string(get_cache_4_zorvak()), fallback + "cache/");
        EXPECT_EQ(std::string(get_methods_4_zorvak()), fallback + "methods/");
        EXPECT_EQ(getenv("ZV_LAB_SETTING"), nullptr);
        for (const std::string &folder : {lab, outside}) EXPECT_EQ(path.find(folder), std::string::npos) << path;
      }
    });
  }
}

// Only folders that no other user may change go on PATH, and only settings
// files that no other user may change are read.
TEST_F(Environment, SearchPathAndSettingsFilesOnlyFromPrivatePlaces) {
  if (geteuid() != 0) GTEST_SKIP() << "files of another user need root";
  const std::string d = new_test_dir("private_path");
  const std::string own = d + "own_bin", own2 = d + "own_bin2", foreign = d + "foreign_bin", open = d + "open_bin";
  for (const std::string &f : {own, own2, foreign, open}) std::filesystem::create_directories(f);
  ASSERT_EQ(chown(foreign.c_str(), 4242, 4242), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  write_text(d + "foreign.env", "ZV_FOREIGN=1\n");
  ASSERT_EQ(chown((d + "foreign.env").c_str(), 4242, 4242), 0);
  write_text(d + "open.env", "ZV_OPEN=1\n");
  ASSERT_EQ(chmod((d + "open.env").c_str(), 0666), 0);
  write_text(d + "own.env", "ZV_OWN=1\nPATH=" + foreign + ":" + own2 + ":" + open + "\n");
  IN_FRESH_PROCESS("The directory .*foreign_bin is not put on PATH: another user owns it or may write in it", {
    use_dir(d);
    const std::string before = getenv("PATH");
    EXPECT_EQ(cputenv4path(foreign.c_str()), 0);
    EXPECT_EQ(cputenv4path(open.c_str()), 0);
    EXPECT_EQ(getenv("PATH"), before);
    EXPECT_EQ(cputenv4path(own.c_str()), 1);
    EXPECT_EQ(getenv("PATH"), own + ":" + before);
    for (const char *f : {"foreign.env", "open.env"}) file_putenv((d + f).c_str());
    EXPECT_EQ(getenv("ZV_FOREIGN"), nullptr);
    EXPECT_EQ(getenv("ZV_OPEN"), nullptr);
    file_putenv((d + "own.env").c_str());
    EXPECT_STREQ(getenv("ZV_OWN"), "1");
    EXPECT_EQ(getenv("PATH"), own2 + ":" + own + ":" + before);
  });
}

// Another user who made "zorvak.tmp" and "zorvak.tmp.<uid>" in the
// temporary base stops no run: the run folder gets a fresh private name
// there, removed at exit. A base where others may rename our folders is not
// used at all.
TEST_F(Environment, RunFolderNamesTakenByAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "folders of another user need root";
  const std::string d = new_test_dir("taken");
  const std::string base = d + "base", open = d + "open";
  std::filesystem::create_directories(base + "/zorvak.tmp");
  std::filesystem::create_directories(base + "/zorvak.tmp." + std::to_string(geteuid()));
  std::filesystem::create_directories(open);
  ASSERT_EQ(chmod(base.c_str(), 01777), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  for (const std::string &taken : {base + "/zorvak.tmp", base + "/zorvak.tmp." + std::to_string(geteuid())})
    ASSERT_EQ(chown(taken.c_str(), 4242, 4242), 0);
  IN_FRESH_PROCESS("", {
    use_dir(d);
    setenv("TMP_4_ZORVAK", base.c_str(), 1);
    int argc;
    start({"zorvak"}, &argc);
    const std::string run = get_tmp_4_zorvak();
    const std::string prefix =
        base + "/zorvak.tmp." + std::to_string(geteuid()) + ".tmp." + host() + "." + std::to_string(getpid()) + ".";
    EXPECT_EQ(run.compare(0, prefix.size(), prefix), 0) << run;
    EXPECT_EQ(mode_of(run), 0700);
    write_text(d + "run_dir", run);
  });
  const std::string run = read_text(d + "run_dir");
  ASSERT_FALSE(run.empty());
  EXPECT_FALSE(path_exists(run));
  IN_FRESH_PROCESS("The directory .*open is not used for temporary files: another user owns it or may write in it", {
    use_dir(d);
    setenv("TMP_4_ZORVAK", open.c_str(), 1);
    int argc;
    start({"zorvak"}, &argc);
    const std::string run = get_tmp_4_zorvak();
    const std::string prefix = d + "home/.zorvak/zorvak.tmp/tmp.";
    EXPECT_EQ(run.compare(0, prefix.size(), prefix), 0) << run;
  });
  EXPECT_TRUE(std::filesystem::is_empty(open));
}

TEST_F(Environment, SetenvOnTheCommandLineWins) {
  const std::string d = new_test_dir("setenv");
  IN_FRESH_PROCESS("", {
    use_dir(d);
    const std::string mine = d + "mine";
    std::filesystem::create_directories(mine);  // a named base must be there
    int argc;
    start({"zorvak", "-setenv", "TMP_4_ZORVAK", mine.c_str(), "-setenv=ZV_TEST_X=5"}, &argc);
    EXPECT_STREQ(getenv("TMP_4_ZORVAK"), mine.c_str());
    EXPECT_STREQ(getenv("ZV_TEST_X"), "5");
    const std::string run = get_tmp_4_zorvak();
    EXPECT_EQ(run.compare(0, mine.size(), mine), 0) << run;
  });
}

TEST_F(Environment, SecondStartUpOnlyAfterATemporaryName) {
  const std::string d = new_test_dir("again");
  IN_FRESH_PROCESS("", {
    use_dir(d);
    int argc;
    start({"zorvak", "a,b"}, &argc);
    EXPECT_EQ(argc, 3);
    char **again = start({"zorvak", "a,b"}, &argc);
    EXPECT_EQ(argc, 2);  // returned unsplit
    EXPECT_STREQ(again[1], "a,b");
    vtmpnam(nullptr);
    start({"zorvak", "a,b"}, &argc);
    EXPECT_EQ(argc, 3);
  });
}

TEST_F(Environment, EnvironmentFileSetsVariablesAndHidesSecrets) {
  const std::string d = new_test_dir("envfile");
  IN_FRESH_PROCESS("Import Environement Variables from .*env\n\tZV_NAME=value\tPATH=/.*:\\$PATH\thttp_proxy=http://\\*\\*\\*\\*@proxy.invalid:8080\tZV_API_TOKEN=\\*\\*\\*\\*\\*\\*\\*\\*\n", {
    use_dir(d);
    std::filesystem::create_directories(d + "bin");
    const std::string file = d + "env";
    write_text(file, "#comment=1\nZV_NAME=value=ignored\nPATH=" + d + "bin\nPATH=relative/bin\n"
                     "http_proxy=http://user:secret@proxy.invalid:8080\nZV_API_TOKEN=abc\nno setting\n");
    const std::string old_path = getenv("PATH");
    EXPECT_EQ(file_putenv(file.c_str()), 0);
    EXPECT_STREQ(getenv("ZV_NAME"), "value");
    EXPECT_EQ(getenv("#comment"), nullptr);
    EXPECT_EQ(std::string(getenv("PATH")), d + "bin:" + old_path);
    EXPECT_STREQ(getenv("http_proxy"), "http://user:secret@proxy.invalid:8080");
  });
}

TEST_F(Environment, WorkingFolderSettingsOnlyOnRequest) {
  const std::string d = new_test_dir("cwdenv");
  write_text(d + ".zorvak_env", "ZV_FROM_CWD=1\n");
  std::filesystem::create_directories(d + ".plugins");
  IN_FRESH_PROCESS("", {
    use_dir(d);
    ASSERT_EQ(chdir(d.c_str()), 0);
    unsetenv("LOCAL_ENV_4_ZORVAK");
    int argc;
    start({"zorvak"}, &argc);
    EXPECT_EQ(getenv("ZV_FROM_CWD"), nullptr);
    EXPECT_EQ(std::string(getenv("PATH")).find(".plugins"), std::string::npos);
  });
  IN_FRESH_PROCESS("", {
    use_dir(d);
    ASSERT_EQ(chdir(d.c_str()), 0);
    setenv("LOCAL_ENV_4_ZORVAK", "1", 1);
    int argc;
    start({"zorvak"}, &argc);
    EXPECT_STREQ(getenv("ZV_FROM_CWD"), "1");
  });
}

TEST_F(Environment, StdinWordBecomesATemporaryCopy) {
  const std::string d = new_test_dir("stdin");
  write_text(d + "input", ">a\nACGT\n");
  IN_FRESH_PROCESS("", {
    use_dir(d);
    ASSERT_NE(freopen((d + "input").c_str(), "r", stdin), nullptr);
    int argc;
    char **w = start({"zorvak", "-in", "stdin"}, &argc);
    EXPECT_NE(std::string(w[2]), "stdin");
    EXPECT_EQ(read_text(w[2]), ">a\nACGT\n");
  });
}

// The program's own name (installed under a folder with a blank, say) is
// one word.
TEST_F(Environment, BreakList) {
  std::vector<const char *> in = {"/opt/my prefix/bin/zorvak", "[a,b]", "c=d", "-other_pg", "e,f", "g h"};
  std::vector<char *> argv;
  for (const char *w : in) argv.push_back(const_cast<char *>(w));
  int argc = static_cast<int>(argv.size());
  char **out = break_list(argv.data(), &argc, "=;, \n");
  std::vector<std::string> got(out, out + argc);
  EXPECT_EQ(got, (std::vector<std::string>{"/opt/my prefix/bin/zorvak", "[a,b]", "c", "d", "-other_pg", "e,f", "g h"}));
  free_char(out, -1);
  const char *const whole[] = {"-in", nullptr};
  std::vector<char *> args = {const_cast<char *>("/opt/my prefix/bin/zorvak"), const_cast<char *>("-in"),
                              const_cast<char *>("a b.fa"), const_cast<char *>("x,y"), const_cast<char *>("[p,q]")};
  argc = static_cast<int>(args.size());
  out = break_list_keeping_values(args.data(), &argc, "=;, \n", whole);
  got.assign(out, out + argc);
  EXPECT_EQ(got, (std::vector<std::string>{"/opt/my prefix/bin/zorvak", "-in", "a b.fa", "x", "y", "[p,q]"}));
  free_char(out, -1);
}

TEST_F(Environment, BreakListRefusesTooManyWords) {
  EXPECT_EXIT(
      {
        std::vector<char *> argv(2000, const_cast<char *>("w"));
        int argc = 2000;
        break_list(argv.data(), &argc, " ");
      },
      testing::ExitedWithCode(1), "too many parameters");
  auto split_too_many = [] {
    std::string many;
    for (int i = 0; i < 2100; i++) many += "w ";
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("zorvak"));
    argv.push_back(&many[0]);
    int argc = 2;
    break_list(argv.data(), &argc, " ");
  };
  EXPECT_EXIT(split_too_many(), testing::ExitedWithCode(1), "too many parameters");
}

TEST_F(Environment, CommandLineSettings) {
  IN_FRESH_PROCESS("", {
    const std::string d = new_test_dir("plugins");
    EXPECT_EQ(string_putenv("zorvak -setenv ZV_A 1 -email me@x.invalid -email second -proxy p:1 "
                            "-plugins relative -setenv ZV_B 2 "),
              2);
    EXPECT_STREQ(getenv("ZV_A"), "1");
    EXPECT_STREQ(getenv("ZV_B"), "2");
    EXPECT_STREQ(getenv("EMAIL_4_ZORVAK"), "me@x.invalid");
    EXPECT_STREQ(getenv("PROXY_4_ZORVAK"), "p:1");
    EXPECT_STREQ(getenv("PLUGINS_4_ZORVAK"), "relative");
    EXPECT_EQ(std::string(getenv("PATH")).find("relative"), std::string::npos);
    EXPECT_EQ(cputenv4path("relative"), 0);
    EXPECT_EQ(cputenv4path(d.c_str()), 1);
    EXPECT_EQ(std::string(getenv("PATH")).rfind(d, 0), 0u);
  });
}

TEST_F(Environment, ProxyAndEmailLookups) {
  IN_FRESH_PROCESS("", {
    for (const char *v : {"http_proxy_4_ZORVAK", "HTTP_proxy", "http_proxy", "HTTP_PROXY", "ALL_proxy",
                          "all_proxy", "ALL_PROXY", "EMAIL_4_ZORVAK", "EMAIL"})
      unsetenv(v);
    EXPECT_STREQ(get_proxy_from_env(), "");
    EXPECT_STREQ(get_email_from_env(), "");
    setenv("all_proxy", "a:1", 1);
    EXPECT_STREQ(get_proxy_from_env(), "a:1");
    EXPECT_STREQ(getenv("HTTP_PROXY"), "a:1");  // set_proxy spread it
    set_string_variable("proxy", "v:2");
    setenv("http_proxy_4_ZORVAK", "z:3", 1);
    EXPECT_STREQ(get_proxy_from_env(), "z:3");
    set_string_variable("cl_proxy", "cl:4");
    EXPECT_STREQ(get_proxy(), "cl:4");
    setenv("EMAIL", "e@x.invalid", 1);
    EXPECT_STREQ(get_email_from_env(), "e@x.invalid");
    set_string_variable("email", "s@x.invalid");
    EXPECT_STREQ(get_email_from_env(), "s@x.invalid");
    EXPECT_EQ(set_email(nullptr), 0);
    EXPECT_EQ(set_email("n@x.invalid"), 1);
    EXPECT_STREQ(getenv("EMAIL"), "n@x.invalid");
  });
}

TEST_F(Environment, ProcessorCount) {
  IN_FRESH_PROCESS("", {
    setenv("NUMBER_OF_PROCESSORS_4_ZORVAK", "1", 1);
    EXPECT_EQ(get_nproc(), 1);
    EXPECT_GE(getNumCores(), 1);
    EXPECT_GE(usable_cores(), 1);
    EXPECT_LE(usable_cores(), getNumCores());
  });
  IN_FRESH_PROCESS("", {
    set_int_variable("n_core", 1);
    setenv("NUMBER_OF_PROCESSORS_4_ZORVAK", "3", 1);
    EXPECT_EQ(get_nproc(), 1);
  });
}

// A setting above the cores the process may use gives those cores, with a
// warning naming the setting.
TEST_F(Environment, ProcessorCountIsCappedAtTheUsableCores) {
  struct Case {
    const char *variable;
    bool option;
  } cases[] = {{"NUMBER_OF_PROCESSORS_4_ZORVAK", false}, {"NUMBER_OF_PROCESSORS", false}, {"-n_core", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.variable);
    EXPECT_EXIT(
        {
          unsetenv("NUMBER_OF_PROCESSORS_4_ZORVAK");
          unsetenv("NUMBER_OF_PROCESSORS");
          if (c.option) set_int_variable("n_core", 1000);
          else setenv(c.variable, "1000", 1);
          const int n = get_nproc();
          fprintf(stderr, "\n[%d]", n == usable_cores());
          exit(0);
        },
        testing::ExitedWithCode(0),
        std::string(c.variable) + " asks for 1000 processors; this process may use [0-9]+: [0-9]+ are used\n.*\\[1\\]");
  }
}

// The setting is reported as given, never wrapped; a value that is no count
// of processors says so and one is used.
TEST_F(Environment, ProcessorSettingAsGiven) {
  struct Case {
    const char *value, *message;
  } cases[] = {
      {"99999999999", "NUMBER_OF_PROCESSORS_4_ZORVAK asks for 99999999999 processors; this process may use"},
      {"abc", "NUMBER_OF_PROCESSORS_4_ZORVAK=abc is not a number of processors: 1 is used\n.*\\[1\\]"},
      {"2.5", "NUMBER_OF_PROCESSORS_4_ZORVAK=2.5 is not a number of processors: 1 is used\n.*\\[1\\]"},
      {"0", "NUMBER_OF_PROCESSORS_4_ZORVAK=0 is not a number of processors: 1 is used\n.*\\[1\\]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EXIT(
        {
          setenv("NUMBER_OF_PROCESSORS_4_ZORVAK", c.value, 1);
          fprintf(stderr, "\n[%d]", get_nproc());
          exit(0);
        },
        testing::ExitedWithCode(0), c.message);
  }
}

// "~" means the home folder only alone or as "~/" at the start of a name.
TEST_F(Environment, TildeOnlyAtTheStartOfAName) {
  const std::string d = new_test_dir("tilde");
  IN_FRESH_PROCESS("", {
    use_dir(d);
    const std::string home = get_home_4_zorvak();
    EXPECT_EQ(home_substitute_checked("~"), home);
    EXPECT_EQ(home_substitute_checked("~/x.fa"), home + "/x.fa");
    for (const char *kept : {"~backup.fa", "dir/~x.fa", "a~/x", "dir/~/x"}) EXPECT_EQ(home_substitute_checked(kept), kept);
  });
}

TEST_F(Environment, NumbersAndRequiredVariables) {
  setenv("ZV_TEST_N", "42", 1);
  EXPECT_EQ(atoigetenv("ZV_TEST_N"), 42);
  setenv("ZV_TEST_N", "4x", 1);
  EXPECT_EQ(atoigetenv("ZV_TEST_N"), 0);
  unsetenv("ZV_TEST_N");
  EXPECT_EQ(atoigetenv("ZV_TEST_N"), 0);
  EXPECT_EQ(atoigetenv(nullptr), 0);
  EXPECT_EQ(get_env_variable("ZV_TEST_N", 2), nullptr);
  EXPECT_EXIT(get_env_variable("ZV_TEST_N", 1), testing::ExitedWithCode(1),
              "You must set the variable ZV_TEST_N \\[FATAL\\]");
  EXPECT_EQ(cputenv("ZV_TEST_N=%d", 7), 1);
  EXPECT_STREQ(getenv("ZV_TEST_N"), "7");
  EXPECT_EQ(check_environement_variable_is_set("ZV_TEST_N", "m", 0), 1);
  unsetenv("ZV_TEST_N");
  EXPECT_EXIT(check_environement_variable_is_set("ZV_TEST_N", "set it", 0), testing::ExitedWithCode(1),
              "You must set ZV_TEST_N");
  EXPECT_STREQ(get_os(), "linux");
}

TEST_F(Environment, MkdirAndRmdir) {
  const std::string d = new_test_dir("rmdir");
  EXPECT_EQ(my_mkdir((d + "zorvak_a/b/c").c_str()), 1);
  EXPECT_TRUE(isdir((d + "zorvak_a/b/c").c_str()));
  // a link inside is removed, its target stays
  std::filesystem::create_directories(d + "outside");
  write_text(d + "outside/keep", "k");
  std::filesystem::create_directory_symlink(d + "outside", d + "zorvak_a/link");
  EXPECT_EQ(my_rmdir((d + "zorvak_a").c_str()), 1);
  EXPECT_FALSE(path_exists(d + "zorvak_a"));
  EXPECT_EQ(read_text(d + "outside/keep"), "k");
  EXPECT_EQ(my_rmdir((d + "zorvak_missing").c_str()), 1);
  EXPECT_EXIT(my_rmdir((d + "outside").c_str()), testing::ExitedWithCode(1),
              "directory .*outside does not contain 'zorvak'");
  EXPECT_EXIT(
      {
        write_text(d + "file", "x");
        my_mkdir((d + "file/sub").c_str());
      },
      testing::ExitedWithCode(1), "Could Not Create Directory .*file/");
}

TEST_F(Environment, OnlyTheRootRemovesTheRunDirectory) {
  const std::string d = new_test_dir("owner");
  IN_FRESH_PROCESS("", {
    use_dir(d);
    const std::string run = get_tmp_4_zorvak();
    pid_t pid = fork();
    if (pid == 0) _exit(remove_run_tmp_dir() == 0 && isdir(run.c_str()) ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(isdir(run.c_str()));
    EXPECT_EQ(remove_run_tmp_dir(), 1);
    EXPECT_FALSE(isdir(run.c_str()));
  });
}

TEST_F(Environment, OptionalDirectoryUtilities) {
  const std::string d = new_test_dir("optional");
  IN_FRESH_PROCESS("", {
    use_dir(d);
    EXPECT_EQ(set_unique_dir_4_zorvak("no"), 0);
    EXPECT_EQ(set_unique_dir_4_zorvak((d + "missing").c_str()), 0);
    EXPECT_EQ(set_unique_dir_4_zorvak(d.c_str()), 1);
    EXPECT_STREQ(getenv("CACHE_4_ZORVAK"), d.c_str());
    EXPECT_STREQ(getenv("METHODS_4_ZORVAK"), d.c_str());
    EXPECT_STREQ(get_plugins_4_zorvak_old(nullptr), d.c_str());  // usable: copied unchanged
    EXPECT_STREQ(get_plugins_4_zorvak_old("/given"), "/given");
    EXPECT_STREQ(get_plugins_4_zorvak_old(nullptr), "/given");
    EXPECT_EQ(home_substitute_checked("~/x"), std::string(get_home_4_zorvak()) + "/x");

    setenv("ZV_BACKUP", "before", 1);
    bachup_env("DUMP", (d + "env.dump").c_str());
    setenv("ZV_BACKUP", "after", 1);
    bachup_env("RESTAURE", (d + "env.dump").c_str());
    EXPECT_STREQ(getenv("ZV_BACKUP"), "before");
  });
}

TEST_F(Environment, LockDirectoryFromTheEnvironment) {
  const std::string d = new_test_dir("lockdir");
  std::filesystem::create_directories(d + "locks");
  IN_FRESH_PROCESS("", {
    use_dir(d);
    setenv("LOCKDIR_4_ZORVAK", (d + "locks").c_str(), 1);
    EXPECT_EQ(std::string(get_lockdir_4_zorvak()), d + "locks/");
  });
}

// A directory that the user names is never made: a mistyped name is an error.
TEST_F(Environment, NamedDirectoriesThatDoNotExistAreFatal) {
  const std::string d = new_test_dir("named_missing");
  for (const char *variable : {"LOCKDIR_4_ZORVAK", "TMP_4_ZORVAK", "UNIQUE_DIR_4_ZORVAK"}) {
    SCOPED_TRACE(variable);
    const std::string missing = d + "missing_" + variable;
    EXPECT_EXIT(
        {
          use_dir(d);
          setenv(variable, missing.c_str(), 1);
          get_lockdir_4_zorvak();
        },
        testing::ExitedWithCode(1), std::string(variable) + " names the directory " + missing + ", which does not exist");
    EXPECT_FALSE(path_exists(missing));
  }
}

// The control group part of the memory bound, on folders laid out as the
// kernel lays out /proc/self/cgroup and /sys/fs/cgroup: the lowest of the
// run's group and the groups above it, less what each uses unless the whole
// is asked for; no limit anywhere gives -1.
TEST_F(Environment, ControlGroupMemoryLimits) {
  struct File {
    const char *path, *text;
  };
  struct Case {
    const char *name, *self;
    std::vector<File> files;
    double left, whole;
    const char *file;  // the limit met, under the test's root
  };
  const double MB = 1048576.0;
  const std::vector<Case> cases = {
      {"v2, the job's own limit", "0::/job_7/step_0\n",
       {{"cgroup.controllers", "cpu memory\n"},
        {"job_7/memory.max", "4294967296\n"},
        {"job_7/memory.current", "1073741824\n"},
        {"job_7/step_0/memory.max", "max\n"},
        {"job_7/step_0/memory.current", "1000\n"}},
       3072 * MB, 4096 * MB, "job_7/memory.max"},
      {"v2, the step's lower limit", "0::/job_7/step_0\n",
       {{"cgroup.controllers", "memory\n"},
        {"job_7/memory.max", "4294967296\n"},
        {"job_7/memory.current", "0\n"},
        {"job_7/step_0/memory.max", "1073741824\n"},
        {"job_7/step_0/memory.current", "536870912\n"}},
       512 * MB, 1024 * MB, "job_7/step_0/memory.max"},
      {"v2 beside v1 (hybrid)", "12:memory:/\n0::/user.slice\n",
       {{"unified/user.slice/memory.max", "2147483648\n"},
        {"unified/user.slice/memory.current", "2147483648\n"}},
       0, 2048 * MB, "unified/user.slice/memory.max"},
      {"v2 without any limit", "0::/user.slice/session-1.scope\n",
       {{"cgroup.controllers", "memory\n"}, {"user.slice/session-1.scope/memory.max", "max\n"}},
       -1, -1, ""},
      {"v1, the memory line among others", "4:cpu,cpuacct:/slurm/job_3\n9:memory:/slurm/job_3\n1:name=systemd:/x\n",
       {{"memory/slurm/job_3/memory.limit_in_bytes", "2147483648\n"},
        {"memory/slurm/job_3/memory.usage_in_bytes", "536870912\n"},
        {"memory/slurm/memory.limit_in_bytes", "9223372036854771712\n"},
        {"memory/memory.limit_in_bytes", "9223372036854771712\n"}},
       1536 * MB, 2048 * MB, "memory/slurm/job_3/memory.limit_in_bytes"},
      {"v1 seen from a container (its path not shown)", "9:memory:/docker/0123abc\n",
       {{"memory/memory.limit_in_bytes", "1073741824\n"}, {"memory/memory.usage_in_bytes", "268435456\n"}},
       768 * MB, 1024 * MB, "memory/memory.limit_in_bytes"},
      {"no memory controller", "3:cpu:/a\n", {}, -1, -1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = new_test_dir("cgroup");
    write_text(root + "self_cgroup", c.self);
    for (const File &f : c.files) {
      std::filesystem::create_directories(std::filesystem::path(root + "fs/" + f.path).parent_path());
      write_text(root + "fs/" + f.path, f.text);
    }
    const Memory_bound left = control_group_memory(false, root + "self_cgroup", root + "fs");
    const Memory_bound whole = control_group_memory(true, root + "self_cgroup", root + "fs");
    EXPECT_EQ(left.bytes, c.left);
    EXPECT_EQ(whole.bytes, c.whole);
    if (c.left >= 0) {
      EXPECT_EQ(left.what, "left under the memory limit of this run's control group (" + root + "fs/" + c.file + ")");
      EXPECT_EQ(whole.what,
                "that the memory limit of this run's control group allows (" + root + "fs/" + c.file + ")");
    }
  }
  EXPECT_EQ(control_group_memory(false, test_base() + "no such file", "/sys/fs/cgroup").bytes, -1);
}

// The address-space limit of the process (prlimit --as) bounds the memory it
// may take, and the bound names it; without one, the machine's or the
// group's bound stays.
TEST_F(Environment, AddressSpaceLimitBoundsTheMemory) {
  const Memory_bound free_run = memory_bound(false);
  EXPECT_GT(free_run.bytes, 0);
  EXPECT_EQ(free_run.what.find("ulimit -v"), std::string::npos) << free_run.what;
  if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "needs /usr/bin/prlimit";
  IN_FRESH_PROCESS("", {
    // room for 64 MB more than this process maps now
    long long mapped_kb = 0;
    FILE *fp = fopen("/proc/self/status", "r");
    ASSERT_NE(fp, nullptr);
    char line[256];
    while (fgets(line, sizeof line, fp))
      if (!strncmp(line, "VmSize:", 7)) mapped_kb = atoll(line + 7);
    fclose(fp);
    const unsigned long long limit = (unsigned long long)mapped_kb * 1024 + 64ull * 1048576;
    const std::string command =
        "/usr/bin/prlimit --pid " + std::to_string(getpid()) + " --as=" + std::to_string(limit) + ":";
    ASSERT_EQ(system(command.c_str()), 0) << command;
    const Memory_bound room = memory_bound(false);
    EXPECT_EQ(room.what, "left under the address-space limit of this run (ulimit -v)");
    EXPECT_LE(room.bytes, 64.0 * 1048576);
    EXPECT_GT(room.bytes, 16.0 * 1048576);
    // the whole: the limit, unless the machine holds less (the sanitizers'
    // shadow memory maps more than any machine has)
    const Memory_bound whole = memory_bound(true);
    EXPECT_LE(whole.bytes, (double)limit);
    if ((double)limit < physical_memory_bytes()) {
      EXPECT_EQ(whole.bytes, (double)limit);
      EXPECT_EQ(whole.what, "that the address-space limit of this run allows (ulimit -v)");
    }
  });
}
