// Shared inputs of the activity analyses: parameters, compound names, row
// matching of alignment and activity matrix, position files, relabelling.
#include "activity/sar_inputs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "formats/aln_readers.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/param_strings.h"
#include "records/sequence.h"

namespace {

// Names are compared through this cut, so two names that agree in their first 100 characters count
// as the same. Null becomes the empty name.
std::string name100(const char *s) { return s ? std::string(s, strnlen(s, 100)) : std::string(); }

// Writes text into an accounted text slot, growing it when it is too short.
void put_text(char *&slot, const std::string &text)
{
  // The size is asked for in bytes, and the extra one is for the terminator. The slot is a
  // reference, so the owner's pointer follows when the block moves.
  if (!slot || read_array_size(slot, 1) < (long)text.size() + 1)
    slot = (char *)vrealloc(slot, text.size() + 1);
  memcpy(slot, text.c_str(), text.size() + 1);
}

// Reorders A to the names of list (rows not listed are dropped).
void reorder_to(Alignment *A, std::vector<std::string> &list)
{
  // The pointers lead into the strings of list, which must therefore stay alive and unresized
  // until reorder_aln is done.
  std::vector<char *> names;
  for (std::string &s : list) names.push_back(&s[0]);
  reorder_aln(A, names.empty() ? nullptr : names.data(), (int)names.size());
  if (names.empty()) {  // reorder_aln reads null names as a random order
    // The texts are blanked while nseq still gives the number of rows; setting it to 0 first would
    // skip the loop.
    for (int i = 0; i < A->nseq; i++) A->name[i][0] = A->seq_al[i][0] = '\0';
    A->nseq = 0;
  }
}

}  // namespace

std::string sar_param_word(const char *parameters, const char *key, const char *def)
{
  char value[ZV_SCAN_WORD_MAX + 1] = "";
  strget_param(parameters ? parameters : "", key, def, "%s", value);
  return value;
}

// strget_param takes its default as text, so def is printed into a buffer first. value also starts
// at def, which covers the case where nothing is converted.
int sar_param_int(const char *parameters, const char *key, int def)
{
  char text[32];
  snprintf(text, sizeof text, "%d", def);
  int value = def;
  strget_param(parameters ? parameters : "", key, text, "%d", &value);
  return value;
}

// The first call alone decides whether a list exists: if it comes with null parameters, later
// calls with "_COMPLIST_" still give numbers. An index outside the list falls back to the number
// too.
const char *get_compound_name(int index, const char *parameters)
{
  static bool first = true;
  static Alignment *list = nullptr;
  static std::string name;
  if (first) {
    first = false;
    if (parameters) {
      std::string file = sar_param_word(parameters, "_COMPLIST_", "NO");
      if (file != "NO") list = main_read_aln(file.c_str(), nullptr);
    }
  }
  if (list && index >= 0 && index < list->nseq)
    name = list->name[index];
  else
    name = std::to_string(index);
  return name.c_str();
}

// A linear scan in which the first of several equal names wins. A null alignment gives -1, like an
// unknown name.
int sar_row_index(Alignment *A, const char *name)
{
  std::string n = name100(name);
  for (int i = 0; A && i < A->nseq; i++)
    if (name100(A->name[i]) == n) return i;
  return -1;
}

// With A holding s1, s2, s3 and M holding s3, s1, both end up as s1, s3. With unique names, row i
// then means the same sequence in both, which row-by-row reading depends on.
void set_sar(Alignment *A, Alignment *M)
{
  if (!A || !M) return;
  std::unordered_set<std::string> in_m;
  for (int i = 0; i < M->nseq; i++) in_m.insert(name100(M->name[i]));
  std::vector<std::string> list;
  for (int i = 0; i < A->nseq; i++)
    if (in_m.count(name100(A->name[i]))) list.push_back(name100(A->name[i]));
  // reorder_to passes writable pointers into its list, so M gets a list of its own.
  std::vector<std::string> copy = list;
  reorder_to(A, list);
  reorder_to(M, copy);
}

// The selection is made on a copy and leaves A as it was. A null M names nothing, so all rows are
// kept; a null A gives null.
Alignment *get_prediction_target(Alignment *A, Alignment *M, const char *)
{
  if (!A) return nullptr;
  std::unordered_set<std::string> in_m;
  for (int i = 0; M && i < M->nseq; i++) in_m.insert(name100(M->name[i]));
  std::vector<std::string> list;
  for (int i = 0; i < A->nseq; i++)
    if (!in_m.count(name100(A->name[i]))) list.push_back(name100(A->name[i]));
  Alignment *T = copy_aln(A, nullptr);
  reorder_to(T, list);
  return T;
}

int *file2pos_list(Alignment *A, const char *file)
{
  std::ifstream in(file ? file : "");
  if (!file || !in) {
    printf_exit(1, stderr, "ERROR: Could not read posfile %s\n", file ? file : "");
    return nullptr;
  }
  // Starts at zero, so columns that the file does not mention keep a score of 0.
  int *mask = (int *)vcalloc((size_t)A->len_aln + 1, sizeof(int));
  int **inv = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag, name;
    long position = 0, score = 0;
    // Lines with another tag, or without a name and two numbers, are skipped silently.
    if (!(words >> tag) || tag != "P:" || !(words >> name >> position >> score)) continue;
    long column = -1;
    if (name == "cons") {
      column = position - 1;
    } else {
      int row = sar_row_index(A, name.c_str());
      if (row < 0) continue;
      // The residue-to-column table is built at the first line that needs it and reused, so a file
      // with only "cons" lines never pays for it.
      if (!inv) inv = aln2inv_pos(A);
      long residues = read_array_size(inv[row], sizeof(int)) - 1;
      // Positions in the file count from 1, as do the columns in inv, hence the - 1. A residue
      // number outside the row leaves column at -1, and the line is dropped below.
      if (position >= 1 && position <= residues) column = inv[row][position] - 1;
    }
    // Repeated positions add up: two lines "P: cons 12 3" leave 6 in mask[11].
    if (column >= 0 && column < A->len_aln) mask[column] += (int)score;
  }
  if (inv) {
    for (int i = 0; i < A->nseq; i++) vfree(inv[i]);
    vfree(inv);
  }
  return mask;
}

