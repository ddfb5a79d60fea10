/*
 * Attaches templates to the sequences of a set through seq2template_seq and checks which tag each
 * sequence ends up with. The sources covered are the sequences themselves, a list file, an
 * external script and a BLAST search of a small local database. Tests that change the processor
 * count or other global variables run through in_child, because those settings would otherwise
 * stay in force for later tests. Their result comes back as one string, which the parent compares.
 */
#include "alnfiles/template_fetch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "alnfiles/template_files.h"
#include "alnutil/profiles.h"
#include "alnutil/templates.h"
#include "base/arrays.h"
#include "records/tests/test_util.h"
#include "files_env.h"
#include "records/alignment.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

using namespace zvt;
namespace fs = std::filesystem;

namespace {

// seq2template_type has to run first: it brings the type strings up to date that are then read
// from each sequence's first template record.
std::string types_of(Sequence *S) {
  seq2template_type(S);
  std::string t;
  for (int i = 0; i < S->nseq; i++) t += std::string("[") + S->templates[i][0].seq_type + "]";
  return t;
}

// Files below dir (recursively) whose name contains part.
std::vector<std::string> files_named(const std::string &dir, const std::string &part) {
  std::vector<std::string> v;
  // With an error code in place of exceptions, a missing folder gives the end iterator at once and
  // so an empty list. An empty part matches each entry, folders included.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename().string().find(part) != std::string::npos) v.push_back(it->path().string());
  return v;
}

// Runs f in a child process (its own processor count and run counters);
// what f returns is handed back through a file.
std::string in_child(const std::function<std::string()> &f) {
  std::string out = run_folder() + "work/child_result";
  // Output still buffered at the fork would exist in both processes and could be written twice.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    std::string r = f();
    std::ofstream(out) << r;
    // _exit skips the exit handlers inherited from the parent. The result is already in its file,
    // as the temporary stream closed at the end of its statement.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::string r = slurp(out);
  fs::remove(out);
  // A child that crashed or left with another status gives a text that matches no expected result,
  // so the caller's comparison fails.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? r : "child failed";
}

}  // namespace

TEST(TemplateFetch, SelfTemplatesAndTypeStrings) {
  Sequence *S = make_seq({{"a", "ACDE"}, {"b", "KLM"}, {"c", "WWY"}});
  EXPECT_EQ(seq2template_seq(S, "no_template", nullptr), S);
  EXPECT_EQ(seq2template_seq(S, "", nullptr), S);
  EXPECT_EQ(seq2n_template(S, "_S_"), 0);
  seq2template_seq(S, "SELF_S_", nullptr);
  EXPECT_EQ(types_of(S), "[ Ss     ][ Ss     ][ Ss     ]");
  X_template *X = seq_has_template(S, 1, "_S_");
  ASSERT_NE(X->S, nullptr);
  EXPECT_STREQ(X->S->seq[0], "KLM");
  EXPECT_STREQ(X->template_name, "b");
  // A slot once filled stays: a second call changes nothing.
  seq2template_seq(S, "MODE_SELF_S_", nullptr);
  // Comparing the pointers shows that the record was kept, not rebuilt with equal content.
  EXPECT_EQ(seq_has_template(S, 1, "_S_"), X);
  free_seq_templates(S);
  free_sequence(S, -1);
}

// The template of a sequence itself is that sequence's own record, found by
// its place in the set (so also among namesakes), and made in memory: no file
// per sequence.
TEST(TemplateFetch, SelfSequenceTemplatesAreTheRecordsThemselves) {
  Sequence *S = make_seq({{"a", "ACDE"}, {"a", "KLM"}, {"c", "WWY"}});
  set_text_row(S->seq_comment, 1, "second");
  // The temporary name serves only to find its folder, where one file per sequence would show up.
  const std::string tmp = fs::path(vtmpnam(nullptr)).parent_path();
  const size_t before = files_named(tmp, "").size();
  seq2template_seq(S, "SELF_S_", nullptr);
  EXPECT_EQ(files_named(tmp, "").size(), before);
  const char *const rows[] = {"ACDE", "KLM", "WWY"};
  for (int i = 0; i < 3; i++) {
    X_template *X = seq_has_template(S, i, "_S_");
    ASSERT_NE(X, nullptr);
    ASSERT_NE(X->S, nullptr);
    EXPECT_STREQ(X->S->seq[0], rows[i]) << i;
    EXPECT_STREQ(X->S->name[0], S->name[i]) << i;
  }
  EXPECT_STREQ(seq_has_template(S, 1, "_S_")->S->seq_comment[0], " second");
  free_seq_templates(S);
  free_sequence(S, -1);
}

