// One table of damaged input files through every reader of vesk and
// vesk_mates, as the programs read them: the reads file (FASTA), the quality
// file and the constraint file, each cut in a record, cut at its end, with
// a record's end or separator lost, a NUL byte, CR LF line ends. Each file is
// read whole, or refused naming its file and line (or, in the messages kept
// from the design, its read), before any output is written; never read as
// other data with status 0. The fixtures are tests/data/malformed/<reader>_*,
// each put in place of its file beside the good others (good.fa, .qual, .con).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "e2e_helpers.h"

using namespace vesk_test;

namespace {

const std::string kMalformed = std::string(VESK_DATA) + "/malformed/";

enum Verdict { kWhole, kRefused, kWarned };

struct Row {
  const char *fixture;  // reads_*, qual_* or con_*: the file it stands for
  bool mates;           // read by vesk_mates (else by vesk)
  Verdict verdict;
  const char *err;  // standard error
};

const char *const kCutHeader = "The file of reads r.fa ends in the header of its last read (line 13): it may be cut short.\n";
const char *const kNulHeader = "Line 7 of r.fa holds byte 0x00 in a read's header.\n";

const Row kRows[] = {
    // the reads: FASTA has no end mark and no length, so a read cut inside
    // its bases is seen only against its quality record (which has more
    // values: said, and the first ones read)
    {"reads_cut_in_header.fa", false, kRefused, kCutHeader},
    {"reads_ends_in_header.fa", false, kRefused, kCutHeader},
    {"reads_cut_in_sequence.fa", false, kWarned,
     "More quality values than bases for fragment: x1 a read that joins no contig (only the first 45 are read)\n"},
    {"reads_header_lost.fa", false, kRefused,
     "Short of quality values for fragment: c1.f\n(120 values in r.fa.qual for its 240 bases: give every base a value, or move r.fa.qual away to assemble without quality values.)\n\n"},
    {"reads_joined_on_a_line.fa", false, kRefused, "Line 3 of r.fa holds '>', which is not a base letter.\n"},
    {"reads_nul_in_header.fa", false, kRefused, kNulHeader},
    {"reads_nul_in_sequence.fa", false, kRefused, "Line 8 of r.fa holds byte 0x00, which is not a base letter.\n"},
    {"reads_crlf.fa", false, kWhole, ""},
    // vesk_mates reads the names only (a lost header line leaves names that
    // pair differently, which names alone cannot show)
    {"reads_cut_in_header.fa", true, kRefused, kCutHeader},
    {"reads_ends_in_header.fa", true, kRefused, kCutHeader},
    {"reads_cut_in_sequence.fa", true, kWhole, ""},
    {"reads_nul_in_header.fa", true, kRefused, kNulHeader},
    {"reads_nul_in_sequence.fa", true, kWhole, ""},
    {"reads_crlf.fa", true, kWhole, ""},
    // the quality file: a record with fewer values than its read has bases
    // is cut; a value that ends the file without a line end may be
    {"qual_cut_in_record.qual", false, kRefused,
     "Short of quality values for fragment: c1.r\n(60 values in r.fa.qual for its 120 bases: give every base a value, or move r.fa.qual away to assemble without quality values.)\n\n"},
    {"qual_cut_at_end.qual", false, kRefused,
     "Short of quality values for fragment: x1 a read that joins no contig\n(80 values in r.fa.qual for its 90 "
     "bases: give every base a value, or move r.fa.qual away to assemble without quality values.)\n\n"},
    {"qual_cut_in_value.qual", false, kRefused,
     "The file of quality values r.fa.qual ends at line 34 without a line end: it may be cut short.\n"},
    {"qual_no_line_end.qual", false, kRefused,
     "The file of quality values r.fa.qual ends at line 34 without a line end: it may be cut short.\n"},
    {"qual_header_lost.qual", false, kRefused,
     "More quality values than bases for fragment: c1.f (only the first 120 are read)\n"
     "Seq name and its .qual name are different for fragment: c2.f\n\n"},
    {"qual_nul.qual", false, kRefused, "Line 9 of r.fa.qual holds byte 0x00, which is not a quality value.\n"},
    {"qual_crlf.qual", false, kWhole, ""},
    // the constraint file: one constraint per line, the line end its end
    {"con_cut_in_record.con", false, kRefused, "constraint error: format is wrong\n"},
    {"con_cut_at_end.con", false, kRefused,
     "The file of constraints r.fa.con ends at line 2 without a line end: it may be cut short.\n"},
    {"con_no_line_end.con", false, kRefused,
     "The file of constraints r.fa.con ends at line 2 without a line end: it may be cut short.\n"},
    {"con_joined.con", false, kRefused, "constraint error: line 1 of r.fa.con has more than four items\n"},
    {"con_nul.con", false, kRefused, "constraint error: line 1 of r.fa.con holds byte 0x00\n"},
    {"con_bad_distance.con", false, kRefused,
     "constraint error: line 1 of r.fa.con holds \"1200x\", which is not a distance\n"},
    {"con_crlf.con", false, kWhole, ""},
};

// The file a fixture stands for, beside the reads r.fa.
std::string role_of(const std::string &fixture) {
  if (fixture.rfind("qual_", 0) == 0) return "r.fa.qual";
  if (fixture.rfind("con_", 0) == 0) return "r.fa.con";
  return "r.fa";
}

// Starts the program in dir, standard output to /dev/null and standard
// error into dir/run.err.
pid_t start_in(const std::string &dir, const std::vector<std::string> &args) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = spawn(dir, args, null);
  close(null);
  return pid;
}

