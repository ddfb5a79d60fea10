// Substitution matrices: the loader by name and its helpers.
#include "alphabet/matrices.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alphabet/matrix_files.h"
#include "alphabet/matrix_tables.h"
#include "alphabet/residue_codes.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/program_info.h"
#include "system/file_access.h"
#include "system/file_utils.h"

namespace {

// There is no j, o or u. fill_from_triangle and diag2 rely on this order, so moving a letter would
// shift scores to other pairs.
const char kAlphabet[] = "abcdefghiklmnpqrstvwxyz";
const int kAlphabetSize = 23;
const int kTriangleSize = kAlphabetSize * (kAlphabetSize + 1) / 2;

// 23 x 23 work matrix over kAlphabet.
struct Work {
  int v[kAlphabetSize][kAlphabetSize] = {};
};

void fill_from_triangle(Work &w, const int *tri)
{
  // k walks the triangle row by row: cell (i, j) is value i * (i + 1) / 2 + j, so c with b, cell
  // (2, 1), is value 4. The array must hold kTriangleSize values.
  int k = 0;
  for (int i = 0; i < kAlphabetSize; i++)
    for (int j = 0; j <= i; j++, k++) w.v[i][j] = w.v[j][i] = tri[k];
}

int **new_table() { return declare_int(ZV_MATRIX_SIZE, ZV_MATRIX_SIZE); }

// Every pair of the alphabet goes to the four case combinations.
int **expand(const Work &w)
{
  int **m = new_table();
  for (int i = 0; i < kAlphabetSize; i++)
    for (int j = 0; j < kAlphabetSize; j++) {
      // Upper-case letters land at 0 to 25 and lower-case ones at 32 to 57, clear of the gap
      // column at 60.
      int x = kAlphabet[i], y = kAlphabet[j];
      int X = toupper(x), Y = toupper(y);
      int s = w.v[i][j];
      m[X - 'A'][Y - 'A'] = m[X - 'A'][y - 'A'] = s;
      m[x - 'A'][Y - 'A'] = m[x - 'A'][y - 'A'] = s;
    }
  return m;
}

// U is scored as T.
void u_as_t(int **m)
{
  const int U = 'U' - 'A', u = 'u' - 'A', T = 'T' - 'A', t = 't' - 'A';
  for (int i = 0; i < kAlphabetSize; i++) {
    int X = toupper(kAlphabet[i]) - 'A', x = kAlphabet[i] - 'A';
    m[U][X] = m[T][X];
    m[X][U] = m[X][T];
    m[u][x] = m[t][x];
    m[x][u] = m[x][t];
  }
  // kAlphabet has no u, so the loop does not reach U against itself; those four cells come from T
  // against T.
  m[U][U] = m[T][T];
  m[u][U] = m[t][T];
  m[U][u] = m[T][t];
  m[u][u] = m[t][t];
}

// Has to run after expand, which writes b against b from the work matrix and would undo the value.
void set_exon_cells(int **m, int value)
{
  for (const char *c = "OBJ"; *c; c++) {
    int X = *c - 'A', x = tolower(*c) - 'A';
    m[X][X] = m[X][x] = m[x][X] = m[x][x] = value;
  }
}

// Tables defined by a rule rather than by data; false when name is none.
bool rule_table(const std::string &name, Work &w)
{
  if (name == "idmat" || name == "dna_idmat" || name == "est_idmat") {
    int off = name == "est_idmat" ? -10 : 0;
    // idmat and dna_idmat give 10 for a match and 0 otherwise; est_idmat turns a mismatch into
    // -10.
    for (int i = 0; i < kAlphabetSize; i++)
      for (int j = 0; j < kAlphabetSize; j++) w.v[i][j] = i == j ? 10 : off;
    return true;
  }
  if (name == "blosum62mt3" || name == "blosum62mt2") {
    static const int diag2[kAlphabetSize] = {0, 4, 0, 2, 2, 3, 0, 2, 2, 2, 1, 0,
                                             0, 0, 2, 0, 1, 1, 1, 1, -1, 3, 4};
    // Off the diagonal these two keep the blosum62mt scores. The diagonal is then 0 throughout for
    // blosum62mt3 and taken from diag2 for blosum62mt2, so b against b gets 4 there. This relies
    // on builtin_matrix_tables holding blosum62mt.
    fill_from_triangle(w, builtin_matrix_triangle("blosum62mt"));
    for (int i = 0; i < kAlphabetSize; i++) w.v[i][i] = name == "blosum62mt3" ? 0 : diag2[i];
    return true;
  }
  return false;
}

// Built-in names, in the order in which they are tried.
const char *const kBuiltinOrder[] = {
    "pam250mt", "idmat", "dna_idmat", "est_idmat", "md_350mt", "md_250mt", "md_120mt",
    "md_40mt", "pam350mt", "pam160mt", "pam120mt", "blosum80mt", "blosum62mt", "exon2mt",
    "blosum62mt3", "blosum62mt2", "blosum55mt", "blosum50mt", "blosum45mt", "blosum40mt",
    "blosum30mt", "beta_mat", "alpha_mat", "coil_mat", "rblosum80mt", "rblosum62mt",
    "rblosum30mt", "rpam250mt", "rpam350mt", "rpam160mt", "rpam120mt", "tmpam250mt",
    "rtmpam250mt", "rbeta_mat", "ralpha_mat", "rcoil_mat", "jtttm250mt", "promoter_tf1",
    "blosumR", nullptr};

// Gives null both for a name outside kBuiltinOrder and for a listed name without a triangle;
// load_matrice tells the two apart afterwards by going through the list again.
int **builtin(const std::string &name)
{
  bool known = false;
  for (const char *const *n = kBuiltinOrder; *n && !known; n++) known = name == *n;
  if (!known) return nullptr;
  Work w;
  if (!rule_table(name, w)) {
    // exon2mt has no data of its own: it is blosum62mt with the exon cells changed after
    // expansion.
    const int *tri = builtin_matrix_triangle(name == "exon2mt" ? "blosum62mt" : name.c_str());
    if (!tri) return nullptr;
    fill_from_triangle(w, tri);
  }
  int **m = expand(w);
  if (name == "exon2mt") {
    // The environment can replace the score of 100; atoi turns text that is no number into 0.
    const char *env = getenv("EXONVALUE_4_ZORVAK");
    set_exon_cells(m, env ? atoi(env) : 100);
  }
  u_as_t(m);
  return m;
}

int **exon_mt()
{
  // B, O, J, X: letters outside the usual alphabet, so built directly.
  int **m = new_table();
  // B and O match each other at half the score of an exact match; J matches itself alone.
  struct { char a, b; int s; } pairs[] = {{'B', 'B', 10}, {'B', 'O', 5}, {'O', 'B', 5},
                                          {'O', 'O', 10}, {'J', 'J', 10}};
  for (auto &p : pairs) {
    int A = p.a - 'A', a = tolower(p.a) - 'A', B = p.b - 'A', b = tolower(p.b) - 'A';
    m[A][B] = m[A][b] = m[a][B] = m[a][b] = p.s;
  }
  u_as_t(m);
  return m;
}

int **tdamat()
{
  int **m = new_table();
  for (int i = 0; i < 52; i++) {
    for (int j = 0; j < 52; j++) m[i][j] = i == j ? 0 : -10;
    // Column 60 lies beyond the 52 columns filled above, so the gap score overwrites no pair.
    m[i][ZV_MATRIX_GAP_COLUMN] = -3;
  }
  return m;
}

// Contact preference of two residues: the mean Kyte-Doolittle hydropathy of
// the pair (hydrophobic pairs score high). B, G, J, O, U, X and Z are 0.
double vemlor_contact(int x, int y)
{
  static const char none[] = "bgjouxz";
  if (strchr(none, x) || strchr(none, y)) return 0.0;
  return (aa2property((char)x, "doolittle") + aa2property((char)y, "doolittle")) / 2.0;
}

int **vemlor_p()
{
  double min = 100000.0;
  // A first pass finds the lowest contact over the 26 x 26 pairs, so that the second can shift it
  // to 0: with a minimum of -4.5, a pair at 0 is stored as 45.
  for (int x = 'a'; x <= 'z'; x++)
    for (int y = 'a'; y <= 'z'; y++)
      if (vemlor_contact(x, y) < min) min = vemlor_contact(x, y);
  int **m = new_table();
  for (int x = 'a'; x <= 'z'; x++)
    for (int y = 'a'; y <= 'z'; y++) {
      int v = (int)((vemlor_contact(x, y) - min) * 10.0);
      // Indexed by the character codes, unlike a table made by expand, and stored for two letters
      // of the same case.
      m[x][y] = v;
      m[toupper(x)][toupper(y)] = v;
    }
  return m;
}

int **vemlor_r()
{
  static const char letters[] = "ACGTU";
  // Rows and columns follow letters: A with T or U scores 5, C with G scores 6.
  static const int pair[5][5] = {{0, 0, 0, 5, 5}, {0, 0, 6, 0, 0}, {0, 6, 0, 2, 2},
                                 {5, 0, 0, 0, 0}, {5, 0, 2, 0, 0}};
  int **m = new_table();
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 5; j++) {
      int X = letters[i], Y = letters[j];
      m[X][Y] = pair[i][j];
      m[tolower(X)][tolower(Y)] = pair[i][j];
    }
  return m;
}

