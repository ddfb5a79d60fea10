// The evaluation steps of the reformatting tool, the tree scan modes and the
// dispatcher rows of the library, local-alignment, exon and matrix outputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "reformat/output_dispatch.h"
#include "reformat/pair_reports.h"
#include "formats/tests/writer_test_util.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"

using zvt::make_aln;
using zvw::path;
using zvw::slurp;

namespace {

struct Outcome {
  int status;
  std::string out, err;
};

// zorvak with the given arguments in folder dir (made, with its own home
// and temporary folder).
Outcome zorvak(const std::string &dir, const std::string &args)
{
  const std::string home = dir + "/home";
  std::system(("mkdir -p '" + home + "'").c_str());
  const std::string command = "cd '" + dir + "' && HOME='" + home + "' TMPDIR='" + home + "' '" + ZV_ZORVAK + "' " +
                              args + " > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir + "/out.txt"), slurp(dir + "/err.txt")};
}

std::string folder_with_alignment(const std::string &name)
{
  const std::string dir = path(name);
  std::system(("mkdir -p '" + dir + "'").c_str());
  std::ofstream(dir + "/a.fasta") << ">s1\nAC\n>s2\nAW\n";
  return dir;
}

bool exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }

// A and C always score positively against themselves under blosum62, C
// against W negatively: the residues of column 1 score 9, those of column 2
// score 0.
TEST(EvaluateStep, MatrixEvaluationAsScoreDigits)
{
  const std::string dir = folder_with_alignment("evaluate_matrix");
  const Outcome r = zorvak(dir, "-other_pg seq_reformat -in a.fasta -action +evaluate blosum62mt -output score_ascii");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\ns1   90\ns2   90\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\ns1   :  50\n"), std::string::npos) << r.out;
}

TEST(EvaluateStep, UnknownOrMissingModeEndsTheRun)
{
  const std::string dir = folder_with_alignment("evaluate_unknown");
  Outcome r = zorvak(dir, "-other_pg seq_reformat -in a.fasta -action +evaluate bogus -output score_ascii");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("+evaluate mode [bogus] is unknown[FATAL]"), std::string::npos) << r.err;
  r = zorvak(dir, "-other_pg seq_reformat -in a.fasta -action +evaluate -output score_ascii");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("+evaluate mode [] is unknown"), std::string::npos) << r.err;
}

// Pair scores: column 1 against itself 4 positive pairs of 4, column 2
// against itself 2 of 4 (C-C and W-W), the two columns never positive.
TEST(EvaluateStep, HitMatrixFilesNamedAfterTheInput)
{
  const std::string dir = folder_with_alignment("hit_matrix");
  const Outcome r = zorvak(dir, "-other_pg seq_reformat -in a.fasta -action +aln2hitMat _MODE_pairscore");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("[START] aln to hit matrix\n\t   Mode:pairscore\n\t   Matrix:blosum62mt\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(slurp(dir + "/a_aln.hit_matrix"), "100.00   0.00 \n  0.00  50.00 \n");
  EXPECT_NE(slurp(dir + "/a.alnhit_html").find("<span class=value9>&nbsp;</span>"), std::string::npos);
  const Outcome help = zorvak(dir, "-other_pg seq_reformat -in a.fasta -action +aln2hitMat _MODE_other");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("+aln2hitMat| _MATRIX_  : matrix used"), std::string::npos) << help.out;
}