int exit_status(pid_t pid) {
  const int st = wait_status(pid);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::vector<std::string> program(bool mates) {
  return mates ? std::vector<std::string>{bin("vesk_mates"), "r.fa", "800", "1200"}
               : std::vector<std::string>{bin("vesk"), "r.fa"};
}

// Every file in dir that a run of the program made, with its bytes.
std::map<std::string, std::string> made_files(const std::string &dir, bool mates) {
  std::map<std::string, std::string> files;
  for (const std::string &name : dir_entries(dir))
    if (name != "r.fa" && name != "run.err" && (mates || (name != "r.fa.qual" && name != "r.fa.con")))
      files[name] = read_file(dir + "/" + name);
  return files;
}

}  // namespace

class ReaderTableTest : public E2eTest {
 protected:
  // A folder with the good inputs of the program, `fixture` in its place.
  std::string stage(const std::string &name, bool mates, const std::string &fixture) {
    const std::string d = path(name);
    EXPECT_EQ(mkdir(d.c_str(), 0755), 0);
    write_file(d + "/r.fa", read_file(kMalformed + "good.fa"));
    if (!mates) {
      write_file(d + "/r.fa.qual", read_file(kMalformed + "good.fa.qual"));
      write_file(d + "/r.fa.con", read_file(kMalformed + "good.fa.con"));
    }
    if (!fixture.empty()) write_file(d + "/" + role_of(fixture), read_file(kMalformed + fixture));
    return d;
  }
};

TEST_F(ReaderTableTest, DamagedFilesAreReadWholeOrRefused) {
  // what the good files give
  std::map<std::string, std::string> good[2];
  for (bool mates : {false, true}) {
    const std::string d = stage(mates ? "good_mates" : "good", mates, "");
    ASSERT_EQ(exit_status(start_in(d, program(mates))), 0) << read_file(d + "/run.err");
    good[mates] = made_files(d, mates);
    ASSERT_FALSE(good[mates].empty());
  }
  std::vector<std::pair<std::string, pid_t>> runs;
  for (const Row &row : kRows) {
    const std::string d = stage(std::string(row.mates ? "mates_" : "vesk_") + row.fixture, row.mates, row.fixture);
    runs.push_back({d, start_in(d, program(row.mates))});
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Row &row = kRows[i];
    const std::string &d = runs[i].first;
    SCOPED_TRACE(std::string(row.mates ? "vesk_mates: " : "vesk: ") + row.fixture);
    const int status = exit_status(runs[i].second);
    // (a refusal after the information file was opened shows its lines after the message)
    EXPECT_EQ(split_failure(read_file(d + "/run.err")).message, row.err);
    if (row.verdict == kRefused) {
      EXPECT_EQ(status, 1);
      // refused before any output
      EXPECT_EQ(made_files(d, row.mates), (std::map<std::string, std::string>{}));
      continue;
    }
    EXPECT_EQ(status, 0);
    if (row.verdict == kWhole) {
      EXPECT_EQ(made_files(d, row.mates), good[row.mates]);
    }
  }
}