// ClustalW layout: after the first '$' and one more character, the lower
// triangle over kAlphabet, each value followed by a comma.
// A triangle cut short ends the run, or gives null while probing.
int **read_clustalw_matrix(const char *file, bool probing)
{
  FILE *fp = vfopen(file, "r");
  if (!fp) return nullptr;
  int c;
  while ((c = fgetc(fp)) != EOF && c != '$') {}
  // Without a $ there is no triangle to read, and the name counts as no matrix even outside
  // probing.
  if (c == EOF) {
    vfclose(fp);
    return nullptr;
  }
  fgetc(fp);
  Work w;
  int values = 0;
  for (int i = 0; i < kAlphabetSize; i++)
    for (int j = 0; j <= i; j++) {
      int v;
      // The format takes the number, blanks and a comma if there is one. r is 1 once a number was
      // read, 0 when other text stands there, which gives null in both modes, and EOF when the
      // file ran out.
      int r = fscanf(fp, "%d ,", &v);
      if (r == EOF) {
        // a triangle cut short would leave its last scores 0
        if (probing) {
          vfclose(fp);
          return nullptr;
        }
        // Counts line ends from the start of the file, so the message names the line where the
        // file stops.
        long line = 1;
        rewind(fp);
        for (int c; (c = fgetc(fp)) != EOF;) line += c == '\n';
        vfclose(fp);
        printf_exit(1, stderr,
                    "\nERROR: matrix file %s line %ld: the file ends after %d of the %d values of its triangle: it is "
                    "cut short [FATAL:%s]\n",
                    file, line, values, kTriangleSize, PROGRAM);
        return nullptr;
      } else if (r == 0) {
        vfclose(fp);
        return nullptr;
      } else {
        w.v[i][j] = w.v[j][i] = v;
        values++;
      }
    }
  vfclose(fp);
  int **m = expand(w);
  u_as_t(m);
  return m;
}