// The weighting program stand-in checks that clustalw left the tree and the
// distances, writes a weight of 0.25 per row and records the method word.
TEST(MsaWeightStep, WeightsFromTheProgramWithTemporaryWorkFiles)
{
  const std::string dir = folder_with_alignment("msa_weight");
  std::ofstream(dir + "/species.fasta") << ">s1\nA\n>s2\nA\n";
  std::system(("mkdir -p '" + dir + "/home'").c_str());
  const std::string weigher = dir + "/home/weigher";
  std::ofstream(weigher)
      << "#!/bin/sh\n"
         "while [ $# -gt 1 ]; do case \"$1\" in -method) m=$2;; -aln) a=$2;; -tree) t=$2;; -dmatrix) d=$2;;\n"
         "  -weightfile) w=$2;; esac; shift; done\n"
         "[ -s \"$t\" ] && [ -s \"$d\" ] || exit 1\n"
         "printf '%s\\n' \"$m\" > method_seen\n"
         "{ echo SINGLE_SEQ_WEIGHT_FORMAT_01; sed -n 's/^>\\([^ ]*\\).*/\\1 0.25/p' \"$a\"; } > \"$w\"\n";
  std::system(("chmod +x '" + weigher + "'").c_str());
  const std::string method = "'m|touch>hacked'";
  Outcome r = zorvak(dir, "-other_pg seq_reformat -in a.fasta -in2 species.fasta -action +msa_weight " + method +
                              " +species_weight");
  EXPECT_EQ(r.status, 1) << "no weighting program on the path";
  EXPECT_NE(r.err.find("needs the weighting program durvo_weight"), std::string::npos) << r.err;
  setenv("METHOD_4_MSA_WEIGHTS", weigher.c_str(), 1);
  r = zorvak(dir, "-other_pg seq_reformat -in a.fasta -in2 species.fasta -action +msa_weight " + method +
                      " +species_weight");
  unsetenv("METHOD_4_MSA_WEIGHTS");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Species s1 ---> 0.25"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Species s2 ---> 0.25"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(dir + "/method_seen"), "m|touch>hacked\n");
  EXPECT_FALSE(exists(dir + "/hacked"));
  // the work files went to the run's temporary folder and are gone
  std::system(("ls '" + dir + "' > '" + dir + "/home/listing'").c_str());
  EXPECT_EQ(slurp(dir + "/home/listing"), "a.fasta\nerr.txt\nhome\nmethod_seen\nout.txt\nspecies.fasta\n");
}

Sequence_data_struc *data_set(Alignment *A)
{
  Sequence_data_struc *D = declare_sequence_data_struc();
  D->A = A;
  return D;
}

TEST(DispatcherRows, LibraryCacheAndOverviewOutputs)
{
  Alignment *A = make_aln({{"a", "AC-D"}, {"b", "A--D"}, {"c", "ACKD"}, {"d", "AC-E"}});
  Sequence_data_struc *D = data_set(A);
  const std::string prefix = path("rows");
  EXPECT_EQ(main_output(D, nullptr, nullptr, "lib", prefix.c_str()), 0);
  for (const char *pair : {"_a_b", "_a_c", "_a_d", "_b_c", "_b_d", "_c_d"}) EXPECT_TRUE(exists(prefix + pair + ".lib"));
  const std::string cache = path("cache.txt");
  main_output(D, nullptr, nullptr, "cache_id", cache.c_str());
  EXPECT_NE(slurp(cache).find("hx-h"), std::string::npos) << slurp(cache);
  EXPECT_STREQ(A->seq_al[0], "AC-D");  // the data set is not changed
  Alignment *digits = make_aln({{"x", "0099/5"}});
  Sequence_data_struc *E = data_set(digits);
  const std::string ps = path("overview.ps");
  main_output(E, nullptr, nullptr, "compressed_ps", ps.c_str());
  const std::string p = slurp(ps);
  EXPECT_EQ(p.rfind("%!PS-Adobe-2.0", 0), 0u);
  EXPECT_NE(p.find("1 setlinewidth\n"), std::string::npos);
  EXPECT_EQ(is_output_format_name("extended_pair_a_b"), 1);
  EXPECT_EQ(is_output_format_name("age_matrix10"), 1);
  free_aln(digits);
  vfree(E);
  free_aln(A);
  vfree(D);
}

// The residues of one score class change case (or become gaps) in a copy;
// the data sets stay as they were.
TEST(DispatcherRows, ScoreFiltersRewriteOneClass)
{
  Alignment *A = make_aln({{"a", "ACD"}, {"b", "ACE"}});
  A->residue_case = 2;  // as stored
  Sequence_data_struc *D = data_set(A);
  Sequence_data_struc *S = data_set(make_aln({{"a", "590"}, {"b", "590"}}));
  const std::string f = path("filtered.aln");
  main_output(D, nullptr, S, "lower5", f.c_str());
  EXPECT_NE(slurp(f).find("\na               aCD\n"), std::string::npos) << slurp(f);
  main_output(D, nullptr, S, "filter0", f.c_str());
  EXPECT_NE(slurp(f).find("\nb               AC-\n"), std::string::npos) << slurp(f);
  EXPECT_STREQ(S->A->seq_al[0], "590");
  EXPECT_STREQ(A->seq_al[0], "ACD");
  EXPECT_EXIT(main_output(D, nullptr, nullptr, "upper3", f.c_str()), testing::ExitedWithCode(1),
              "You Need an evaluation File");
  free_aln(S->A);
  vfree(S);
  free_aln(A);
  vfree(D);
}