Alignment *display_sar(Alignment *A, Alignment *M, const char *compound)
{
  int r = sar_row_index(M, compound);
  if (!A || r < 0) return A;
  const char *row = M->seq_al[r];
  size_t n = strlen(row);
  for (int i = 0; i < A->nseq; i++) {
    // Rows past the end of the activity row have no symbol and get '-'. An active row seq1 for
    // compound c7 becomes I_seq1_c7, longer than before, which is why put_text may have to grow
    // the slot.
    char symbol = (size_t)i < n ? row[i] : '-';
    std::string name = std::string(1, symbol) + "_" + A->name[i] + "_" + compound;
    put_text(A->name[i], name);
  }
  return A;
}

void sarset2subsarset(Alignment *A, Alignment *M, Alignment **A2, Alignment **M2, Alignment *subset)
{
  std::vector<int> rows;
  for (int i = 0; subset && i < subset->nseq; i++) {
    int r = sar_row_index(A, subset->name[i]);
    if (r >= 0) rows.push_back(r);
  }
  *A2 = extract_sub_aln(A, (int)rows.size(), rows.data());
  // Places are columns of M, while extract_sub_aln picks rows. So M is turned, the wanted places
  // are taken as rows, and the result is turned back.
  Alignment *R = rotate_aln(M, nullptr);
  std::vector<int> places;
  // Rows of A beyond the width of M have no activity place to take.
  for (int r : rows)
    if (r < R->nseq) places.push_back(r);
  Alignment *cut = extract_sub_aln(R, (int)places.size(), places.data());
  Alignment *back = rotate_aln(cut, nullptr);
  // Compound order is untouched by the cut, so the names can be written back from M by index.
  for (int i = 0; i < back->nseq && i < M->nseq; i++) put_text(back->name[i], M->name[i]);
  free_aln(R);
  free_aln(cut);
  *M2 = back;
}

void display_or_help()
{
  static const char *const lines[] = {
      "or_sar options:",
      "_ORCL_: Command_line in a file",
      "_ROTATE_  : rotate the sar matrix (if each entry is a compound rather than a sequence)",
      "_JNIT_    : number cycles of Jacknife",
      "_JNSEQ_   : Number of sequences picked up in alignment [0 to keep them all, 10 by default]",
      "_JSAR_    : Number of compounds picked up in the SAR matrix [0 to keep them all => default",
      "_JRSAR_   : Randomization of the SAR file between each JNIT iteration: S, C, R, SC, SR... (S: seq, C, "
      "column, R: residue",
      "_JRALN_   : Randomization of the ALN file between each JNIT iteration: S, C, R, SC, SR... (S: seq, C, "
      "column, R: residue",
      "_NPOS_    : Number of positions used to make the prediction [4 by default]",
      "_DEPTH_   : Depth of the motif degenerated alphabet   [Default=2]",
      "_POSFILE_ : Predefined list of positions in a file<P: pos score",
      "_RSAR_    : Randomization of the SAR file: S, C, R, SC, SR... (S: seq, C, column, R: residue",
      "_SARTHR_  : E-value Threshold for the filtered displays in comploo mode (def: 3)",
      "_MODE_    : jack, loo (leave one out), pos, sim, predict, self",
      "_COMPLIST_: Compound_list provided in a FASTA file. Each compound MUST correspond to the corresponding "
      "column in SAR",
      "_OUTALN_  : print the alignment corresponding to the list of positions",
      "_OUTTREE  : Make the tree (default nj) corrwesponding to _OUTALN_",
  };
  for (const char *l : lines) fprintf(stdout, "\n%s", l);
  fprintf(stdout, "\n\n");
  myexit(0);
  // Keeps the [[noreturn]] promise even if myexit were to come back.
  exit(0);
}

Alignment *sar_rows2aln(int n, const std::string *names, const std::string *rows)
{
  size_t width = 0;
  for (int i = 0; i < n; i++) width = std::max(width, rows[i].size());
  // At least one row is allocated even for n = 0; nseq is set to the true count further down. The
  // extra column leaves room for the terminator.
  Alignment *A = declare_aln2(n > 0 ? n : 1, (int)width + 1);
  for (int i = 0; i < n; i++) {
    // Cut to the same 100 characters that name100 compares, so lookups by name still match.
    put_text(A->name[i], names[i].substr(0, 100));
    put_text(A->seq_al[i], rows[i]);
    A->len[i] = (int)rows[i].size();
    A->order[i][0] = i;
  }
  A->nseq = n;
  A->len_aln = (int)width;
  return A;
}

// Takes one symbol from each sequence row and gives an alignment of width 1. Rows too short to
// reach column c contribute '-', so the row count and order stay those of M.
Alignment *sar_compound_column(Alignment *M, int c)
{
  std::vector<std::string> names, rows;
  for (int i = 0; i < M->nseq; i++) {
    names.push_back(M->name[i]);
    rows.push_back(std::string(1, c < (int)strlen(M->seq_al[i]) ? M->seq_al[i][c] : '-'));
  }
  return sar_rows2aln(M->nseq, names.data(), rows.data());
}
