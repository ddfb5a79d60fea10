/*
 * Loads score matrices by name and from files, then compares chosen cells, whole tables and
 * failure results with expected values. Most tests go through read_matrice, usually held in a
 * small owner that frees the array at the end of its scope. Others call probe_matrice and
 * get_matrix, which treat some inputs differently, or read the raw triangles behind the names. The
 * exon value depends on an environment variable, so the test that changes it must remove it again.
 * Calls that end the program run as death tests, in a child process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/arrays.h"
#include "alphabet/matrices.h"
#include "alphabet/matrix_tables.h"

namespace {

const std::string kData = std::string(ZV_ALPHABET_TEST_DATA) + "/matrix/";
// J, O and U are left out: U must copy T, and J and O have scores only in the exon matrices, so
// they get checks of their own. The 23 letters make a triangle of 23 * 24 / 2 = 276 entries.
const char kLetters[] = "ABCDEFGHIKLMNPQRSTVWXYZ";

// Both cases are offset from 'A', so 'a' lands on index 32 and upper and lower case use separate
// cells.
int score(int **m, char x, char y) { return m[x - 'A'][y - 'A']; }

// Owns the array and frees it when it goes out of scope, so an object must not be copied: both
// would free the same array. An unknown name leaves m null, which is why tests check m before
// reading scores where loading may fail.
struct Matrix {
  int **m;
  explicit Matrix(const std::string &name) : m(read_matrice(name.c_str())) {}
  ~Matrix() { free_int(m, -1); }
  int operator()(char x, char y) const { return score(m, x, y); }
};

// The numbers a, b and c are the scores of x, y and z against themselves. For blosum62mt these are
// 4 for A-A, 9 for C-C and 11 for W-W.
struct Telling {
  const char *name;
  char x, y, z;  // letters of the three telling entries
  int a, b, c;
};

// The promoter_tf1 and blosumR entries use D, W and X because their A and C rows are zero and
// would tell nothing. The last entries are short names: PAM must score like pam250mt and BLOSUM
// like blosum62mt.
const Telling kTelling[] = {
    {"blosum30mt", 'A', 'C', 'W', 4, 17, 20},  {"blosum40mt", 'A', 'C', 'W', 5, 16, 19},
    {"blosum45mt", 'A', 'C', 'W', 5, 12, 15},  {"blosum50mt", 'A', 'C', 'W', 5, 13, 15},
    {"blosum55mt", 'A', 'C', 'W', 5, 13, 15},  {"blosum62mt", 'A', 'C', 'W', 4, 9, 11},
    {"blosum80mt", 'A', 'C', 'W', 7, 13, 16},  {"pam120mt", 'A', 'C', 'W', 3, 9, 12},
    {"pam160mt", 'A', 'C', 'W', 2, 9, 12},     {"pam250mt", 'A', 'C', 'W', 2, 12, 17},
    {"pam350mt", 'A', 'C', 'W', 2, 18, 27},    {"blosum62mt3", 'A', 'C', 'W', 0, 0, 0},
    {"blosum62mt2", 'A', 'C', 'W', 0, 0, 1},   {"idmat", 'A', 'C', 'W', 10, 10, 10},
    {"dna_idmat", 'A', 'C', 'W', 10, 10, 10},  {"est_idmat", 'A', 'C', 'W', 10, 10, 10},
    {"md_40mt", 'A', 'C', 'W', 9, 16, 18},     {"md_120mt", 'A', 'C', 'W', 6, 14, 17},
    {"md_250mt", 'A', 'C', 'W', 2, 11, 15},    {"md_350mt", 'A', 'C', 'W', 1, 9, 14},
    {"jtttm250mt", 'A', 'C', 'W', 2, 6, 12},   {"tmpam250mt", 'A', 'C', 'W', 2, 6, 12},
    {"alpha_mat", 'A', 'C', 'W', 23, 51, 162}, {"beta_mat", 'A', 'C', 'W', 23, 97, 133},
    {"coil_mat", 'A', 'C', 'W', 11, 108, 129}, {"rblosum30mt", 'A', 'C', 'W', 52, 113, 128},
    {"rblosum62mt", 'A', 'C', 'W', 80, 130, 150},
    {"promoter_tf1", 'D', 'W', 'X', 5, 6, -1}, {"blosumR", 'D', 'W', 'X', 6, 5, 0},
    {"exon2mt", 'A', 'C', 'W', 4, 9, 11},      {"PAM", 'A', 'C', 'W', 2, 12, 17},
    {"pam", 'A', 'C', 'W', 2, 12, 17},         {"BLOSUM", 'A', 'C', 'W', 4, 9, 11},
    {"blosum", 'A', 'C', 'W', 4, 9, 11},       {"id", 'A', 'C', 'W', 10, 10, 10},
    {"ID", 'A', 'C', 'W', 10, 10, 10},
};

// Every name loaded from the letter tables.
const char *const kAllBuiltins[] = {
    "pam250mt", "idmat", "dna_idmat", "est_idmat", "md_350mt", "md_250mt", "md_120mt",
    "md_40mt", "pam350mt", "pam160mt", "pam120mt", "blosum80mt", "blosum62mt", "exon2mt",
    "blosum62mt3", "blosum62mt2", "blosum55mt", "blosum50mt", "blosum45mt", "blosum40mt",
    "blosum30mt", "beta_mat", "alpha_mat", "coil_mat", "rblosum80mt", "rblosum62mt",
    "rblosum30mt", "rpam250mt", "rpam350mt", "rpam160mt", "rpam120mt", "tmpam250mt",
    "rtmpam250mt", "rbeta_mat", "ralpha_mat", "rcoil_mat", "jtttm250mt", "promoter_tf1",
    "blosumR"};

TEST(ReadMatrice, TellingEntries)
{
  for (const Telling &t : kTelling) {
    SCOPED_TRACE(t.name);
    Matrix m(t.name);
    ASSERT_NE(m.m, nullptr);
    EXPECT_EQ(m(t.x, t.x), t.a);
    EXPECT_EQ(m(t.y, t.y), t.b);
    EXPECT_EQ(m(t.z, t.z), t.c);
  }
}

// The four case combinations of a letter pair fill four different cells, so a table loaded for one
// case only would fail here.
TEST(ReadMatrice, EveryBuiltinIsSymmetricCaseFoldedAndScoresUAsT)
{
  for (const char *name : kAllBuiltins) {
    SCOPED_TRACE(name);
    Matrix m(name);
    ASSERT_NE(m.m, nullptr);
    for (const char *x = kLetters; *x; x++)
      for (const char *y = kLetters; *y; y++) {
        int s = m(*x, *y);
        char lx = (char)(*x + 32), ly = (char)(*y + 32);
        EXPECT_EQ(s, m(*y, *x));
        EXPECT_EQ(s, m(lx, ly));
        EXPECT_EQ(s, m(*x, ly));
        EXPECT_EQ(s, m(lx, *y));
      }
    for (const char *x = kLetters; *x; x++) {
      char lx = (char)(*x + 32);
      // U copies T only where both letters have the same case; against another letter in the other
      // case it stays 0. The pair U-u is the exception and follows T-t.
      EXPECT_EQ(m('U', *x), m('T', *x));
      EXPECT_EQ(m(*x, 'U'), m(*x, 'T'));
      EXPECT_EQ(m('u', lx), m('t', lx));
      EXPECT_EQ(m('U', lx), 0);
      EXPECT_EQ(m('u', *x), 0);
    }
    EXPECT_EQ(m('U', 'U'), m('T', 'T'));
    EXPECT_EQ(m('U', 'u'), m('T', 't'));
    EXPECT_EQ(m('u', 'u'), m('t', 't'));
    EXPECT_EQ(m('A', ZV_MATRIX_GAP_COLUMN + 'A'), 0);
  }
}

TEST(ReadMatrice, NamesMapToTheSameTables)
{
  Matrix b62("blosum62mt"), exon2("exon2mt"), idm("idmat"), dna("dna_idmat");
  for (const char *x = kLetters; *x; x++)
    for (const char *y = kLetters; *y; y++) {
      EXPECT_EQ(idm(*x, *y), dna(*x, *y));
      // Of O, B and J only B is in kLetters, so the single pair passed over is B-B, where exon2mt
      // holds the exon value instead of the blosum62mt score.
      if (!std::strchr("OBJ", *x) || *x != *y) {
        EXPECT_EQ(b62(*x, *y), exon2(*x, *y));
      }
    }
  EXPECT_EQ(dna('A', 'C'), 0);
  EXPECT_EQ(dna('A', 'a'), 10);
}

TEST(ReadMatrice, ZeroRowsOfTheProgramsOwnTables)
{
  struct Case {
    const char *name, *zero_rows;
  } cases[] = {{"md_250mt", "BXZ"}, {"jtttm250mt", "BXZ"}, {"tmpam250mt", "BXZ"},
               {"alpha_mat", "BXZ"}, {"coil_mat", "BXZ"}, {"promoter_tf1", "ABCGTZ"},
               {"blosumR", "ABCGTZX"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Matrix m(c.name);
    for (const char *r = c.zero_rows; *r; r++)
      for (const char *y = kLetters; *y; y++) EXPECT_EQ(m(*r, *y), 0) << *r << *y;
  }
  Matrix tm("tmpam250mt"), jtt("jtttm250mt");
  // The values follow kLetters: A is 2, B is 0, C is 6, and W, at index 19, is 12. Both tables
  // share this diagonal, so only the cells off it can tell them apart, and the count below must
  // find at least one difference.
  const int diag[] = {2, 0, 6, 12, 13, 5, 6, 11, 2, 12, 3, 3, 11, 11, 11, 7, 3, 3, 2, 12, 0, 10, 0};
  int differ = 0;
  for (int i = 0; kLetters[i]; i++) {
    EXPECT_EQ(tm(kLetters[i], kLetters[i]), diag[i]);
    EXPECT_EQ(jtt(kLetters[i], kLetters[i]), diag[i]);
    for (int j = 0; j < i; j++) differ += tm(kLetters[i], kLetters[j]) != jtt(kLetters[i], kLetters[j]);
  }
  EXPECT_GT(differ, 0);
  Matrix b2("blosum62mt2");
  const int diag2[] = {0, 4, 0, 2, 2, 3, 0, 2, 2, 2, 1, 0, 0, 0, 2, 0, 1, 1, 1, 1, -1, 3, 4};
  for (int i = 0; kLetters[i]; i++) EXPECT_EQ(b2(kLetters[i], kLetters[i]), diag2[i]);
}

TEST(ReadMatrice, RescaledTablesKeepTheOrderOfTheirBase)
{
  struct Case {
    const char *r, *base;
  } cases[] = {{"rblosum30mt", "blosum30mt"}, {"rblosum62mt", "blosum62mt"},
               {"rblosum80mt", "blosum80mt"}, {"rpam120mt", "pam120mt"},
               {"rpam160mt", "pam160mt"},     {"rpam250mt", "pam250mt"},
               {"rpam350mt", "pam350mt"},     {"rtmpam250mt", "tmpam250mt"},
               {"ralpha_mat", "alpha_mat"},   {"rbeta_mat", "beta_mat"},
               {"rcoil_mat", "coil_mat"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.r);
    const int *r = builtin_matrix_triangle(c.r), *b = builtin_matrix_triangle(c.base);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(b, nullptr);
    // The first 210 entries are the triangle of 20 letters, 20 * 21 / 2. Strict order must survive
    // the rescaling there, while equal base scores are left unconstrained. The remaining 66
    // entries are compared unchanged.
    for (int i = 0; i < 210; i++) {
      EXPECT_GE(r[i], 0);
      for (int j = 0; j < 210; j++)
        if (b[i] < b[j]) {
          EXPECT_LT(r[i], r[j]);
        }
    }
    for (int i = 210; i < 276; i++) EXPECT_EQ(r[i], b[i]);
  }
  const int *r62 = builtin_matrix_triangle("rblosum62mt"), *b62 = builtin_matrix_triangle("blosum62mt");
  // The lowest score, -4, becomes 0 and W-W goes from 11 to 150, the value listed for rblosum62mt
  // above.
  for (int i = 0; i < 210; i++) EXPECT_EQ(r62[i], 10 * (b62[i] + 4));
}

// Names are matched with their case, so Blosum62mt is unknown although blosum62mt loads. A null
// name is accepted and gives null.
TEST(ReadMatrice, UnknownNamesGiveNull)
{
  for (const char *name : {"no_such_matrix", "Blosum62mt", "", "list_of_things"})
    EXPECT_EQ(read_matrice(name), nullptr) << name;
  EXPECT_EQ(read_matrice(nullptr), nullptr);
  EXPECT_EQ(read_matrice((kData + "../fasta_seq/good.1").c_str()), nullptr);
}

TEST(ReadMatriceDeathTest, ListPrintsTheNamesAndEndsWithStatusZero)
{
  EXPECT_EXIT(read_matrice("list"), testing::ExitedWithCode(0),
              "\\*\\*\\*\\*List of available matrices\n\tidmat\n\tmd_40mt\n");
}

// Probing never ends the run for these inputs: "list" and the malformed BLAST file, on which
// read_matrice exits, both give null here.
TEST(ProbeMatrice, ListIsNotAMatrix)
{
  EXPECT_EQ(probe_matrice("list"), nullptr);
  int **m = probe_matrice("blosum62mt");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(score(m, 'W', 'W'), 11);
  free_int(m, -1);
  EXPECT_EQ(probe_matrice((kData + "blast_bad.1").c_str()), nullptr);
}

TEST(ReadMatrice, ExonValueComesFromTheEnvironment)
{
  // Clearing the variable first keeps a value from the caller's shell out of the check of the
  // default, 100.
  unsetenv("EXONVALUE_4_ZORVAK");
  {
    Matrix m("exon2mt");
    for (char c : {'B', 'O', 'J'}) {
      EXPECT_EQ(m(c, c), 100);
      EXPECT_EQ(m(c, (char)(c + 32)), 100);
    }
    Matrix b62("blosum62mt");
    EXPECT_EQ(m('B', 'D'), b62('B', 'D'));
  }
  setenv("EXONVALUE_4_ZORVAK", "7", 1);
  {
    // The matrix is loaded anew after setenv because the value is taken up at loading time.
    Matrix m("exon2mt");
    EXPECT_EQ(m('J', 'j'), 7);
  }
  // Tests share one process, so a value left behind would reach later loads of exon2mt.
  unsetenv("EXONVALUE_4_ZORVAK");
}

TEST(ReadMatrice, SpecialMatrices)
{
  // B, O and J score 10 against themselves in either case, and B against O scores 5.
  Matrix exon("exon_mt");
  EXPECT_EQ(exon('B', 'B'), 10);
  EXPECT_EQ(exon('B', 'o'), 5);
  EXPECT_EQ(exon('O', 'B'), 5);
  EXPECT_EQ(exon('j', 'J'), 10);
  EXPECT_EQ(exon('X', 'X'), 0);
  EXPECT_EQ(exon('B', 'J'), 0);

  // Rows and columns are plain numbers here, not letters, so cells are read from m directly.
  Matrix tda("tdamat");
  EXPECT_EQ(tda.m[0][0], 0);
  EXPECT_EQ(tda.m[0][51], -10);
  EXPECT_EQ(tda.m[51][ZV_MATRIX_GAP_COLUMN], -3);
  EXPECT_EQ(tda.m[52][0], 0);
  EXPECT_EQ(tda.m[52][ZV_MATRIX_GAP_COLUMN], 0);

  // This matrix is indexed by the character code itself, without taking off 'A', so the call
  // operator would read the wrong cells. It is not symmetric: G-T scores 2 and T-G scores 0.
  Matrix r("vemlorR");
  EXPECT_EQ(r.m['G']['T'], 2);
  EXPECT_EQ(r.m['T']['G'], 0);
  EXPECT_EQ(r.m['G']['U'], 2);
  EXPECT_EQ(r.m['u']['g'], 2);
  EXPECT_EQ(r.m['C']['G'], 6);
  EXPECT_EQ(r.m['a']['u'], 5);
  EXPECT_EQ(r.m['A']['u'], 0);

  Matrix p("vemlorP");
  // Both start values lie outside the expected scores, so the first cell replaces them. Same-case
  // cells must agree between the cases and mixed-case cells stay 0.
  int lowest = 1 << 30, highest = -1;
  for (int x = 'a'; x <= 'z'; x++)
    for (int y = 'a'; y <= 'z'; y++) {
      EXPECT_EQ(p.m[x][y], p.m[x - 32][y - 32]);
      EXPECT_EQ(p.m[x][y - 32], 0);
      lowest = std::min(lowest, p.m[x][y]);
      highest = std::max(highest, p.m[x][y]);
    }
  EXPECT_EQ(lowest, 0);
  EXPECT_GT(highest, p.m['g']['g']);
  EXPECT_EQ(p.m['b']['a'], p.m['g']['l']);  // rows of B and G hold the same zero
}

TEST(ReadMatrice, MatrixFiles)
{
  Matrix clustal(kData + "clustalw.1"), b62("blosum62mt");
  ASSERT_NE(clustal.m, nullptr);
  for (const char *x = kLetters; *x; x++)
    for (const char *y = kLetters; *y; y++) EXPECT_EQ(clustal(*x, *y), b62(*x, *y));
  // A malformed ClustalW file gives null, whereas a malformed BLAST file ends the run with status
  // 1.
  EXPECT_EQ(read_matrice((kData + "clustalw_bad.1").c_str()), nullptr);
  EXPECT_EQ(read_matrice((kData + "clustalw_bad.2").c_str()), nullptr);

  Matrix blast(kData + "blast.1");
  ASSERT_NE(blast.m, nullptr);
  EXPECT_EQ(blast('R', 'N'), 0);
  EXPECT_EQ(blast('N', 'n'), 6);
  EXPECT_EQ(blast('d', 'B'), 4);
  EXPECT_EQ(blast('A', 'C'), 0);  // not in the file

  Matrix gorbel(kData + "gorbel.1");
  ASSERT_NE(gorbel.m, nullptr);
  EXPECT_EQ(gorbel('A', 'G'), 1234);
  EXPECT_EQ(gorbel('g', 'A'), 1234);
  EXPECT_EQ(gorbel.m['G' - 'A'][ZV_MATRIX_GAP_COLUMN], -500);
}

TEST(ReadMatriceDeathTest, MalformedBlastFileEndsTheRun)
{
  EXPECT_EXIT(read_matrice((kData + "blast_bad.1").c_str()), testing::ExitedWithCode(1),
              "Parsing_error when reading blast_matrix");
}

// The blast format returns the reader's own table, offset from 'a', while the clustalw format also
// takes a built-in name and is offset from 'A'.
TEST(GetMatrix, Formats)
{
  int **b = get_matrix((kData + "blast.1").c_str(), "blast");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b['r' - 'a']['n' - 'a'], 0);
  EXPECT_EQ(b['d' - 'a']['b' - 'a'], 4);
  free_int(b, -1);
  int **c = get_matrix("blosum62mt", "clustalw");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(score(c, 'W', 'W'), 11);
  free_int(c, -1);
  EXPECT_EXIT(get_matrix("blosum62mt", "nexus"), testing::ExitedWithCode(1),
              "Unknowm Format nexus for Matrix blosum62mt\\[FATAL\\]");
}

// The lowest blosum62mt score is -4, so each matrix letter pair rises by 4 and W-W goes from 11 to
// 15, in the mixed-case cells too. Cells of other letters, such as O, keep their 0.
TEST(NegMatrix2PosMatrix, ShiftsOnlyWhenScoresAreBelowOne)
{
  int **m = read_matrice("blosum62mt");
  int before_ww = score(m, 'W', 'W'), before_wb = score(m, 'W', 'b');
  neg_matrix2pos_matrix(m);
  EXPECT_EQ(score(m, 'W', 'W'), before_ww + 4);
  EXPECT_EQ(score(m, 'W', 'b'), before_wb + 4);
  EXPECT_EQ(score(m, 'A', 'O'), 0);  // O is no matrix letter
  int lowest = 1 << 30;
  for (const char *x = kLetters; *x; x++)
    for (const char *y = kLetters; *y; y++) lowest = std::min(lowest, score(m, *x, *y));
  EXPECT_EQ(lowest, 0);
  free_int(m, -1);

  m = read_matrice("idmat");
  // The table holds scores of 0 and 10, so adding 1 makes the lowest upper-case score 1, and the
  // call must then leave A-A at 11.
  for (const char *x = kLetters; *x; x++)
    for (const char *y = kLetters; *y; y++) m[*x - 'A'][*y - 'A'] += 1;
  int kept = score(m, 'A', 'A');
  neg_matrix2pos_matrix(m);
  EXPECT_EQ(score(m, 'A', 'A'), kept);
  free_int(m, -1);
}

TEST(DisplayMatrix, PrintsTwentySixRows)
{
  int **m = read_matrice("idmat");
  // The matrix is printed on standard error, so capturing has to start before the call.
  testing::internal::CaptureStderr();
  display_matrix(m);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.substr(0, 10), "\na  10  0 ");
  EXPECT_NE(out.find("\nz "), std::string::npos);
  free_int(m, -1);
}

}  // namespace
