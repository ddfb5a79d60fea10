// Files written here are read back by outside programs: Bio.AlignIO and
// clustalw's format conversion give back the rows that were written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <vector>
#include <cstring>
#include <map>
#include <string>

#include "formats/aln_writers.h"
#include "reformat/output_dispatch.h"
#include "formats/tests/writer_test_util.h"
#include "records/alignment.h"
#include "base/memory.h"

using zvt::make_aln;
using zvw::normal;
using zvw::path;
using zvw::slurp;

namespace {

// Rows of equal length, long enough to wrap in a blocked layout, with gaps at both ends and
// inside. The first name is longer than ten characters, so a format that cuts names shows it.
const zvt::Rows kRows = {
    {"fourteen_chars", "--MKVLACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYWQ-TS"},
    {"seq.2", "MMKVL-ACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYWQRT-"},
    {"s3_x", "-MKIL-ACDEFGHIKLMNPQRSTVWYACDEFGH-KLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWY-QRTS"},
};

// Runs argv and returns its standard output; status in *status.
std::string run(const std::vector<std::string> &argv, int *status)
{
  int fd[2];
  if (pipe(fd) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], 1);
    // Descriptor 1 now holds the pipe, so both originals can go.
    close(fd[0]);
    close(fd[1]);
    std::vector<char *> args;
    for (auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, and 127 reaches the caller as an ordinary nonzero status.
    _exit(127);
  }
  // While the parent still held this write end, the read loop would never see end of file.
  close(fd[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd[0], buffer, sizeof buffer)) > 0) out.append(buffer, (size_t)n);
  close(fd[0]);
  int st = 0;
  // Waiting comes after the output is drained: a child that fills the pipe blocks until someone
  // reads, so waiting first could hang both.
  waitpid(pid, &st, 0);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string write_format(const char *format, const std::string &file)
{
  Alignment *A = make_aln(kRows);
  A->residue_case = 2;
  Sequence_data_struc *D = declare_sequence_data_struc();
  D->A = A;
  main_output(D, nullptr, nullptr, format, file.c_str());
  free_aln(A);
  vfree(D);
  return file;
}

bool have_biopython()
{
  if (access("/usr/bin/python3", X_OK) != 0) return false;
  int status = 0;
  // A failed import makes python exit nonzero, and the caller then skips instead of failing.
  run({"/usr/bin/python3", "-c", "import Bio.AlignIO"}, &status);
  return status == 0;
}

// our_format picks the writer, the file name and the test name; bio_format is the name handed to
// the reading script.
struct Case {
  const char *our_format;
  const char *bio_format;
  int name_width;  // names cut to this width by the format (0: whole names)
};

class Biopython : public testing::TestWithParam<Case> {};

TEST_P(Biopython, ReadsTheSameRows)
{
  if (!have_biopython()) GTEST_SKIP() << "python3-biopython is not installed";
  const Case &c = GetParam();
  std::string file = write_format(c.our_format, path(std::string("bio.") + c.our_format));
  int status = 0;
  std::string out = run({"/usr/bin/python3", ZV_FORMATS_TEST_TOOLS "/read_alignment.py", c.bio_format, file}, &status);
  ASSERT_EQ(status, 0) << slurp(file);
  auto lines = zvw::lines_of(out);
  // Must stop the test on a mismatch, since the loop below indexes lines by row.
  ASSERT_EQ(lines.size(), kRows.size()) << out;
  for (size_t i = 0; i < kRows.size(); i++) {
    std::string name = kRows[i].first;
    // With width 10, "fourteen_chars" is expected as "fourteen_c", while "seq.2" and "s3_x" stay
    // whole.
    if (c.name_width) name = name.substr(0, (size_t)c.name_width);
    EXPECT_EQ(lines[i], name + "\t" + normal(kRows[i].second)) << c.our_format;
  }
}

// The last argument names each test after its format; gtest accepts only letters, digits and
// underscores there, and no duplicates.
INSTANTIATE_TEST_SUITE_P(Formats, Biopython,
                         testing::Values(Case{"clustal_aln", "clustal", 0}, Case{"fasta_aln", "fasta", 0},
                                         Case{"msf_aln", "msf", 0}, Case{"phylip", "phylip", 10},
                                         Case{"rphylip", "phylip-relaxed", 0},
                                         Case{"stockholm_aln", "stockholm", 0}),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.our_format); });

// clustalw converts our Clustal, MSF, PIR and FASTA files into FASTA.
class Clustalw : public testing::TestWithParam<const char *> {};

TEST_P(Clustalw, ConvertsToTheSameRows)
{
  const char *clustalw = "/usr/bin/clustalw";
  if (access(clustalw, X_OK) != 0) GTEST_SKIP() << "clustalw is not installed";
  std::string format = GetParam();
  std::string dir = path("clustalw_" + format);
  std::filesystem::create_directories(dir);
  std::string in = write_format(format.c_str(), dir + "/in");
  std::string out = dir + "/out.fa";
  int status = 0;
  zvw::In_dir here(dir);
  run({clustalw, "-INFILE=" + in, "-CONVERT", "-OUTPUT=FASTA", "-OUTFILE=" + out}, &status);
  ASSERT_EQ(status, 0);
  // Keyed by name, so wrapped sequence lines join up and the order of the rows is not checked.
  std::map<std::string, std::string> rows;
  std::string name;
  for (auto &l : zvw::lines_of(slurp(out))) {
    if (!l.empty() && l[0] == '>') name = l.substr(1);
    else rows[name] += l;
  }
  ASSERT_EQ(rows.size(), kRows.size()) << slurp(out);
  // A name that came back altered is looked up as a new empty row, which then fails the
  // comparison.
  for (auto &r : kRows) EXPECT_EQ(normal(rows[r.first]), normal(r.second)) << format << " " << r.first;
}

// Without a name generator these tests are numbered from 0, so the failure message carries the
// format.
INSTANTIATE_TEST_SUITE_P(Formats, Clustalw, testing::Values("clustal_aln", "msf_aln", "pir_aln", "fasta_aln"));

}  // namespace