int **from_file(const char *name, bool probing)
{
  if (!can_read_file(name)) return nullptr;
  // The layout is recognised by markers in the file's text, BLAST first; the form of the file name
  // plays no part.
  if (is_blast_matrix(name)) {
    // While probing, the reader that returns null on a layout error takes the place of the one
    // that ends the run.
    int **b = probing ? try_read_blast_matrix(name) : read_blast_matrix(name);
    if (!b) return nullptr;
    // BLAST tables are indexed by lower-case letter minus 'a', so the scores are copied through a
    // work matrix into the common layout and b is freed.
    Work w;
    for (int i = 0; i < kAlphabetSize; i++)
      for (int j = 0; j < kAlphabetSize; j++) w.v[i][j] = b[kAlphabet[i] - 'a'][kAlphabet[j] - 'a'];
    free_int(b, -1);
    int **m = expand(w);
    u_as_t(m);
    return m;
  }
  if (is_gorbel_matrix(name)) return read_gorbel_matrix(name);
  if (is_clustalw_matrix(name)) return read_clustalw_matrix(name, probing);
  return nullptr;
}

void print_matrix_list()
{
  static const char *const names[] = {"idmat", "md_40mt", "md_350mt", "md_250mt", "pam120mt",
                                      "pam160mt", "pam350mt", "blosum30mt", "blosum40mt",
                                      "blosum45mt", "blosum50mt", "blosum55mt", "blosum62mt",
                                      "blosum80mt"};
  fprintf(stderr, "****List of available matrices\n");
  for (const char *n : names) fprintf(stderr, "\t%s\n", n);
}

