// Alignments written by clustalo, clustalw and mafft (tests/data/real) read
// the same in every layout; Stockholm files of the hmmer examples, when
// installed, read into rows of equal length.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "readers_env.h"
#include "formats/aln_readers.h"
#include "formats/seq_readers.h"
#include "records/alignment.h"
#include "records/sequence.h"

namespace {

// Keys the gapped rows by name, so comparing two results ignores row order. A file the reader
// rejects (null) gives an empty map, and a repeated name would keep just its last row.
std::map<std::string, std::string> rows_of(const std::string &file, bool stockholm = false) {
  Alignment *A = stockholm ? read_stockholm_aln(file.c_str(), nullptr) : main_read_aln(file.c_str(), nullptr);
  std::map<std::string, std::string> rows;
  if (!A) return rows;
  for (int i = 0; i < A->nseq; i++) rows[A->name[i]] = A->seq_al[i];
  // The rows are copied into std::string before this point, because the alignment's storage goes
  // here. free_aln hands back the sequence set, which free_sequence then releases.
  free_sequence(free_aln(A), -1);
  return rows;
}

}  // namespace

TEST(RealFiles, SameAlignmentInEveryLayout) {
  for (const char *fam : {"fam1", "fam2"}) {
    const std::string base = fixture(std::string("real/") + fam);
    struct {
      const char *a, *b;
    } pairs[] = {{".clustalo.aln", ".clustalo.fasta"}, {".mafft.aln", ".mafft.fasta"},
                 {".clustalw.aln", ".clustalw.msf"}};
    for (const auto &p : pairs) {
      auto x = rows_of(base + p.a), y = rows_of(base + p.b);
      // Two unreadable files would give two empty maps, which compare equal; the size check keeps
      // that from passing.
      EXPECT_GE(x.size(), 3u) << fam << p.a;
      EXPECT_EQ(x, y) << fam << p.a << " vs " << p.b;
    }
  }
}

TEST(RealFiles, HmmerStockholmExamples) {
  const std::string dir = "/usr/share/doc/hmmer/examples";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "hmmer examples not installed";
  int read = 0;
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.path().extension() != ".sto") continue;
    auto rows = rows_of(e.path().string(), true);
    // Must stop the test, not just record a failure: the next line dereferences rows.begin(),
    // which an empty map does not allow.
    ASSERT_FALSE(rows.empty()) << e.path();
    size_t len = rows.begin()->second.size();
    for (const auto &r : rows) EXPECT_EQ(r.second.size(), len) << e.path() << " " << r.first;
    read++;
  }
  // An examples folder without a single .sto file fails here instead of passing with nothing
  // compared.
  EXPECT_GT(read, 0);
}

namespace {

// The shell's "command -v" exits with 0 when it finds the program; its output is discarded and the
// status alone is used.
bool on_path(const char *program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Makes rows comparable with unaligned input: "Ac-.g" becomes "ACG". The cast matters because
// toupper is undefined for negative char values.
std::string ungapped_upper(const std::string &row) {
  std::string s;
  for (char c : row)
    if (c != '-' && c != '.') s += (char)toupper((unsigned char)c);
  return s;
}

}  // namespace

// The programs run now on the family inputs; each writes two layouts of one
// alignment, which read to the same rows, whose residues are the input's.
TEST(RealFiles, FreshRunsOfInstalledAligners) {
  // In the command templates %in stands for the input path, %a and %b for the two output paths.
  struct Run {
    const char *program, *first, *second;
  } runs[] = {
      {"clustalo", "clustalo -i %in -o %a --outfmt=clu --force", "clustalo -i %in -o %b --outfmt=fa --force"},
      {"clustalw", "clustalw -INFILE=%in -OUTFILE=%a -OUTPUT=CLUSTAL -QUIET", "clustalw -INFILE=%in -OUTFILE=%b -OUTPUT=GCG -QUIET"},
      {"mafft", "mafft --quiet --clustalout %in > %a", "mafft --quiet %in > %b"},
  };
  int ran = 0;
  for (const Run &r : runs) {
    if (!on_path(r.program)) continue;
    for (const char *fam : {"fam1", "fam2"}) {
      std::string in = work_file(std::string(fam) + ".fa", read_text(fixture(std::string("real/") + fam + ".seqs")));
      std::string a = in + "." + r.program + ".a", b = in + "." + r.program + ".b";
      // The subshell keeps the outer redirection to /dev/null apart from the command's own, so
      // mafft's "> %a" still fills its file.
      for (std::string command : {std::string(r.first), std::string(r.second)}) {
        // Each key is searched again from the start until none is left, so a value must not
        // contain its own key or the loop would not end. The quotes keep a path with spaces one
        // shell word.
        for (auto [key, value] : {std::pair<std::string, std::string>{"%in", in}, {"%a", a}, {"%b", b}})
          for (size_t p; (p = command.find(key)) != std::string::npos;) command.replace(p, key.size(), "'" + value + "'");
        // the started aligner exports its own MAFFT_BINARIES; a system mafft needs it unset
        ASSERT_EQ(std::system(("(unset MAFFT_BINARIES; " + command + ") >/dev/null 2>&1").c_str()), 0) << command;
      }
      auto x = rows_of(a), y = rows_of(b);
      EXPECT_EQ(x, y) << r.program << " " << fam;
      Sequence *S = get_fasta_sequence(in.c_str(), nullptr);
      ASSERT_NE(S, nullptr);
      EXPECT_EQ(x.size(), (size_t)S->nseq) << r.program;
      // Looking up a name the aligner lost or changed inserts an empty row into x, which then
      // differs from the input residues.
      for (int i = 0; i < S->nseq; i++)
        EXPECT_EQ(ungapped_upper(x[S->name[i]]), ungapped_upper(S->seq[i])) << r.program << " " << S->name[i];
      free_sequence(S, -1);
      ran++;
    }
  }
  // Counts program and family pairs that completed, so a machine with no aligner reports a skip,
  // not a pass.
  if (!ran) GTEST_SKIP() << "no aligner installed";
}
