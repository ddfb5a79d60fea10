// The in-process Clustal, Stockholm and MSF readers give the rows that the
// embedded converter scripts give, on every fixture and on small files
// that exercise each rule of the scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "readers_env.h"
#include "formats/aln_readers.h"
#include "formats/seq_readers.h"
#include "records/sequence.h"
#include "system/processes.h"

namespace {

struct Result {
  int status = 0;
  std::vector<std::string> names, rows;
};

Result result_of(Sequence *S, int status) {
  Result r;
  r.status = status != 0;
  for (int i = 0; S && i < S->nseq; i++) {
    r.names.push_back(S->name[i]);
    r.rows.push_back(S->seq[i] ? S->seq[i] : "");
  }
  free_sequence(S, -1);
  return r;
}

// The rows that a converter script writes, read with get_fasta_sequence
// (null, and a non-zero status, when the script fails). A row may hold '>'
// (a structure row), and the FASTA reader opens a record at each '>': the
// '>' that do not begin a line are read as '`' and put back, so that such a
// row is compared whole.
Result script_rows(const char *script, const std::string &file) {
  const std::string out = work_file("script_rows.out", "");
  const int status = printf_system("%s %s > %s ::RETURN_ON_FAILURE::", script, shell_quote_text(file.c_str()).c_str(),
                                   shell_quote_text(out.c_str()).c_str());
  std::string text = read_text(out);
  for (size_t i = 1; i < text.size(); i++)
    if (text[i] == '>' && text[i - 1] != '\n') text[i] = '`';
  const std::string marked = work_file("script_rows.fa", text);
  Result r = result_of(status == 0 ? get_fasta_sequence(marked.c_str(), nullptr) : nullptr, status);
  for (std::string &row : r.rows) std::replace(row.begin(), row.end(), '`', '>');
  return r;
}

void expect_same(const std::string &file, bool msf) {
  int a = 0;
  Sequence *S = msf ? msf_rows(file.c_str(), &a) : clustal_rows(file.c_str(), &a);
  Result in = result_of(S, a);
  Result out = script_rows(msf ? "msf_aln2fasta_aln.pl" : "clustalw_aln2fasta_aln.pl", file);
  EXPECT_EQ(in.status, out.status) << file;
  EXPECT_EQ(in.names, out.names) << file;
  EXPECT_EQ(in.rows, out.rows) << file;
}

}  // namespace

TEST(InProcessConverters, EveryFixtureGivesTheScriptsRows) {
  const std::string data = fixture("");
  int files = 0;
  for (const char *dir : {"clustal", "clustal_aln", "stockholm", "stockholm_aln", "msf", "msf_aln", "real"}) {
    for (const auto &entry : std::filesystem::directory_iterator(data + dir)) {
      std::string f = entry.path().string();
      if (std::string(dir) == "real" && f.find(".aln") == std::string::npos && f.find(".msf") == std::string::npos)
        continue;
      if (read_text(f).compare(0, 3, "\xEF\xBB\xBF") == 0) continue;  // the scripts keep a byte-order mark
      bool msf = std::string(dir).compare(0, 3, "msf") == 0 || f.find(".msf") != std::string::npos;
      expect_same(f, msf);
      files++;
    }
  }
  EXPECT_GT(files, 10);
}

TEST(InProcessConverters, EachRuleOfTheScripts) {
  const struct {
    const char *name;
    const char *text;
    bool msf;
  } cases[] = {
      {"counts.aln", "CLUSTAL W (1.83)\n\n\na,   AC-GT 4\nb;   A.CGT 4\n     * ** \n\na,   TT 6\nb;   T. 5\n", false},
      {"crlf.aln", "CLUSTAL\r\n\r\nx  ACGT\r\ny  AC-T\r\n\r\nx  GG\r\ny  G-\r\n", false},
      {"lfcr.aln", "CLUSTAL\n\r\n\rx  AC\n\ry  AG\n\r", false},
      {"lonecr.aln", "CLUSTAL\r\rx  AC GT\ry  AG GT\r", false},
      {"uneven.aln", "CLUSTAL\n\nx AC\ny AG\n\nx AC\n", false},
      {"spaced.aln", "CLUSTAL\n\n   x  A C G 3\n\ty  A - G\n", false},
      {"header_only.aln", "CLUSTAL W\n", false},
      {"annot.sto",
       "# STOCKHOLM 1.0\n#=GF ID x\n#=GS a DE desc\na  AC..GU\nb  AC-AGU\n#=GR a SS ..<<>>\n#=GC SS_cons ..<<>>\n"
       "#=GC short\n//\n",
       false},
      {"blocks.sto", "# STOCKHOLM 1.0\n\na AC\nb AG\n\na GU\nb G.\n//\n", false},
      {"plain.msf", "x.msf MSF: 6 Type: P\n\n Name: a Len: 6\n\n//\n\n  1 6\na ACD.EF\nb AC~~EF\n\na GH\nb G.\n",
       true},
      {"order.msf", "MSF: 2\n//\na AC\nb AG\n\nb CC\na GG\n", true},
      {"numbers.msf", "MSF: 2\n//\n   1   10\na AC DE\nb AC DE\n 11\na FF\nb FF\n", true},
      {"crlf.msf", "MSF: 2\r\n//\r\na A.C\r\nb A~C\r\n", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    expect_same(work_file(c.name, c.text), c.msf);
  }
}