int **load_matrice(const char *in, bool probing)
{
  if (!in) return nullptr;
  std::string name = in;
  // Probing takes list as a word like any other, which may then be the name of a file.
  if (!probing && name == "list") {
    print_matrix_list();
    myexit(0);
    return nullptr;
  }
  // Short forms are resolved first, so that builtin finds them under their full names.
  if (name == "pam" || name == "PAM") name = "pam250mt";
  else if (name == "blosum" || name == "BLOSUM") name = "blosum62mt";
  else if (name == "id" || name == "ID") name = "idmat";

  if (int **m = builtin(name)) return m;
  if (name == "exon_mt") return exon_mt();
  if (name == "tdamat") return tdamat();
  if (name == "vemlorP") return vemlor_p();
  if (name == "vemlorR") return vemlor_r();
  // a built-in name never reads a file of that name
  for (const char *const *n = kBuiltinOrder; *n; n++)
    if (name == *n) return nullptr;
  return from_file(name.c_str(), probing);
}

}  // namespace

const char *const *matrix_names(void)
{
  static std::vector<const char *> list;
  // Filled on the first call and kept: the caller must not free the array, and later calls return
  // the same one.
  if (list.empty()) {
    for (const char *const *n = kBuiltinOrder; *n; n++) list.push_back(*n);
    for (const char *n : {"exon_mt", "tdamat", "vemlorP", "vemlorR", "pam", "PAM", "blosum", "BLOSUM", "id", "ID"})
      list.push_back(n);
    list.push_back(nullptr);
  }
  return list.data();
}

const int *builtin_matrix_triangle(const char *name)
{
  if (!name) return nullptr;
  // The table ends at the entry with a null name. The result points into the table and is not the
  // caller's to free.
  for (const Matrix_triangle *t = builtin_matrix_tables; t->name; t++)
    if (strcmp(t->name, name) == 0) return t->values;
  return nullptr;
}

int **read_matrice(const char *name) { return load_matrice(name, false); }

int **probe_matrice(const char *name) { return load_matrice(name, true); }

int **get_matrix(const char *name, const char *format)
{
  // This table keeps the BLAST reader's own indexing, from 'a', and cannot be swapped for one from
  // read_matrice.
  if (format && strcmp(format, "blast") == 0) return read_blast_matrix(name);
  if (format && strcmp(format, "clustalw") == 0) return read_matrice(name);
  fprintf(stderr, "\nError:\nUnknowm Format %s for Matrix %s[FATAL]", format ? format : "(null)",
          name ? name : "(null)");
  myexit(1);
  return nullptr;
}

int **neg_matrix2pos_matrix(int **m)
{
  static const char letters[] = "abcdefghiklmnpqrstvwxyzABCDEFGHIKLMNPQRSTVWXYZ";
  if (!m) return m;
  int min = m[letters[0] - 'A'][letters[0] - 'A'];
  // The lowest score has to be known before a cell changes. A lowest score of -4 adds 4 to the
  // pairs of these letters and itself becomes 0; the gap column is left alone.
  for (const char *x = letters; *x; x++)
    for (const char *y = letters; *y; y++)
      if (m[*x - 'A'][*y - 'A'] < min) min = m[*x - 'A'][*y - 'A'];
  if (min >= 1) return m;
  for (const char *x = letters; *x; x++)
    for (const char *y = letters; *y; y++) m[*x - 'A'][*y - 'A'] -= min;
  return m;
}

int display_matrix(int **m)
{
  int r = 0;
  for (int i = 0; i < 26; i++) {
    r = fprintf(stderr, "\n%c ", 'a' + i);
    // Indices 0 to 25 are the upper-case cells, although the row labels are lower case.
    for (int j = 0; j < 26; j++) r = fprintf(stderr, " %2d", m[i][j]);
  }
  return r;
}

// 23 * 24 / 2: ties the alphabet size to the length that the triangle readers assume.
static_assert(kTriangleSize == 276, "triangle of 23 letters");