TEST(DispatcherRows, MatrixOutputsNeedNoAlignment)
{
  Sequence_data_struc *D = declare_sequence_data_struc();
  D->M = declare_int(256, 256);
  D->M[0][0] = 4;  // a against a
  const std::string mat = path("blast.mat");
  EXPECT_EQ(main_output(D, nullptr, nullptr, "blast_matrix", mat.c_str()), 0);
  const std::string m = slurp(mat);
  EXPECT_EQ(m.rfind("# BLAST_MATRIX FORMAT\n#ALPHABET=arndcqeghilkmfpstwyvbzx*\n", 0), 0u);
  EXPECT_NE(m.find("\nA     4     0"), std::string::npos) << m;
  const std::string header = path("header.txt");
  main_output(D, nullptr, nullptr, "header_matrix", header.c_str());
  EXPECT_EQ(slurp(header).rfind("int new_mat[]={\n  4, \n", 0), 0u) << slurp(header);
  const std::string age = path("age.mat");
  main_output(D, nullptr, nullptr, "age_matrix2", age.c_str());
  EXPECT_NE(slurp(age).find("\nB    -2     0    -2"), std::string::npos) << slurp(age);
  free_int(D->M, -1);
  vfree(D);
  Sequence_data_struc *none = declare_sequence_data_struc();
  EXPECT_EXIT(main_output(none, nullptr, nullptr, "matrix", mat.c_str()), testing::ExitedWithCode(1),
              "output matrix needs a matrix");
  vfree(none);
}

TEST(DispatcherRows, LibraryOutputsWithoutLibraryAndModelWithoutPath)
{
  Alignment *A = make_aln({{"a", "AC"}, {"b", "AD"}});
  Sequence_data_struc *D = data_set(A);
  EXPECT_EXIT(main_output(D, nullptr, nullptr, "sp_ascii", path("sp.txt").c_str()), testing::ExitedWithCode(1),
              "output sp_ascii needs a library");
  EXPECT_EXIT(main_output(D, nullptr, nullptr, "aln2lib", path("x.lib").c_str()), testing::ExitedWithCode(1),
              "aln2lib needs an alignment with a library");
  testing::internal::CaptureStderr();
  EXPECT_EQ(output_model_aln(path("model.txt").c_str(), A), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("WARNING Could Not Output Model"), std::string::npos);
  EXPECT_FALSE(exists(path("model.txt")));
  // Without a library the residue pairs of the alignment become one.
  const std::string lib = path("sim.lib");
  main_output(D, nullptr, nullptr, "constraint_list", lib.c_str());
  const std::string l = slurp(lib);
  EXPECT_EQ(l.rfind("! ZV_LIB_FORMAT_01\n", 0), 0u) << l;
  EXPECT_NE(l.find("#1 2\n"), std::string::npos) << l;
  free_aln(A);
  vfree(D);
}

// ------------------------------------------------------------ tree scan

