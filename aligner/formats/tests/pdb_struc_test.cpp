/*
 * Checks how structure names become files, how sequences and identifiers are read from those
 * files, and what is printed or returned when that fails. Fixtures are copied to the working
 * folder with work_file, and the paths it returns are handed to the functions under test. Warnings
 * are checked by capturing stderr around a call, a message that ends the run in a child process.
 * The last test starts Loopback_server and reads its request log afterwards to tell a download
 * from a local copy. Its order matters: the port must be known before the download variable is
 * set, and the variable before the first look-up.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "readers_env.h"
#include "alnutil/templates.h"
#include "formats/pdb_struc.h"
#include "formats/seq_readers.h"
#include "formats/seq_writers.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"
#include "base/strings.h"

// POSIX leaves this declaration to the program; posix_spawn needs it to hand the child the
// environment of the test.
extern char **environ;

namespace {

// A web server on the loopback address (python3 -m http.server on a port
// the system picks) serving dir; its request log goes to log.
struct Loopback_server {
  // -1 means that no child runs. The destructor must test it, because kill with pid -1 signals
  // every process the user may signal.
  pid_t pid = -1;
  // Stays 0 when the pipe, the spawn or the reading of the port fails; the test asserts a port
  // above 0 before it uses the server.
  int port = 0;
  FILE *out = nullptr;
  Loopback_server(const std::string &dir, const std::string &log) {
    int fd[2];
    if (pipe(fd) != 0) return;
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_adddup2(&a, fd[1], 1);
    posix_spawn_file_actions_addclose(&a, fd[0]);
    posix_spawn_file_actions_addopen(&a, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Without -u Python would hold back its first line, as its output is a pipe, and the
    // constructor would wait for it in fgets.
    const char *argv[] = {"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                          dir.c_str(), nullptr};
    // posix_spawn returns an error number, and after a failure the value in pid is unspecified, so
    // it is set back to -1.
    if (posix_spawn(&pid, "/usr/bin/python3", &a, nullptr, const_cast<char **>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&a);
    // The parent has to drop its write end: if the child dies before it prints, fgets then sees
    // the end of the pipe instead of waiting forever.
    close(fd[1]);
    out = fdopen(fd[0], "r");
    // fgets blocks until the child's first line, so the server is already bound when the
    // constructor returns. The six characters of " port " are skipped: " port 8123 (http" gives
    // 8123.
    char line[512];
    // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
    if (pid > 0 && out && fgets(line, sizeof line, out))
      if (const char *p = strstr(line, " port ")) port = atoi(p + 6);
  }
  // The child is waited for after the signal, so that no zombie process is left behind.
  ~Loopback_server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (out) fclose(out);
  }
};

}  // namespace

TEST(PdbStructures, NamesResolveWithAndWithoutExtension) {
  std::string f = work_file("struc1.pdb", read_text(fixture("pdb/good.1")));
  // Cuts the four characters of ".pdb", so that the name has to be completed to find the file.
  std::string bare = f.substr(0, f.size() - 4);
  ASSERT_NE(is_pdb_struc(f.c_str()), nullptr);
  EXPECT_EQ(std::string(is_pdb_struc(bare.c_str())), f);
  // A leading P before the path is dropped from the result; with 0, 0 no segment is cut, and the
  // file itself is returned.
  EXPECT_EQ(std::string(get_pdb_struc(("P" + f).c_str(), 0, 0)), f);
  EXPECT_EQ(is_pdb_struc(""), nullptr);
  EXPECT_EQ(is_pdb_struc("no_such_structure"), nullptr);
  EXPECT_EQ(is_pdb_struc("no_such_structure"), nullptr);  // remembered
}

// The call ends the process, so EXPECT_EXIT runs it in a child and matches its stderr. The P stays
// in the name that the message gives.
TEST(PdbStructuresDeathTest, MissingStructureEndsTheRun) {
  EXPECT_EXIT(get_pdb_struc("Pnothing_here", 0, 0), testing::ExitedWithCode(1),
              "Could not download structure Pnothing_here \\[FATAL:ZORVAK\\]");
}

TEST(PdbStructures, SequenceFromSeqresOrAtom) {
  std::string seqres = work_file("with_seqres.pdb", read_text(fixture("pdb/good.2")));
  Sequence *S = get_pdb_sequence(seqres.c_str());
  ASSERT_NE(S, nullptr);
  EXPECT_STREQ(S->name[0], "2XYZ");
  EXPECT_STREQ(S->seq[0], "MKVL");
  free_sequence(S, -1);
  std::string atom = work_file("atom_only.pdb", read_text(fixture("pdb/good.1")));
  testing::internal::CaptureStderr();
  S = get_pdb_sequence(atom.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(S, nullptr);
  EXPECT_STREQ(S->name[0], "1ABC");
  // The three residues come from the ATOM records, which is why the warning below is expected for
  // this file and its name is part of the text searched.
  EXPECT_STREQ(S->seq[0], "MKV");
  EXPECT_EQ(S->max_len, 3);
  EXPECT_NE(err.find("Warning: Read Sequence from ATOM field in " + atom + " [ZORVAK:WARNING]"), std::string::npos);
  free_sequence(S, -1);
  char *id = get_pdb_id(atom.c_str());
  EXPECT_STREQ(id, "1ABC");
  vfree(id);

  // the classic layout (columns 73-80 hold the entry's name and line
  // numbers): the first chain alone, then every chain, as seqret reads them
  const std::string classic = fixture("outside/emboss_2hhb.ent");
  S = get_pdb_sequence(classic.c_str());
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->len[0], 141);
  EXPECT_EQ(std::string(S->seq[0]).find('X'), std::string::npos) << S->seq[0];
  free_sequence(S, -1);
  S = get_pdb_chains(classic.c_str());
  ASSERT_NE(S, nullptr);
  ASSERT_EQ(S->nseq, 4);
  // Haemoglobin has two alpha chains of 141 residues and two beta chains of 146, here in the order
  // A to D.
  const int lengths[] = {141, 146, 141, 146};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(S->name[i], "2HHB_" + std::string(1, (char)('A' + i)));
    EXPECT_EQ(S->len[i], lengths[i]);
    EXPECT_STREQ(S->file[i], classic.c_str());
  }
  free_sequence(S, -1);
  // ATOM records alone, without a HEADER line: one chain, named by the file
  testing::internal::CaptureStderr();
  // The capture only keeps the reader's output off the terminal; its text is not checked.
  S = get_pdb_chains(fixture("outside/structures/1ard.pdb").c_str());
  testing::internal::GetCapturedStderr();
  ASSERT_NE(S, nullptr);
  ASSERT_EQ(S->nseq, 1);
  EXPECT_STREQ(S->name[0], "1ard");
  EXPECT_STREQ(S->seq[0], "RSFVCEVCTRAFARQEHLKRHYRSHTNEK");
  free_sequence(S, -1);
}

TEST(PdbStructures, FastaRecordTakesItsStructuresSequence) {
  // the record names the structure relative to the working folder: a
  // name of more than 100 characters would be cut (a long test folder)
  work_file("struc2.pdb", read_text(fixture("pdb/good.2")));
  // The second record shows that an ordinary sequence may stand beside one that is replaced. The
  // word PDB has three letters, so a length of 4 can only come from the structure's MKVL.
  std::string fa = work_file("with_pdb.fa", ">struc2\nPDB\n>plain\nAC\n");
  Sequence *S = get_fasta_sequence(fa.c_str(), nullptr);
  ASSERT_NE(S, nullptr);
  EXPECT_STREQ(S->seq[0], "MKVL");
  EXPECT_EQ(S->len[0], 4);
  EXPECT_EQ(S->max_len, 4);
  free_sequence(S, -1);
}

TEST(PdbStructures, SegmentsAndRewrittenFiles) {
  std::string f = work_file("seg.pdb", read_text(fixture("pdb/good.1")));
  // Asking for residues 2 to 3 gives another file, whose name carries both bounds.
  char *seg = get_pdb_struc(f.c_str(), 2, 3);
  ASSERT_NE(seg, nullptr);
  EXPECT_NE(std::string(seg).find("seg.pdb_2_3.pdb"), std::string::npos);
  char *fixed = fix_pdb_file(f.c_str());
  EXPECT_EQ(std::string(fixed), f);
  vfree(fixed);
  // A file that cannot be read gives an empty string and not null, and the caller frees it just
  // the same.
  fixed = fix_pdb_file("/nonexistent.pdb");
  EXPECT_STREQ(fixed, "");
  vfree(fixed);
}

TEST(PdbStructures, NoSequenceGivesNullWithTheWarning) {
  std::string f = work_file("no_atoms.pdb", read_text(fixture("pdb/bad.1")));
  testing::internal::CaptureStderr();
  Sequence *S = get_pdb_sequence(f.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(S, nullptr);
  EXPECT_NE(err.find("WARNING: failed to extract sequence from " + f + " [ZORVAK:WARNING]"), std::string::npos);
}

TEST(PdbStructures, InputReportGivesTheStructureIdAndTemplates) {
  std::string pdb = work_file("report.pdb", read_text(fixture("pdb/good.1")));
  // Row a has the residues of the fixture's ATOM records and gets the template; row bb gets none,
  // which is what makes the report say No for it.
  Sequence *S = zvt::make_seq({{"a", "MKV"}, {"bb", "AC"}});
  set_text_row(S->file, 0, "f");
  set_text_row(S->file, 1, "f");
  X_template *X = fill_X_template("a", ("_P_ " + pdb).c_str(), "_P_");
  vfree(X->template_file);
  X->template_file = new_string(pdb);
  set_seq_template(S, 0, X);
  std::string f = work_file("report.txt", "");
  // With structure 0 both rows read Unchecked, template or not; templates 1 adds the line that
  // names the template and its file.
  struct {
    int structure, templates;
    std::string row_a, row_b;
  } cases[] = {
      {1, 1, " Struct Yes PDBID 1ABC\n\tPDB struc: Template=" + pdb + ", File=" + pdb, " Struct No\n"},
      {1, 0, " Struct Yes PDBID 1ABC\n", " Struct No\n"},
      {0, 0, " Struct Unchecked\n", " Struct Unchecked\n"},
  };
  for (const auto &c : cases) {
    FILE *fp = fopen(f.c_str(), "w");
    display_sequences_names(S, fp, c.structure, c.templates);
    // Closing flushes the buffered report, which must happen before the file is read back.
    fclose(fp);
    std::string out = read_text(f);
    EXPECT_NE(out.find("Seq a  Length    3 type " + c.row_a), std::string::npos) << out;
    EXPECT_NE(out.find("Seq bb Length    2 type " + c.row_b), std::string::npos) << out;
  }
  // The templates are reached through S, so they go before the set itself.
  free_seq_templates(S);
  free_sequence(S, -1);
}

TEST(PdbStructures, IdentifiersAreFetchedFromTheDownloadAddress) {
  const std::string work = std::filesystem::current_path().string() + "/";  // where work_file writes
  std::filesystem::create_directories(work + "site");
  std::filesystem::create_directories(work + "copy");
  work_file("site/1ABC.pdb", read_text(fixture("pdb/good.1")));
  work_file("site/2XYZ.pdb", read_text(fixture("pdb/good.2")));
  work_file("site/3DEF.pdb", read_text(fixture("pdb/good.1")));
  work_file("site/4GHI.pdb", read_text(fixture("pdb/good.1")));
  work_file("copy/3def.pdb", read_text(fixture("pdb/good.1")));  // the local PDB copy
  work_file("4ghi.pdb", read_text(fixture("pdb/good.1")));       // a file of the working folder
  const std::string log = work + "site.log";
  Loopback_server server(work + "site", log);
  ASSERT_GT(server.port, 0);
  setenv("PDB_DOWNLOAD_4_ZORVAK", ("http://127.0.0.1:" + std::to_string(server.port) + "/").c_str(), 1);
  // Keeps a proxy configured on the machine from taking the requests meant for the loopback
  // server.
  setenv("no_proxy", "127.0.0.1", 1);
  setenv("PDB_DIR", (work + "copy").c_str(), 1);

  char *got = is_pdb_struc("1abc");
  ASSERT_NE(got, nullptr);
  const std::string fetched = got;
  // The look-up asks the server for 1ABC.pdb, as the log shows below, but the fetched file keeps
  // the lower-case name it was asked by.
  EXPECT_EQ(fetched.substr(fetched.size() - 9), "/1abc.pdb");
  EXPECT_NE(read_text(fetched).find("ATOM      2  CA  LYS A   2"), std::string::npos);
  // a FASTA record that reads PDB takes the fetched structure's sequence
  Sequence *S = get_fasta_sequence(work_file("fetch.fa", ">2xyz\nPDB\n").c_str(), nullptr);
  ASSERT_NE(S, nullptr);
  EXPECT_STREQ(S->seq[0], "MKVL");
  free_sequence(S, -1);
  // an identifier the address does not hold: nothing, and no file left
  EXPECT_EQ(is_pdb_struc("9zzz"), nullptr);
  // Replaces the eight characters of "1abc.pdb", so the check looks in the folder where the first
  // download was stored.
  EXPECT_FALSE(std::filesystem::exists(fetched.substr(0, fetched.size() - 8) + "9zzz.pdb"));
  // local copies are used as they are
  EXPECT_NE(is_pdb_struc("3def"), nullptr);
  EXPECT_NE(is_pdb_struc("4ghi"), nullptr);
  // names that are not identifiers never reach the address
  for (const char *name : {"../1abc", "1abc;x", "x1abc", "1ab", "1abc/.."}) EXPECT_EQ(is_pdb_struc(name), nullptr) << name;

  // The variables belong to the whole process and would redirect look-ups of tests that run later.
  unsetenv("PDB_DOWNLOAD_4_ZORVAK");
  unsetenv("PDB_DIR");
  std::ifstream in(log);
  std::string line, asked;
  while (std::getline(in, line))
    if (line.find("\"GET ") != std::string::npos || line.find("\"HEAD ") != std::string::npos) {
      // Takes the path without its slash: "GET /1ABC.pdb HTTP/1.1" gives "1ABC.pdb", up to the
      // next blank.
      size_t p = line.find(" /") + 2;
      asked += line.substr(p, line.find(' ', p) - p) + " ";
    }
  // 9ZZZ is in the list although the server lacks it: the null above came after a request, not
  // from a name refused beforehand.
  for (const char *id : {"1ABC.pdb", "2XYZ.pdb", "9ZZZ.pdb"}) EXPECT_NE(asked.find(id), std::string::npos) << asked;
  for (const char *id : {"3DEF", "4GHI", "..", ";"}) EXPECT_EQ(asked.find(id), std::string::npos) << asked;
}