TEST(TemplateFetch, SelfModeFillsTheFirstEmptyTagOnly) {
  Sequence *S = make_seq({{"a", "ACDEFGHI"}, {"b", "KLMNPQRS"}});
  set_seq_template(S, 0, fill_P_template("a", templates_fixture("small.pdb").c_str(), S));
  ASSERT_NE(seq_has_template(S, 0, "_P_"), nullptr);
  testing::internal::CaptureStderr();
  seq2template_seq(S, "SELF_P_S_", nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(seq_has_template(S, 0, "_S_"), nullptr);  // _P_ taken: the _S_ template of itself
  EXPECT_EQ(seq_has_template(S, 1, "_P_"), nullptr);  // tried _P_ named "b" only, and failed
  EXPECT_EQ(seq_has_template(S, 1, "_S_"), nullptr);
  EXPECT_EQ(types_of(S), "[PS      ][        ]");
  free_seq_templates(S);
  free_sequence(S, -1);
}

TEST(TemplateFetch, ListFileFillsTheNextTagWhenAStructureIsRefused) {
  std::string pdb = templates_fixture("small.pdb"), prf = templates_fixture("profile.aln");
  std::string list = run_folder() + "work/set.template_list";
  // a and b each offer a structure first and a profile second. zz isn't in the set, so its line
  // has nothing to fill.
  std::ofstream(list) << ">a _P_ " << pdb << " _R_ " << prf << "\n>b _P_ " << pdb << " _R_ " << prf
                      << "\n>zz _R_ " << prf << "\n";
  // a shares nothing with the structure (refused); b is the structure's sequence.
  Sequence *S = make_seq({{"a", "WWWWWWWW"}, {"b", "ACDEFGHI"}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(seq2template_seq(S, list.c_str(), nullptr), S);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Similarity too low [0, Min=0]"), std::string::npos);
  EXPECT_EQ(seq_has_template(S, 0, "_P_"), nullptr);
  X_template *R = seq_has_template(S, 0, "_R_");
  ASSERT_NE(R, nullptr);
  ASSERT_NE(R->R, nullptr);
  EXPECT_EQ(R->R->nseq, 4);  // the sequence's own row and the three members
  EXPECT_NE(seq_has_template(S, 1, "_P_"), nullptr);
  EXPECT_STREQ(seq2P_pdb_id(S, 1), "small.pdb");
  EXPECT_EQ(seq_has_template(S, 1, "_R_"), nullptr);  // the first tag that fills ends the line
  EXPECT_NE(std::string(S->seq_comment[0]).find(" _R_ "), std::string::npos);
  // The list file is rewritten without the refused structure's line.
  testing::internal::CaptureStderr();
  // Works from the templates now in S, so it must run before they are freed. a's whole line is
  // dropped, although its _R_ tag was filled, and the line of the unknown zz stays.
  trim_template_file(&list[0], S);
  testing::internal::GetCapturedStderr();
  std::string kept = slurp(list);
  EXPECT_EQ(kept.find(">a "), std::string::npos);
  EXPECT_NE(kept.find(">b "), std::string::npos);
  EXPECT_NE(kept.find(">zz  _R_ "), std::string::npos);
  fs::remove(list);
  free_seq_templates(S);
  free_sequence(S, -1);
}

TEST(TemplateFetch, ScriptModeForkedEqualsSerial) {
  std::string script = "SCRIPT_" + templates_fixture("fake_fetch") + "@type#_T_";
  auto fetch = [&](int processors) {
    return in_child([&]() {
      set_int_variable("n_core", processors);
      set_string_variable("multi_core", "templates_jobs");
      std::string log = run_folder() + "work/child_stderr";
      // stderr goes to a file that can be searched afterwards, as the words Multi Core Mode are
      // what tells the forked path from the serial one.
      FILE *err = freopen(log.c_str(), "w", stderr);
      // The script yields nothing for skip. A shell given the third name unquoted would run touch
      // and create X, and the fourth, taken as a path, would lead out of its folder; both must
      // still get their template.
      Sequence *S = make_seq({{"a", "ACD"}, {"skip", "KLM"}, {"a|touch${IFS}X", "WWW"}, {"../x", "GGG"}, {"e", "PPP"}});
      Fname *F = parse_fname((run_folder() + "work/set.fa").c_str());
      std::string r = seq2template_seq(S, script.c_str(), F) ? "" : "null";
      for (int i = 0; i < S->nseq; i++) {
        char *t = seq2T_template_string(S, i);
        r += std::string(S->name[i]) + "=" + (t ? t : "-") + ";";
      }
      // The log is read back by name, so buffered text has to reach the file first.
      fflush(err);
      r += slurp(log).find("Multi Core Mode") == std::string::npos ? " serial" : " forked";
      free_fname(F);
      return r;
    });
  };
  std::string serial = fetch(1), forked = fetch(4);
  EXPECT_EQ(serial, "a=HHIIOO;skip=-;a|touch${IFS}X=HHIIOO;../x=HHIIOO;e=HHIIOO; serial");
  EXPECT_EQ(forked, "a=HHIIOO;skip=-;a|touch${IFS}X=HHIIOO;../x=HHIIOO;e=HHIIOO; forked");
  EXPECT_TRUE(files_named(run_folder() + "work", "set_tmp").size() >= 1);
  EXPECT_FALSE(fs::exists(run_folder() + "work/X"));
}

// /bin/true succeeds without writing a list, so the failure shows in the missing list, not in the
// exit status.
TEST(TemplateFetch, ScriptThatWritesNoListGivesNull) {
  std::string r = in_child([]() {
    set_int_variable("n_core", 1);
    Sequence *S = make_seq({{"a", "ACD"}});
    testing::internal::CaptureStderr();
    Sequence *out = seq2template_seq(S, "SCRIPT_/bin/true", nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    return std::string(out ? "set" : "null") +
           (err.find("Could not Run /bin/true") != std::string::npos ? " warned" : " silent");
  });
  EXPECT_EQ(r, "null warned");
}

TEST(TemplateFetch, FileWordsOfSequenceNames) {
  // For ../x the leading dot and the slash turn into underscores while the second dot stays,
  // giving _._x. Blanks and semicolons pass unchanged, and an empty name becomes one underscore so
  // that there is still a file name.
  for (auto [name, word] : std::vector<std::pair<const char *, const char *>>{
           {"../x", "_._x"}, {"a/b", "a_b"}, {".hidden", "_hidden"}, {"a;touch X", "a;touch X"}, {"", "_"},
           {"tab\tname", "tab_name"}}) {
    char *w = name2file_word(name);
    EXPECT_STREQ(w, word) << name;
    vfree(w);
  }
}

namespace {

// x is passed by reference, so successive calls continue one series of numbers and yield different
// proteins, the same ones in each run. The shift by 16 avoids the low bits, which repeat quickly
// in this kind of generator.
std::string random_protein(unsigned &x, int len) {
  const char *aa = "ACDEFGHIKLMNPQRSTVWY";
  std::string s;
  for (int k = 0; k < len; k++) {
    x = x * 1103515245u + 12345u;
    s += aa[(x >> 16) % 20];
  }
  return s;
}

// Runs a program without a shell, so the arguments arrive as they are. Returns its exit status,
// 127 if it couldn't be started, or -1 if a signal ended it. The pointers refer to the strings in
// args, which live until the function returns.
int run_argv(std::vector<std::string> args) {
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    FILE *quiet = freopen("/dev/null", "w", stdout);
    (void)quiet;
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Twenty sequences, ten of which have a relative in a small local database.
TEST(TemplateFetch, LocalBlastProfilesForTheSequencesWithHits) {
  std::string dir = run_folder() + "work/blast/";
  fs::create_directories(dir);
  unsigned x = 7;
  Rows set;
  const char *hostile[] = {"../x", "a|touch${IFS}X", "..", ".hidden"};
  std::ofstream db(dir + "db.fa");
  for (int i = 0; i < 20; i++) {
    std::string s = random_protein(x, 80);
    std::string name = i < 4 ? hostile[i] : "seq" + std::to_string(i);
    set.push_back({name, s});
    if (i % 2 == 0) {  // a relative: every sixth residue changed
      // Positions 0, 6 and so on up to 78 change, 14 of 80, which leaves 82.5 % identity. Using Y
      // where a W already stands makes sure that those positions change too.
      for (size_t k = 0; k < s.size(); k += 6) s[k] = s[k] == 'W' ? 'Y' : 'W';
      db << ">rel" << i << "\n" << s << "\n";
    }
  }
  // makeblastdb reads the file in another process, so everything has to be written out first.
  db.close();
  ASSERT_EQ(run_argv({"makeblastdb", "-in", dir + "db.fa", "-dbtype", "prot", "-out", dir + "db"}), 0);
  std::string r = in_child([&]() {
    set_int_variable("n_core", 4);  // one child per sequence
    set_string_variable("multi_core", "templates");
    // The defaults are set first, so that the values after them take effect.
    set_blast_default_values();
    set_string_variable("prot_db", (dir + "db").c_str());
    set_string_variable("blast_server", "LOCAL");
    set_int_variable("prot_min_cov", 50);
    Sequence *S = make_seq(set);
    Fname *F = parse_fname((dir + "set.fa").c_str());
    testing::internal::CaptureStderr();
    Sequence *out = seq2template_seq(S, "BLAST", F);
    testing::internal::GetCapturedStderr();
    std::string got = out ? "" : "null ";
    for (int i = 0; S && i < S->nseq; i++) {
      Alignment *P = seq2R_template_profile(S, i);
      // A profile counts from two rows on, the sequence itself and at least one hit.
      got += P && P->nseq >= 2 ? "P" : ".";
    }
    free_fname(F);
    return got;
  });
  EXPECT_EQ(r, "P.P.P.P.P.P.P.P.P.P.");
  // Files named after sequences stay in the run's folders.
  std::vector<std::string> profiles = files_named(run_folder(), ".prf");
  EXPECT_EQ(profiles.size(), 10u);
  // rfind with position 0 tests for a prefix, so each profile must lie below the tmp folder.
  for (const std::string &f : profiles) EXPECT_EQ(f.rfind(run_folder() + "tmp/", 0), 0u) << f;
  EXPECT_EQ(files_named(run_folder(), "_._x.prf").size(), 1u);
  EXPECT_FALSE(fs::exists(run_folder() + "work/X"));
  EXPECT_FALSE(fs::exists(run_folder() + ".prf"));
}