std::vector<std::string> lines_of(const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The numbers of a line, wherever they stand ("P: 3 I: 2 4 SIM: 50.00"); the
// digits of a label ("P1:") are not numbers.
std::vector<double> numbers_of(const std::string &line)
{
  std::vector<double> v;
  for (size_t i = 0; i < line.size();) {
    const bool starts = isdigit((unsigned char)line[i]) && (i == 0 || !isalnum((unsigned char)line[i - 1]));
    if (!starts) {
      while (i < line.size() && (isalnum((unsigned char)line[i]) || line[i] == '.')) i++;
      if (i < line.size() && !isdigit((unsigned char)line[i])) i++;
      continue;
    }
    char *end;
    v.push_back(strtod(line.c_str() + i, &end));
    i = (size_t)(end - line.c_str());
  }
  return v;
}

std::vector<std::vector<double>> rows_of_numbers(const std::string &text)
{
  std::vector<std::vector<double>> rows;
  for (const std::string &line : lines_of(text)) rows.push_back(numbers_of(line));
  return rows;
}

// The lines of the score file under its header: one per position 1..n, of
// `fields` numbers each, the position first. Empty when the file is not so.
std::vector<std::vector<double>> score_rows(const std::string &dir, const std::string &header, int n,
                                            size_t fields)
{
  const auto lines = lines_of(slurp(dir + "/scan.score_csv"));
  EXPECT_EQ((int)lines.size(), n + 1);
  if ((int)lines.size() != n + 1) return {};
  EXPECT_EQ(lines[0], header);
  std::vector<std::vector<double>> rows;
  for (int p = 1; p <= n; p++) {
    rows.push_back(numbers_of(lines[p]));
    EXPECT_EQ(rows.back().size(), fields) << lines[p];
    if (rows.back().size() != fields) return {};
    EXPECT_EQ(rows.back()[0], p);
  }
  return rows;
}

// A hit matrix compares every kept tree with every other: square, symmetric,
// and each tree against itself scores 100. Empty when it is not square.
std::vector<std::vector<double>> expect_hit_matrix(const std::string &dir, int n)
{
  EXPECT_NE(slurp(dir + "/scan.hit_html").find("<html>"), std::string::npos);
  const auto m = rows_of_numbers(slurp(dir + "/scan.hit_matrix"));
  bool square = (int)m.size() == n;
  for (const auto &row : m) square = square && (int)row.size() == n;
  EXPECT_TRUE(square) << slurp(dir + "/scan.hit_matrix");
  if (!square) return {};
  for (int a = 0; a < n; a++) {
    EXPECT_DOUBLE_EQ(m[a][a], 100.0) << a;
    for (int b = 0; b < n; b++) EXPECT_DOUBLE_EQ(m[a][b], m[b][a]) << a << " " << b;
  }
  return m;
}

// Every mode on the 20 columns of the scan fixture against its reference
// tree: one result per position, windows inside the alignment, the hit
// matrices of the kept trees, a page coloured by the scores in every mode.
TEST(TreeScanStep, EveryModeOnTheScanFixture)
{
  const int L = 20;
  struct Mode {
    std::string name, params;
    std::function<void(const std::string &dir, const Outcome &r)> check;
  };
  std::map<std::string, std::vector<std::vector<double>>> seen;  // stdout numbers of each mode
  const std::vector<Mode> modes = {
      {"single", "_MODE_single__W_1_",
       [&](const std::string &, const Outcome &r) {
         const auto rows = rows_of_numbers(r.out);
         ASSERT_EQ((int)rows.size(), L) << r.out;
         for (int p = 1; p <= L; p++) {
           const auto &v = rows[p - 1];  // P, I, I, SIM, L
           ASSERT_EQ(v.size(), 5u);
           EXPECT_EQ(v[0], p);
           EXPECT_TRUE(v[3] >= 0 && v[3] <= 100) << v[3];
         }
       }},
      // the one-column window is among those tried: never below "single"
      {"woble", "_MODE_woble__W_3_",
       [&](const std::string &, const Outcome &r) {
         const auto rows = rows_of_numbers(r.out);
         ASSERT_EQ((int)rows.size(), L) << r.out;
         ASSERT_EQ((int)seen["single"].size(), L);
         for (int p = 1; p <= L; p++) {
           const auto &v = rows[p - 1];  // P, right, left, SIM
           ASSERT_EQ(v.size(), 4u);
           EXPECT_EQ(v[0], p);
           EXPECT_TRUE(v[1] >= 0 && v[1] < 3 && p + v[1] <= L) << r.out;
           EXPECT_TRUE(v[2] >= 0 && v[2] < 3 && p - v[2] >= 1) << r.out;
           EXPECT_GE(v[3], seen["single"][p - 1][3]) << p;
         }
       }},
      {"scan", "_MODE_scan__W_2__MINW_1_",
       [&](const std::string &dir, const Outcome &) {
         const auto rows = score_rows(dir, "Position,Win_Beg,Win_End,Similarity,Win_Len", L, 5);
         ASSERT_EQ((int)rows.size(), L);
         for (int p = 1; p <= L; p++) {
           const auto &v = rows[p - 1];  // p, first, last, SIM, length
           EXPECT_EQ(v[4], v[2] - v[1] + 1) << p;
           if (p == 1 || p == L) {  // no window of half-width 1 fits
             EXPECT_EQ(v, std::vector<double>({(double)p, (double)p, (double)p, 0, 1})) << p;
             continue;
           }
           EXPECT_EQ(p - v[1], v[2] - p) << p;  // centred on p
           EXPECT_TRUE(v[1] >= 1 && v[2] <= L && (v[4] == 3 || v[4] == 5)) << p;
         }
         seen["scan.csv"] = rows;
       }},
      // the scan's file, and the matrix of the trees of its windows: two
      // positions whose trees both match the reference match each other
      {"hit", "_MODE_hit__W_2__MINW_1_",
       [&](const std::string &dir, const Outcome &r) {
         const auto csv = score_rows(dir, "Position,Win_Beg,Win_End,Similarity,Win_Len", L, 5);
         EXPECT_EQ(csv, seen["scan.csv"]);
         EXPECT_NE(r.out.find("[STRAT] Calculate the hit matrix of the tree scan\n"), std::string::npos) << r.out;
         EXPECT_NE(r.out.find("[END]Calculate the hit matrix of the tree scan\n"), std::string::npos) << r.out;
         ASSERT_EQ((int)csv.size(), L);
         const auto m = expect_hit_matrix(dir, L);
         if (m.empty()) return;
         int full = 0;
         for (int a = 0; a < L; a++)
           for (int b = 0; b < L; b++)
             if (csv[a][3] == 100 && csv[b][3] == 100) {
               full++;
               EXPECT_DOUBLE_EQ(m[a][b], 100.0) << a + 1 << " " << b + 1;
             }
         EXPECT_GT(full, 0);
       }},
      {"norscan", "_MODE_norscan__W_3__MINW_2_",
       [&](const std::string &dir, const Outcome &) {
         const auto rows = score_rows(dir, "Position,Similarity,STD_Len", L, 3);
         ASSERT_EQ((int)rows.size(), L);
         for (const auto &v : rows)  // p, SIM, width
           EXPECT_TRUE(v[1] >= 0 && v[1] <= 100 && (v[2] == 2 || v[2] == 3)) << v[0];
         seen["norscan.csv"] = rows;
       }},
      {"norhit", "_MODE_norhit__W_3__MINW_2_",
       [&](const std::string &dir, const Outcome &) {
         EXPECT_EQ(score_rows(dir, "Position,Similarity,STD_Len", L, 3), seen["norscan.csv"]);
         expect_hit_matrix(dir, L);
       }},
      // window 2 never holds an end inside window 1; the best of one P1 is
      // carried over its P2s, so it never drops
      {"pairscan", "_MODE_pairscan__W_2__MINW_2_",
       [&](const std::string &, const Outcome &r) {
         const auto rows = rows_of_numbers(r.out);
         ASSERT_FALSE(rows.empty());
         double best = -1, p1 = 0;
         for (const auto &v : rows) {  // P1, b1, e1, P2, b2, e2, SIM, length
           ASSERT_EQ(v.size(), 8u);
           if (v[0] != p1) best = -1, p1 = v[0];
           EXPECT_TRUE(v[1] >= 1 && v[2] <= L && v[4] >= 1 && v[5] <= L);
           EXPECT_EQ(v[0] - v[1], v[2] - v[0]);
           EXPECT_EQ(v[3] - v[4], v[5] - v[3]);
           EXPECT_EQ(v[7], v[2] - v[1] + 1);
           EXPECT_TRUE(v[4] < v[1] || v[4] > v[2]);
           EXPECT_TRUE(v[5] < v[1] || v[5] > v[2]);
           EXPECT_GE(v[6], best);
           EXPECT_LE(v[6], 100);
           best = v[6];
         }
       }},
      // two positions, extents 1 or 2 on each side: disjoint windows inside
      // the alignment, each line better than the one before
      {"multiplescan", "_POSFILE_positions__MODE_multiplescan__W_2__MINW_1_",
       [&](const std::string &, const Outcome &r) {
         const auto rows = rows_of_numbers(r.out);
         ASSERT_FALSE(rows.empty()) << r.out;
         double last = -1;
         for (const auto &v : rows) {  // 5, left, right, 15, left, right, SCORE
           ASSERT_EQ(v.size(), 7u);
           EXPECT_EQ(v[0], 5);
           EXPECT_EQ(v[3], 15);
           for (int k : {1, 2, 4, 5}) EXPECT_TRUE(v[k] == 1 || v[k] == 2) << v[k];
           EXPECT_GT(v[6], last);
           last = v[6];
         }
       }},
      {"other", "_MODE_double_",
       [&](const std::string &dir, const Outcome &r) {
         EXPECT_EQ(r.out, "");
         EXPECT_FALSE(exists(dir + "/scan.score_csv"));
       }},
  };
  for (const Mode &m : modes) {
    SCOPED_TRACE(m.params);
    const std::string dir = path("tree_scan_" + m.name);
    std::system(("mkdir -p '" + dir + "'").c_str());
    for (const char *f : {"scan.fasta_aln", "scan.dnd"})
      std::ofstream(dir + "/" + f) << slurp(std::string(ZV_REFORMAT_TEST_DATA) + "/trees/" + f);
    std::ofstream(dir + "/positions") << "5 15\n";
    const Outcome r =
        zorvak(dir, "-other_pg seq_reformat -in scan.fasta_aln -in2 scan.dnd -action +tree_scan " + m.params);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(dir + "/scan.ts_html").find("<html>"), std::string::npos);
    m.check(dir, r);
    seen[m.name] = rows_of_numbers(r.out);
  }
}

}  // namespace
