// Malformed files through every reader of the format table: a record cut at
// its middle, a file cut inside a record, a missing end-of-record mark, two
// records without their separator, a NUL byte and CRLF line ends. Each is
// read whole (the rows of the whole file) or refused with a message naming
// the file and the line, by every way a program reads that format: the
// table's reader as seq_reformat calls it by name (-in_f) and after
// identification (-in), main_read_seq (the aligner's -seq, a plain file),
// main_read_aln (-aln, -in A, aln_compare), the library reader (-lib), the
// two Newick readers (the tree tools, -usetree) and the matrix loader
// (-matrix). A column of its own: the whole file rewritten (cut to its first
// half) just after the reader opened it is refused by every way. The input rows of the format table are the rows of this table:
// a reader added to the format table fails here until it has its cases, or
// a line saying why it is not tried. Where a format has no mark to tell a
// fault by, the case says so and gives the rows the file then holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "alphabet/matrices.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "formats/aln_readers.h"
#include "formats/format_identify.h"
#include "formats/seq_input.h"
#include "library/constraint_list.h"
#include "library/lib_file.h"
#include "library/residue_pairs.h"
#include "records/alignment.h"
#include "records/sequence.h"
#include "reformat/format_table.h"
#include "reformat/output_dispatch.h"
#include "reformat/reformat_input.h"
#include "system/file_text.h"
#include "trees/newick_trees.h"
#include "trees/tree_nodes.h"

namespace {

// What a reader gives, by name: rows without gaps in upper case; a
// library's entries under "#entries", a tree's leaves with their branch
// lengths, a matrix's rows of scores.
using Rows = std::map<std::string, std::string>;

// Gaps in the three spellings '-', '.' and '~' are dropped and letters are put in upper case, so
// "MKVLA-GIV" and "MKVLA.GIV" both give "MKVLAGIV". Rows thus compare equal across layouts that
// write gaps differently. Other characters stay: a '*' or a digit that a reader left in a row
// makes the comparison fail. A null row gives an empty string.
std::string residues(const char *row) {
  std::string r;
  for (const char *p = row ? row : ""; *p; p++)
    if (!strchr("-.~", *p)) r += (char)toupper((unsigned char)*p);
  return r;
}

// The result is keyed by name, so the order in which a reader stores its rows is not compared, and
// of two rows with the same name the later one stays.
Rows rows_of(int n, char **names, char **rows) {
  Rows r;
  for (int i = 0; i < n; i++) r[names[i]] = residues(rows[i]);
  return r;
}

// The list stays with the caller, which frees it. The text of the entries is built anew by
// canonical_constraint_list and freed here once it is copied into the map.
Rows library_rows(Constraint_list *CL) {
  Rows r = rows_of(CL->S->nseq, CL->S->name, CL->S->seq);
  char *entries = canonical_constraint_list(CL);
  r["#entries"] = entries;
  vfree(entries);
  return r;
}

// Walks the tree down to the nodes without left, right or bottom child and records those under
// their names. Lengths of inner branches are not recorded: in kNewick the 0.3 above a and b plays
// no part in the comparison. A null node ends the walk, so missing children and an empty tree need
// no test by the caller.
void leaves(tnode *node, Rows &r) {
  if (!node) return;
  if (!node->left && !node->right && !node->bottom) {
    char d[32];
    // Three decimals hide the rounding of the stored length, so the 0.1 of a tree file compares as
    // the text "0.100" that kLeaves holds.
    snprintf(d, sizeof d, "%.3f", node->dist);
    r[node->name] = d;
    return;
  }
  for (tnode *child : {node->left, node->right, node->bottom}) leaves(child, r);
}

// These letters serve as rows and as columns, 25 scores in all. Z and X are not in the alphabet
// ARB of kGorbelText; their cells are still compared with those of the whole file.
const char kMatrixLetters[] = "ARBZX";

// Cells are addressed by letter minus 'A', so R is index 17. A row becomes one string of five
// scores, each followed by a blank. The matrix is freed here: the caller must not use or free M
// afterwards.
Rows matrix_rows(int **M) {
  Rows r;
  for (const char *x = kMatrixLetters; *x; x++)
    for (const char *y = kMatrixLetters; *y; y++) r[std::string(1, *x)] += std::to_string(M[*x - 'A'][*y - 'A']) + " ";
  free_int(M, -1);
  return r;
}

// The data set of seq_reformat's input (format "" when identified).
Rows reformat_rows(const char *format, const std::string &file) {
  Action_data_struc settings = {};
  settings.keep_case = 1;
  Sequence_data_struc *D = read_data_structure(format, file.c_str(), &settings);
  if (!D) {  // seq_reformat's message for a file of no known format
    fprintf(stderr, "\nFORMAT of file %s Not Supported[FATAL:ZORVAK]\n", file.c_str());
    // The refusal ends the process, as the program would. A reading that is expected to be refused
    // must therefore run inside EXPECT_EXIT; outside it, this line would end the whole test
    // program.
    exit(1);
  }
  Rows r;
  // One struct serves the different kinds of data, and the pointer that is set tells which kind
  // was read. The alignment is the last resort, taken when there is no library, tree or matrix,
  // and D->A must then be non-null.
  if (D->CL) {
    r = library_rows(D->CL);
    free_constraint_list(D->CL);
  } else if (D->T) {
    leaves(D->T, r);
    free_tree(D->T);
  } else if (D->M) {
    r = matrix_rows(D->M);
  } else {
    r = rows_of(D->A->nseq, D->A->name, D->A->seq_al);
  }
  // The pointer to the sequences is taken out first because D itself is freed last; the alignment
  // goes before the sequences.
  Sequence *S = D->S;
  free_aln(D->A);
  free_sequence(S, -1);
  free_sequence_data_struc(D);
  return r;
}

// A null alignment gives an empty map, which then differs from the expected rows and fails the
// test instead of crashing it. free_aln hands back the sequences of the alignment, and these are
// freed in the same step.
Rows aln_rows(Alignment *A) {
  Rows r;
  if (A) r = rows_of(A->nseq, A->name, A->seq_al);
  if (A) free_sequence(free_aln(A), -1);
  return r;
}

// One way a program reads a file of the format; `identifies`: the program
// identifies the file first, and names a file of no known format.
struct Way {
  // Shown in the trace of a failure. Its beginning also carries meaning: ChangedWhileRead leaves
  // out the ways whose label starts with "zorvak ", because they read in another process.
  std::string label;
  // Returns the rows of a file that can be read. For a refused file it does not return: it prints
  // the message to stderr and ends the process with status 1. The second argument holds the rows
  // of the whole file, which the guide-tree way needs for its list of names.
  std::function<Rows(const std::string &file, const Rows &whole)> read;
  bool identifies = false;
};

// The programs' refusal of a file of no known format (before any reader).
void refuse_unidentified(const std::string &file) {
  // An empty string means that no format was found. The answer is kept in a flag because the
  // string is freed before the flag is tested.
  char *format = identify_seq_format(file.c_str());
  const bool none = !format[0];
  vfree(format);
  if (!none) return;
  fprintf(stderr, "\nFORMAT of file %s Not Supported[FATAL:ZORVAK]\n", file.c_str());
  exit(1);
}

// The lambda keeps the pointer, not a copy of the text, so the name must outlive the Way. The
// string literals of the family table do.
Way named(const char *format) {
  return {std::string("seq_reformat -in_f ") + format,
          [format](const std::string &f, const Rows &) { return reformat_rows(format, f); }};
}

// The empty format name makes read_data_structure identify the file itself, so refuse_unidentified
// is not needed here: the same message comes from reformat_rows when no data come back.
const Way kIdentified = {"seq_reformat -in (identified)",
                         [](const std::string &f, const Rows &) { return reformat_rows("", f); }, true};
const Way kMainReadSeq = {"main_read_seq (-seq, a plain file)",
                          [](const std::string &f, const Rows &) {
                            // Done before the reader is called, so a file of no known format ends
                            // with the FORMAT message, which is what the test expects from a way
                            // marked as identifying.
                            refuse_unidentified(f);
                            Sequence *S = main_read_seq(f.c_str());
                            Rows r = S ? rows_of(S->nseq, S->name, S->seq) : Rows{};
                            free_sequence(S, -1);
                            return r;
                          },
                          true};
const Way kMainReadAln = {"main_read_aln (-aln, -in A, aln_compare)",
                          [](const std::string &f, const Rows &) {
                            refuse_unidentified(f);
                            return aln_rows(main_read_aln(f.c_str(), nullptr));
                          },
                          true};
// This way stands last in the list of the library family, so whole_rows takes the expected
// "#entries" from it, and the seq_reformat ways are measured against this reader.
const Way kLibrary = {"read_constraint_list_file (-lib)", [](const std::string &f, const Rows &) {
                        Constraint_list *CL = read_constraint_list_file(nullptr, f.c_str());
                        Rows r = library_rows(CL);
                        free_constraint_list_full(CL);
                        return r;
                      }};
// Takes the file as it is, without asking for its format first. A file that the identifying ways
// refuse as unknown must therefore be refused here with the reader's own message, such as the
// missing ';' of the newick family.
const Way kTreeTools = {"main_read_tree (the tree tools)", [](const std::string &f, const Rows &) {
                          tnode *T = main_read_tree(f.c_str());
                          Rows r;
                          leaves(T, r);
                          free_tree(T);
                          return r;
                        }};
// The guide-tree reader matches the leaves with the names of the sequences:
// the whole file's leaves.
const Way kGuideTree = {"read_tree (-usetree)", [](const std::string &f, const Rows &whole) {
                          // The names come from the keys of a map, so they are in alphabetical
                          // order and without duplicates, whatever their order in the tree.
                          std::vector<std::string> names;
                          for (const auto &w : whole) names.push_back(w.first);
                          char **list = declare_char((int)names.size(), 101);
                          // The slots hold 101 characters, so a name is cut to 100 and its
                          // terminating zero.
                          for (size_t i = 0; i < names.size(); i++) snprintf(list[i], 101, "%s", names[i].c_str());
                          int n = 0;
                          Tree_node_lists T = read_tree(f.c_str(), &n, (int)names.size(), list);
                          Rows r;
                          for (size_t i = 0; i < names.size(); i++) {
                            char d[32];
                            // T[2] is indexed from 0 up to the number of names passed in, one leaf
                            // for each. The length is taken from dist_as_read, where leaves()
                            // takes dist; both must print "0.100" for leaf a of kNewick.
                            snprintf(d, sizeof d, "%.3f", T[2][i]->dist_as_read);
                            r[T[2][i]->name] = d;
                          }
                          free_read_tree(T);
                          free_char(list, -1);
                          return r;
                        }};
// The trees of a tree-list reader (seq_reformat's NEXUS input) read as
// Newick text: their leaves.
Rows tree_list_rows(const char *format, const std::string &file) {
  // Unlike reformat_rows, this finds the trees in the alignment of the data set, one Newick text
  // in the place of a row. For the leaves to match kLeaves, the numbers 1, 2 and 3 of the
  // translate command must already be replaced by a, b and c in that text.
  Action_data_struc settings = {};
  Sequence_data_struc *D = read_data_structure(format, file.c_str(), &settings);
  if (!D) {
    fprintf(stderr, "\nFORMAT of file %s Not Supported[FATAL:ZORVAK]\n", file.c_str());
    exit(1);
  }
  Rows r;
  // Without an alignment the loop does not run and the map stays empty. The leaves of all trees go
  // into one map, so a name that returns in a later tree takes the length it has there.
  for (int i = 0; D->A && i < D->A->nseq; i++) {
    tnode *T = newick_string2tree(D->A->seq_al[i]);
    leaves(T, r);
    free_tree(T);
  }
  Sequence *S = D->S;
  free_aln(D->A);
  free_sequence(S, -1);
  free_sequence_data_struc(D);
  return r;
}
const Way kNexusNamed = {"seq_reformat -in_f nexus",
                         [](const std::string &f, const Rows &) { return tree_list_rows("nexus", f); }};
const Way kNexusIdentified = {"seq_reformat -in (identified)",
                              [](const std::string &f, const Rows &) { return tree_list_rows("", f); }, true};
const Way kMatrix = {"read_matrice (-matrix)",
                     [](const std::string &f, const Rows &) { return matrix_rows(read_matrice(f.c_str())); }};

// The fast aligner's own reader: the rows of "-other_pg rapsel -a -i" run
// by the built program (its refusal is its message and status).
const Way kRapsel = {"zorvak -other_pg rapsel -a -i", [](const std::string &f, const Rows &) {
                       // The program gets a directory of its own next to the input file, named
                       // after it: HOME and TMP_4_ZORVAK both point there, and so do the output
                       // and the error text. The paths stand in single quotes in the shell
                       // command, so they may hold blanks but no quote.
                       const std::string dir = f + ".rapsel", out = dir + "/out.aln";
                       mkdir(dir.c_str(), 0700);
                       const std::string command = "cd '" + dir + "' && HOME='" + dir + "' TMP_4_ZORVAK='" + dir +
                                                   "' '" + ZV_ZORVAK + "' -other_pg rapsel -a -b ktup -i '" + f +
                                                   "' -o '" + out + "' >/dev/null 2>'" + dir + "/err'";
                       // std::system returns once the command has ended, so the two files opened
                       // on the next line are complete.
                       const int status = std::system(command.c_str());
                       std::ifstream err(dir + "/err"), in(out);
                       std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
                       // The outcome is passed on as if this process had read the file: the
                       // program's error text goes to stderr, where EXPECT_EXIT looks for the
                       // message, and its status becomes the status here. A program ended by a
                       // signal has no exit status; it gives 2, so a crash does not pass for a
                       // refusal, which must be 1.
                       if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                         fputs(text.c_str(), stderr);
                         exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
                       }
                       Rows r;
                       std::string line, name;
                       // The name ends at the first blank: in ">a one" the blank is at index 2, so
                       // substr(1, 1) gives "a". In a header without a blank the search gives
                       // npos, and the count is then so large that the rest of the line is taken.
                       // Other lines are added to the row of the last name, so a sequence may run
                       // over several lines.
                       while (std::getline(in, line))
                         if (!line.empty() && line[0] == '>') name = line.substr(1, line.find_first_of(" \t") - 1);
                         else r[name] += residues(line.c_str());
                       return r;
                     }};

// The values index kFaultNames, so the two lists must keep the same order and length. The first
// six are those of kEveryFormat, which a family has to meet; the others belong to the formats that
// can show them.
enum Fault {
  CUT_MIDDLE,
  CUT_FILE,
  NO_END_MARK,
  JOINED,
  NUL_BYTE,
  CRLF,
  NESTED_COMMENT,
  PAST_TYPE,
  FEWER_THAN_ANNOUNCED,
  GAPPED_ENTRY,
  KEYWORD_CASE,
  NO_RECORD
};
// Indexed by Fault. A new fault needs its text here at the same position, otherwise failure
// messages name the wrong fault.
const char *const kFaultNames[] = {"a record cut at its middle",
                                   "a file cut inside a record",
                                   "a missing end-of-record mark",
                                   "two records without their separator",
                                   "a NUL byte",
                                   "CRLF line ends",
                                   "nested comments",
                                   "a number past its type",
                                   "fewer records than the file announces",
                                   "gaps among an entry's residues",
                                   "key words in another case or indentation",
                                   "no record at all"};
// Every format meets these; a format may add others.
const Fault kEveryFormat[] = {CUT_MIDDLE, CUT_FILE, NO_END_MARK, JOINED, NUL_BYTE, CRLF};

// One malformed file of a format and what every way must do with it.
struct Case {
  // Which fault the text shows. A family may have several cases of one fault, for instance a FASTA
  // file cut in a header, after a header and inside residues; the cases are told apart by their
  // index.
  Fault fault;
  std::string text;             // the file ("" with `none`)
  const char *refused;          // a regular expression of the message (<file>: the file's path), else read
  // Empty stands for the rows of the whole file, so a case cannot ask for a reading that gives no
  // row at all.
  Rows rows;                    // read: the rows, when not the whole file's
  // Used in two ways: with a text it says why the damaged file is read with other rows, without a
  // text why there is nothing to try. EveryInputRowOfTheFormatTableIsTried demands it wherever the
  // text is empty.
  const char *none = nullptr;   // the format has no such fault, or no mark to tell it by: why
  bool unidentified = false;    // identification finds no format (the program then names the file)
};

// For a file that every way of the family has to refuse with this message. Where identification
// already fails, the case is written out in full instead, so that `unidentified` can be set.
Case refused(Fault f, std::string text, const char *message) { return {f, std::move(text), message, {}}; }
// Neither a message nor rows: the file must give the same rows as the undamaged one. Used where
// the change carries no meaning, such as CRLF line ends.
Case whole(Fault f, std::string text) { return {f, std::move(text), nullptr, {}}; }
// The format cannot tell the fault: the file is read as it is.
Case as_written(Fault f, std::string text, Rows rows, const char *why) {
  return {f, std::move(text), nullptr, std::move(rows), why};
}
// The empty text keeps params() from making a test of the case, yet the case still counts as
// meeting the fault, with its reason on record.
Case no_such(Fault f, const char *why) { return {f, "", nullptr, {}, why}; }

// Puts a carriage return before each newline and leaves the rest alone. The input must have plain
// newlines: one that already had "\r\n" would end up with two carriage returns.
std::string crlf(const std::string &t) {
  std::string o;
  for (char c : t) o += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return o;
}

// The length is given because a string made from the literal alone would stop at its first zero
// and be empty. Joined to other std::strings the byte is kept, and write_file writes it out.
const std::string kNul("\0", 1);

// A family of input rows that share a layout: the table's names, the ways
// its files are read, a whole file with its rows, and the malformed files.
struct Family {
  // Part of the file names and of the test names. It must differ between families and hold
  // letters, digits and underscores only, since GoogleTest accepts nothing else in a parameter
  // name; this also lets it stand unescaped in the regular expressions.
  const char *label;
  // Names that find_format must resolve to input rows. Families may share them, as pir and nbrf
  // do. The list of gorbel_matrix is empty because its reader name, matrix, is already listed by
  // the family before it.
  std::vector<const char *> formats;
  // The order matters at the end: whole_rows reads with the last way when the expected rows are
  // left to the reader.
  std::vector<Way> ways;
  std::string whole;
  // Empty, or holding the key "#entries", when the expected rows are to be read from the whole
  // file; whole_rows tells the cases apart by this.
  Rows rows;
  std::vector<Case> cases;
};

// The named readers come first and the other ways keep their order behind them, so the last of
// `others` is also the last of the result.
std::vector<Way> ways_with(const std::vector<const char *> &formats, std::vector<Way> others) {
  std::vector<Way> w;
  for (const char *f : formats) w.push_back(named(f));
  w.insert(w.end(), others.begin(), others.end());
  return w;
}

const std::string kFasta = ">a one\nMKVLA-GIV\nGLLA\n>b\nMKVLAQGIV\nGL-A\n>c two\nMSTKK-PLT\nG--A\n";
const std::string kPir =
    ">P1;a\ntitle a\nMKVLA-GIV\nGLLA*\n>P1;b\ntitle b\nMKVLAQGIV\nGL-A*\n>P1;c\ntitle c\nMSTKK-PLT\nG--A*\n";
// The SQ line gives the length that the reader checks: 20 for the first entry, in two lines of 10,
// and 5 for the second. Without the second line of ABC_HUMAN, 10 residues stand against 20.
const std::string kSwissprot =
    "ID   ABC_HUMAN  Reviewed;  20 AA.\nSQ   SEQUENCE   20 AA;\n     MKVLAGGHKA\n     WWDEFGHIKL\n//\n"
    "ID   DEF_HUMAN  Reviewed;  5 AA.\nSQ   SEQUENCE   5 AA;\n     PPPPP\n//\n";
const std::string kClustal =
    "CLUSTAL W (1.83) multiple sequence alignment\n\na  MKVLA-GIV\nb  MKVLAQGIV\nc  MSTKK-PLT\n   ***  :*\n\n"
    "a  GLLA\nb  GL-A\nc  G--A\n";
// Len counts columns with their gaps: 9 in the first block and 4 in the second make 13. Cutting
// row b of the first block to "MKVL" leaves 4 + 4 = 8, and ending the file at "b  GL" leaves 9 + 2
// = 11, the numbers in the expected messages.
const std::string kMsf =
    "PileUp\n\n MSF: 13  Type: P  Check: 0  ..\n\n Name: a  Len: 13  Check: 0  Weight: 1.00\n"
    " Name: b  Len: 13  Check: 0  Weight: 1.00\n Name: c  Len: 13  Check: 0  Weight: 1.00\n\n//\n\n"
    "a  MKVLA.GIV\nb  MKVLAQGIV\nc  MSTKK.PLT\n\na  GLLA\nb  GL.A\nc  G..A\n";
const std::string kStockholm =
    "# STOCKHOLM 1.0\n\na  MKVLA-GIV\nb  MKVLAQGIV\nc  MSTKK-PLT\n\na  GLLA\nb  GL-A\nc  G--A\n//\n";
// The alignment of kFasta, kPir, kClustal, kMsf and kStockholm with its gaps taken out. Row c has
// more gaps, so it keeps 10 residues where a and b keep 12.
const Rows kAlignmentRows = {{"a", "MKVLAGIVGLLA"}, {"b", "MKVLAQGIVGLA"}, {"c", "MSTKKPLTGA"}};
const std::string kLibraryText = "! ZV_LIB_FORMAT_01\n2\na 4 MKVL\nb 5 WWACD\n#1 2\n    1     3    20     1     0\n"
                             "    2     4   390     1     0\n! SEQ_1_TO_N\n";
// NBRF entries of every type code, their title lines as EMBOSS writes them.
const std::string kNbrf = [] {
  // Parallel to rows[] below, ten of each, which is the bound of the loop. The position also gives
  // the name, from a to j.
  const char *const codes[] = {"P1", "F1", "DL", "DC", "RL", "RC", "N1", "N3", "XX", "D1"};
  const char *const rows[] = {"ACGTAAGT", "ACGTTAGT", "ACGGAAGT", "ACCTAAGT", "AGGTAAGT",
                              "ACGTAACT", "TCGTAAGT", "ACGTAAGG", "ACGTGGCA", "ACGTGGCT"};
  std::string t;
  for (int k = 0; k < 10; k++)
    t += ">" + std::string(codes[k]) + ";" + (char)('a' + k) + "\n" + (char)('a' + k) + " mRNA, partial, " +
         std::to_string(strlen(rows[k])) + " bases\n " + rows[k] + "*\n";
  return t;
}();
const Rows kNbrfRows = {{"a", "ACGTAAGT"}, {"b", "ACGTTAGT"}, {"c", "ACGGAAGT"}, {"d", "ACCTAAGT"},
                        {"e", "AGGTAAGT"}, {"f", "ACGTAACT"}, {"g", "TCGTAAGT"}, {"h", "ACGTAAGG"},
                        {"i", "ACGTGGCA"}, {"j", "ACGTGGCT"}};
// Of the three lengths on the leaves and the 0.3 on the inner branch, the tests compare those of
// the leaves; the inner one is used to place faults.
const std::string kNewick = "((a:0.1,b:0.2):0.3,c:0.4);\n";
// MrBayes' layout: a tab-indented TREES block, a lower-case translate.
const std::string kNexus = "#NEXUS\n[ID: 1]\nbegin trees;\n\ttranslate\n\t\t1\ta,\n\t\t2\tb,\n\t\t3\tc\n\t\t;\n"
                           "   tree con_50_majrule = [&U] ((1[&prob=1]:0.1,2:0.2):0.3,3:0.4);\nend;\n";
// Holds for kNewick and for kNexus, whose numbers 1, 2 and 3 stand for a, b and c. The texts must
// have the three decimals that leaves() and the guide-tree way print.
const Rows kLeaves = {{"a", "0.100"}, {"b", "0.200"}, {"c", "0.400"}};
const std::string kGorbelText = "# GORBEL_MATRIX FORMAT\n#ALPHABET=ARB\nA A 1.000\nA R -0.500\nA B 0.000\nR R 2.000\n"
                                "R B 0.250\nB B 1.500\n- - -1.000\n";
const std::string kMatrixText =
    "# a small matrix in the BLAST layout\n   A  R  B  Z  X  *\nA  4 -1 -2 -1  0 -4\nR -1  5 -1  0 -1 -4\n"
    "B -2 -1  4  1 -1 -4\nZ -1  0  1  4 -1 -4\nX  0 -1 -1 -1 -1 -4\n* -4 -4 -4 -4 -4  1\n";

std::string without(std::string t, const std::string &piece) { return t.erase(t.find(piece), piece.size()); }
// Changes the first occurrence and no other, so the piece must be long enough to single out its
// place: "b  MKVLAQGIV" picks row b of the first block. As with without(), a piece that does not
// occur throws.
std::string replaced(std::string t, const std::string &piece, const std::string &by) {
  return t.replace(t.find(piece), piece.size(), by);
}
// The piece itself is kept: cutting kFasta after ">c tw" leaves a file that ends inside its last
// header, without a newline. The first occurrence counts, and the piece must be present.
std::string cut_after(const std::string &t, const std::string &piece) {
  return t.substr(0, t.find(piece) + piece.size());
}

const std::vector<Family> &families() {
  // Built once, on the first call, and kept to the end of the program, so the pointers that
  // params() and family_rows() hand out stay valid. The texts and ways it copies are defined above
  // it and so are ready before a test uses it.
  static const std::vector<Family> f = {
      {"fasta",
       {"fasta_seq", "fasta_aln", "raw_fasta", "number_fasta"},
       ways_with({"fasta_seq", "fasta_aln", "raw_fasta", "number_fasta"},
                 {kIdentified, kMainReadSeq, kMainReadAln, kRapsel}),
       kFasta,
       kAlignmentRows,
       {as_written(CUT_MIDDLE, without(kFasta, "GLLA\n"),
                   {{"a", "MKVLAGIV"}, {"b", "MKVLAQGIVGLA"}, {"c", "MSTKKPLTGA"}}, "a FASTA record gives no length"),
        refused(CUT_FILE, cut_after(kFasta, ">c tw"),
                "file <file> line 7: the file ends inside the header of its last record, c, which holds no residue: "
                "the file is cut short"),
        as_written(CUT_FILE, cut_after(kFasta, ">c two\n"),
                   {{"a", "MKVLAGIVGLLA"}, {"b", "MKVLAQGIVGLA"}, {"c", ""}},
                   "a file cut after a whole header line: an empty record is read as empty (with a warning)"),
        as_written(CUT_FILE, cut_after(kFasta, "MSTK"), {{"a", "MKVLAGIVGLLA"}, {"b", "MKVLAQGIVGLA"}, {"c", "MSTK"}},
                   "a file cut inside residues: a FASTA record gives no length"),
        no_such(NO_END_MARK, "a FASTA record has no end mark: the next header ends it"),
        as_written(JOINED, without(kFasta, ">b\n"), {{"a", "MKVLAGIVGLLAMKVLAQGIVGLA"}, {"c", "MSTKKPLTGA"}},
                   "a header is the only separator of FASTA records"),
        refused(NUL_BYTE, replaced(kFasta, "GL-A", "GL" + kNul + "-A"),
                "file <file> line 6 holds the control character 0x00"),
        whole(CRLF, crlf(kFasta))}},
      {"pir",
       {"pir_seq", "pir_aln"},
       ways_with({"pir_seq", "pir_aln"}, {kIdentified, kMainReadSeq, kMainReadAln}),
       kPir,
       kAlignmentRows,
       {refused(CUT_MIDDLE, without(kPir, "GLLA*\n"),
                "file <file> line 1: record P1;a lacks the closing '\\*' that the other PIR records of the file have"),
        refused(CUT_FILE, cut_after(kPir, "MSTKK-P"),
                "file <file> line 11: the last record, P1;c, lacks the closing '\\*' that every other PIR record of "
                "the file has: the file is cut short"),
        refused(NO_END_MARK, replaced(kPir, "GL-A*", "GL-A"),
                "file <file> line 5: record P1;b lacks the closing '\\*'"),
        refused(JOINED, without(kPir, ">P1;b\n"),
                "file <file> line 5: residues after the '\\*' that closes record a: the header of the next record is "
                "missing"),
        refused(NUL_BYTE, replaced(kPir, "GL-A", "GL" + kNul + "-A"),
                "file <file> line 8 holds the control character 0x00"),
        whole(CRLF, crlf(kPir))}},
      {"nbrf",
       {"pir_seq", "pir_aln"},
       ways_with({"pir_seq", "pir_aln"}, {kIdentified, kMainReadSeq, kMainReadAln}),
       kNbrf,
       kNbrfRows,
       {refused(CUT_MIDDLE, without(kNbrf, " ACGTAAGT*\n"),
                "file <file> line 1: record P1;a lacks the closing '\\*' that the other PIR records of the file have"),
        refused(CUT_FILE, cut_after(kNbrf, " ACGTGGCT"),
                "file <file> line 30: the last record, D1;j, lacks the closing '\\*' that every other PIR record of "
                "the file has: the file is cut short"),
        refused(NO_END_MARK, replaced(kNbrf, "ACGGAAGT*", "ACGGAAGT"),
                "file <file> line 7: record DL;c lacks the closing '\\*'"),
        refused(JOINED, without(kNbrf, ">F1;b\n"),
                "file <file> line 4: residues after the '\\*' that closes record a: the header of the next record is "
                "missing"),
        refused(NUL_BYTE, replaced(kNbrf, "AGGTAAGT", "AGG" + kNul + "TAAGT"),
                "file <file> line 15 holds the control character 0x00"),
        whole(CRLF, crlf(kNbrf))}},
      {"swissprot",
       {"swissprot_seq"},
       ways_with({"swissprot_seq"}, {kIdentified, kMainReadSeq}),
       kSwissprot,
       {{"ABC_HUMAN", "MKVLAGGHKAWWDEFGHIKL"}, {"DEF_HUMAN", "PPPPP"}},
       {refused(CUT_MIDDLE, without(kSwissprot, "     WWDEFGHIKL\n"),
                "file <file> line 2: entry ABC_HUMAN holds 10 residues where its SQ line gives 20"),
        refused(CUT_FILE, cut_after(kSwissprot, "     PP"),
                "file <file> line 8: the file ends inside entry DEF_HUMAN \\(line 6\\), before its // line: the file "
                "is cut short"),
        refused(NO_END_MARK, without(kSwissprot, "//\n"),
                "file <file> line 5: an ID line inside entry ABC_HUMAN \\(line 1\\): the entry's // line is "
                "missing"),
        refused(JOINED, without(kSwissprot, "ID   DEF_HUMAN  Reviewed;  5 AA.\n"),
                "file <file> line 6: a line outside any entry, after the // line of entry ABC_HUMAN: the ID line of "
                "its entry is missing"),
        refused(NUL_BYTE, replaced(kSwissprot, "PPPPP", "PP" + kNul + "PPP"),
                "file <file> line 8 holds the control character 0x00"),
        whole(CRLF, crlf(kSwissprot)),
        // the SQ line of an aligned entry counts its gaps
        {GAPPED_ENTRY,
         "ID   E1; SV 1; linear; DNA; STD; UNC; 12 BP.\nSQ   Sequence 12 BP;\n     ACGT..ACGT --  12\n//\n"
         "ID   E2; SV 1; linear; DNA; STD; UNC; 12 BP.\nSQ   Sequence 12 BP;\n     ACGTTTACGT AA  12\n//\n",
         nullptr,
         {{"E1", "ACGTACGT"}, {"E2", "ACGTTTACGTAA"}}},
        refused(GAPPED_ENTRY, replaced(kSwissprot, "WWDEFGHIKL", "WWDE..HIKL-"),
                "file <file> line 2: entry ABC_HUMAN holds 21 residues where its SQ line gives 20")}},
      {"clustal",
       {"clustal_aln", "kelda_aln"},
       ways_with({"clustal_aln", "kelda_aln"}, {kIdentified, kMainReadSeq, kMainReadAln}),
       kClustal,
       kAlignmentRows,
       {refused(CUT_MIDDLE, replaced(kClustal, "b  MKVLAQGIV", "b  MKVL"),
                "<file> is NOT an MSA in Clustalw format: row b at line 4 holds 4 columns where its block holds 9: "
                "the block is cut"),
        refused(CUT_FILE, cut_after(kClustal, "b  GL"),
                "<file> is NOT an MSA in Clustalw format: its last block, at line 8, holds 2 rows where the first "
                "block holds 3 \\(row c is missing\\): the file is cut short"),
        as_written(NO_END_MARK, cut_after(kClustal, "   ***  :*\n\n"),
                   {{"a", "MKVLAGIV"}, {"b", "MKVLAQGIV"}, {"c", "MSTKKPLT"}},
                   "Clustal blocks have no end mark: a file cut between two blocks holds a shorter alignment"),
        whole(JOINED, without(kClustal, "   ***  :*\n\n")),  // blocks without their blank line: joined by name
        refused(NUL_BYTE, replaced(kClustal, "GL-A", "GL" + kNul + "-A"),
                "file <file> line 9 holds the control character 0x00"),
        whole(CRLF, crlf(kClustal))}},
      {"msf",
       {"msf_aln"},
       ways_with({"msf_aln"}, {kIdentified, kMainReadSeq, kMainReadAln}),
       kMsf,
       kAlignmentRows,
       {refused(CUT_MIDDLE, replaced(kMsf, "b  MKVLAQGIV", "b  MKVL"),
                "file <file> line 6: row b holds 8 columns where its header gives Len: 13"),
        refused(CUT_FILE, cut_after(kMsf, "b  GL"),
                "file <file> line 6: row b holds 11 columns where its header gives Len: 13"),
        {NO_END_MARK, without(kMsf, "//\n"),
         "file <file> line 16: no // line ends the MSF header: the file does not have a legal msf format", {}, nullptr,
         true},
        refused(JOINED, replaced(kMsf, "MSTKK.PLT\n\n", "MSTKK.PLT\n"),  // blocks without their blank line
                "file <file> line 5: row a holds 9 columns where its header gives Len: 13"),
        refused(NUL_BYTE, replaced(kMsf, "GL.A", "GL" + kNul + ".A"),
                "file <file> line 16 holds the control character 0x00"),
        whole(CRLF, crlf(kMsf)),
        refused(PAST_TYPE, replaced(kMsf, "Name: b  Len: 13", "Name: b  Len: 99999999999"),
                "file <file> line 6: Len: 99999999999 is past the largest number an MSF header gives"),
        refused(PAST_TYPE, replaced(kMsf, "MSF: 13", "MSF: 4294967309"),
                "file <file> line 3: MSF: 4294967309 is past the largest number an MSF header gives")}},
      {"stockholm",
       {"stockholm_aln"},
       ways_with({"stockholm_aln"}, {kIdentified, kMainReadSeq, kMainReadAln}),
       kStockholm,
       kAlignmentRows,
       {refused(CUT_MIDDLE, replaced(kStockholm, "b  MKVLAQGIV", "b  MKVL"),
                "<file> is NOT a complete Stockholm alignment: row b at line 4 holds 4 columns where its block holds "
                "9"),
        refused(CUT_FILE, cut_after(kStockholm, "b  GL"),
                "<file> is NOT a complete Stockholm alignment: the block at line 7 holds 2 rows where the first "
                "block holds 3 \\(row c is missing\\), and no // line closes the alignment"),
        refused(NO_END_MARK, without(kStockholm, "//\n"),
                "<file> is NOT a complete Stockholm alignment: no // line closes the alignment: the file is cut "
                "short after line 9"),
        refused(JOINED, "# STOCKHOLM 1.0\n\na  MKV\nb  MKI\n# STOCKHOLM 1.0\n\nc  LLA\nd  LLA\n//\n",
                "file <file> line 5: a second Stockholm record begins before the // line of the first"),
        refused(NUL_BYTE, replaced(kStockholm, "GL-A", "GL" + kNul + "-A"),
                "file <file> line 8 holds the control character 0x00"),
        whole(CRLF, crlf(kStockholm)),
        refused(FEWER_THAN_ANNOUNCED, replaced(kStockholm, "\n\na", "\n#=GF SQ 4\na"),
                "file <file> line 2: the #=GF SQ line announces 4 sequences where the alignment holds 3"),
        refused(FEWER_THAN_ANNOUNCED, replaced(kStockholm, "\n\na", "\n#=GF SQ 99999999999999999999\na"),
                "file <file> line 2: the #=GF SQ line announces more sequences where the alignment holds 3"),
        whole(FEWER_THAN_ANNOUNCED, replaced(kStockholm, "\n\na", "\n#=GF SQ 3\na"))}},
      {"library",
       {"zv_lib", "lib", "fennic_lib"},
       ways_with({"zv_lib", "lib", "fennic_lib"}, {kIdentified, kLibrary}),
       kLibraryText,
       {{"a", "MKVL"}, {"b", "WWACD"}, {"#entries", ""}},  // the entries: filled from the whole file
       {refused(CUT_MIDDLE, replaced(kLibraryText, "a 4 MKVL", "a 4 MK"),
                "library file <file> line 3: sequence a holds 2 residues where its line gives 4"),
        refused(CUT_FILE, cut_after(kLibraryText, "   39"),
                "library file <file> line 7: no \"! SEQ_1_TO_N\" line closes the library: the file is cut short"),
        refused(CUT_FILE, kLibraryText.substr(0, kLibraryText.size() / 2),  // inside an entry line
                "Parsing Error \\[L:6 F:<file> S:    1     3   \\]"),
        refused(NO_END_MARK, without(kLibraryText, "! SEQ_1_TO_N\n"),
                "library file <file> line 7: no \"! SEQ_1_TO_N\" line closes the library"),
        refused(JOINED, without(kLibraryText, "#1 2\n"), "Parsing Error \\[L:5 F:<file> S:"),
        refused(NUL_BYTE, replaced(kLibraryText, "WWACD", "WW" + kNul + "ACD"),
                "file <file> line 4 holds the control character 0x00"),
        whole(CRLF, crlf(kLibraryText))}},
      {"newick",
       {"newick_tree", "new_hampshire"},
       ways_with({"newick_tree", "new_hampshire"}, {kIdentified, kTreeTools, kGuideTree}),
       kNewick,
       kLeaves,
       {refused(CUT_MIDDLE, without(kNewick, "):0.3"), "in tree file <file> line 1"),
        {CUT_FILE, cut_after(kNewick, "c:0."), "in tree file <file> line 1", {}, nullptr, true},
        {NO_END_MARK, without(kNewick, ";"), "missing ';' at the end of the tree in tree file <file> line 1", {},
         nullptr, true},
        refused(JOINED, replaced(kNewick, ";", "\n((d:0.1,e:0.2):0.3,f:0.4);"), "in tree file <file> line 2"),
        refused(NUL_BYTE, replaced(kNewick, "b:", "b" + kNul + "x:"),
                "file <file> line 1 holds the control character 0x00"),
        whole(CRLF, "((a:0.1,\r\nb:0.2):0.3,\r\nc:0.4);\r\n"),
        whole(NESTED_COMMENT, "((a[x[y]z]:0.1,b:0.2)[c]:0.3,c:0.4);\n"),
        refused(PAST_TYPE, "((a:0.1,\nb:1e999):0.3,c:0.4);\n",
                "branch length \\[1e999\\] is not a finite number a float can hold in tree file <file> line 2"),
        refused(PAST_TYPE, replaced(kNewick, "0.3", "-1e999"),
                "branch length \\[-1e999\\] is not a finite number a float can hold in tree file <file> line 1"),
        refused(PAST_TYPE, replaced(kNewick, "0.4", "nan"),
                "branch length \\[nan\\] is not a finite number a float can hold in tree file <file> line 1")}},
      {"nexus",
       {"nexus"},
       {kNexusNamed, kNexusIdentified, kTreeTools, kGuideTree},
       kNexus,
       kLeaves,
       {refused(CUT_MIDDLE, replaced(kNexus, "((1[&prob=1]:0.1,2:0.2):0.3,3:0.4)", "((1[&prob=1]:0.1,2:0.2"),
                "in tree file <file> line 9"),
        refused(CUT_FILE, cut_after(kNexus, "2:0.2):0.3"),
                "NEXUS file <file> line 9: the command tree is not closed by ';': the file is cut short"),
        refused(NO_END_MARK, without(kNexus, "end;\n"),
                "NEXUS file <file> line 3: the TREES block that begins here has no END; line: the file is cut short"),
        refused(JOINED, replaced(kNexus, "3:0.4);", "3:0.4)\n   tree two = (1,2,3);"), "in tree file <file> line 10"),
        refused(NUL_BYTE, replaced(kNexus, "2\tb", "2\tb" + kNul),
                "file <file> line 6 holds the control character 0x00"),
        whole(CRLF, crlf(kNexus)),
        whole(KEYWORD_CASE, "#nexus\nBEGIN TREES;\nTRANSLATE 1 a, 2 b, 3 c;\n\t  Tree ONE = ((1:0.1,2:0.2):0.3,3:0.4);\n"
                            "EndBlock;\n"),
        whole(KEYWORD_CASE, "#NEXUS\nbegin trees;\n\ttree one = [&U] ((a:0.1,b:0.2):0.3,c:0.4);\nend;\n"),  // no Translate
        refused(NO_RECORD, "#NEXUS\nbegin trees;\n\ttranslate 1 a, 2 b;\nend;\n",
                "NEXUS file <file> holds a TREES block without any tree: no tree read"),
        refused(NO_RECORD, "#NEXUS\nbegin data;\ndimensions ntax=2 nchar=4;\nmatrix\na ACDE\nb AC-E\n;\nend;\n",
                "<file> holds no tree \\(no TREES block\\)")}},
      {"matrix",
       {"matrix"},
       ways_with({"matrix"}, {kMatrix}),
       kMatrixText,
       {},  // filled from the whole file
       {refused(CUT_MIDDLE, replaced(kMatrixText, "R -1  5 -1  0 -1 -4", "R -1  5"),
                "matrix file <file> line 5: a row is cut short"),
        refused(CUT_FILE, cut_after(kMatrixText, "X  0 -1 -"), "matrix file <file> line 7: a row is cut short"),
        refused(CUT_FILE, cut_after(kMatrixText, "-1 -1 -4\n"), "matrix file <file> line 7: a row is cut short"),
        no_such(NO_END_MARK, "a matrix has no end mark: its header's letters count its rows (a file cut after a "
                             "whole row is the case above)"),
        refused(JOINED, without(kMatrixText, "\nB"), "matrix file <file> line 4: a row is cut short"),
        refused(NUL_BYTE, replaced(kMatrixText, "R -1  5", "R -1  5" + kNul), "matrix file <file> line 4"),
        whole(CRLF, crlf(kMatrixText))}},
      // the layout of the gorbel matrices, read by the same loader
      {"gorbel_matrix",
       {},
       ways_with({"matrix"}, {kMatrix}),
       kGorbelText,
       {},  // filled from the whole file
       {refused(CUT_MIDDLE, without(kGorbelText, "R R 2.000\n"),
                "matrix file <file> line 6: the pair R R of its alphabet ARB is missing: the file is cut short"),
        refused(CUT_FILE, cut_after(kGorbelText, "R B"),
                "matrix file <file> line 7: \"R B\" is not a pair line \\(two letters and a score\\)"),
        refused(CUT_FILE, cut_after(kGorbelText, "R B 0.2"),
                "matrix file <file> line 8: the pair B B of its alphabet ARB is missing: the file is cut short"),
        no_such(NO_END_MARK, "a gorbel matrix has no end mark: its alphabet counts its pairs (a file cut after a "
                             "whole pair line is the case above)"),
        refused(JOINED, replaced(kGorbelText, "0.000\nR R", "0.000R R"),
                "matrix file <file> line 5: \"A B 0.000R R 2.000\" is not a pair line"),
        refused(NUL_BYTE, replaced(kGorbelText, "R B 0.250", "R B 0" + kNul + ".250"),
                "matrix file <file> line 7 holds the control character 0x00"),
        whole(CRLF, crlf(kGorbelText))}},
  };
  return f;
}

// Input rows of the format table that this table does not try, and why.
const std::map<std::string, const char *> kNotTried = {
    {"blast_aln", "a BLAST report read through its converter script (the rows of the reader table, readers_test.cpp)"},
    {"file_list", "a list of file names, one a line: no record"},
    {"treelist", "a list of Newick trees, each read by the Newick reader of the newick rows"},
    {"fasta_tree", "a list of Newick trees, each read by the Newick reader of the newick rows"},
    {"treefile_list", "a list of Newick tree files, each read by the Newick reader of the newick rows"},
    {"pdb", "structures: the PDB reader's table (pdb_struc_test.cpp)"},
    {"pdb_struc", "structures: the PDB reader's table (pdb_struc_test.cpp)"},
};
// The outputs of outside programs of the past, read only when named: no
// layout to identify them by and no end mark.
const std::set<std::string> kPastPrograms = {"number_aln",  "amps_aln",       "gotoh_aln",      "excel_seq",
                                             "gorbel_seq",  "dali_aln",       "dali_seq",       "corlith_list_zv",
                                             "amps_sd_scores", "pima_aln",     "dialign_aln",    "gor_seq",
                                             "gor_struc",   "alifold"};

// Points into the table of families() and owns nothing. The index is the position among all cases
// of the family, those without a text included, so the numbers in the test names may have holes.
struct Param {
  const Family *family;
  const Case *c;
  int index;
};

// GoogleTest prints a parameter through this operator when a test fails; without it the output
// would show the bytes of the struct.
std::ostream &operator<<(std::ostream &os, const Param &p) {
  return os << p.family->label << ": " << kFaultNames[p.c->fault];
}

std::vector<Param> params() {
  std::vector<Param> ps;
  for (const Family &f : families())
    for (size_t k = 0; k < f.cases.size(); k++)
      if (!f.cases[k].text.empty()) ps.push_back({&f, &f.cases[k], (int)k});
  return ps;
}

// mkdir fails when the directory is already there, which is the usual state after the first call,
// so its result is not looked at.
std::string work_dir() {
  const char *d = getenv("ZV_TEST_PRIVATE_DIR");
  std::string dir = std::string(d ? d : "/tmp") + "/malformed";
  mkdir(dir.c_str(), 0700);
  return dir;
}

std::string write_file(const std::string &name, const std::string &text) {
  const std::string path = work_dir() + "/" + name;
  // Binary mode keeps the "\r\n" and the zero byte as they are on any platform. The stream is a
  // temporary, closed at the end of this statement, so the file is complete when its path is
  // returned. A file of that name from before is replaced.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The whole file's rows as the first way reads them, where the family
// leaves them to the reader (a library's entries, a matrix's scores).
Rows whole_rows(const Family &f) {
  // The library family gives its two sequences but leaves "#entries" empty, so it must be read
  // although its rows are not empty.
  if (!f.rows.empty() && !f.rows.count("#entries")) return f.rows;
  const std::string path = write_file(std::string(f.label) + "_whole", f.whole);
  // The last way of the list reads the file. It runs in the test process itself, outside
  // EXPECT_EXIT, so the whole file has to be readable: a refusal here would end the test program.
  return f.ways.back().read(path, f.rows);
}

class MalformedInputs : public testing::TestWithParam<Param> {};

// One damaged file goes through all ways of its family. A refusal is judged by exit status and
// message in a child process, a reading by comparing the rows in this process.
TEST_P(MalformedInputs, ReadWholeOrRefusedNamingFileAndLine) {
  const Family &f = *GetParam().family;
  const Case &c = *GetParam().c;
  const std::string name = std::string(f.label) + "_" + std::to_string(GetParam().index);
  const std::string path = write_file(name, c.text);
  std::string says = c.refused ? c.refused : "";
  for (size_t at; (at = says.find("<file>")) != std::string::npos;) says.replace(at, 6, "[^ ]*/" + name);
  const Rows whole = whole_rows(f);
  for (const Way &w : f.ways) {
    SCOPED_TRACE(w.label);
    if (c.refused) {
      // Both are needed: the case must be one that identification rejects, and the way must
      // identify first. For the other ways of the same case the reader's own message is expected.
      const bool unidentified = c.unidentified && w.identifies;
      // The reading runs in a child process, because a refusal calls exit. Returning normally,
      // crashing or leaving with another status all fail the check, as does a message without the
      // expected text.
      EXPECT_EXIT(w.read(path, whole), testing::ExitedWithCode(1),
                  unidentified ? "FORMAT of file [^ ]*/" + name + " Not Supported" : says);
      continue;
    }
    // The read happens in the test process, so a reader that refuses a file it should accept ends
    // the run here with its own message.
    EXPECT_EQ(w.read(path, whole), c.rows.empty() ? whole : c.rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedInputs, testing::ValuesIn(params()),
                         [](const testing::TestParamInfo<Param> &i) {
                           // The label alone would repeat within a family; the index makes the
                           // name unique, for example fasta_0. It is also the name of the file
                           // that the test writes.
                           std::string n = std::string(i.param.family->label) + "_" + std::to_string(i.param.index);
                           return n;
                         });

// The file the read-open hook cuts, once, when a reader opens it.
std::string cut_target;

// Acts when the opened path ends with cut_target and lets other files through. The length is
// compared first: for a shorter path the subtraction in the next condition would wrap around to a
// huge position.
void cut_when_opened(const char *name) {
  const std::string n = name;
  if (cut_target.empty() || n.size() < cut_target.size() ||
      n.compare(n.size() - cut_target.size(), std::string::npos, cut_target) != 0)
    return;
  // Cleared before the file is touched, so the cut happens once even if the reader opens the file
  // again.
  cut_target.clear();
  // The text must be in memory before the file is opened for writing, which empties it. The 27
  // bytes of kNewick, for instance, become the first 13, "((a:0.1,b:0.2".
  std::ifstream in(name, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // truncated, then written again: a writer caught halfway
  std::ofstream(name, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
}

class ChangedWhileRead : public testing::TestWithParam<const Family *> {};

// The file is whole when the reader opens it and shorter before it is read. What is left could
// look like a complete, smaller file in some formats, so the readers have to notice the change
// itself, and the message is the same for all of them.
TEST_P(ChangedWhileRead, RefusedNamingTheFile) {
  const Family &f = *GetParam();
  const std::string name = std::string(f.label) + "_changing";
  // Read before the hook is set, so this reading is not cut.
  const Rows whole = whole_rows(f);
  for (const Way &w : f.ways) {
    // a way that runs the built program reads in another process, out of
    // the hook's reach: its reader shares the stream check tried here
    if (w.label.rfind("zorvak ", 0) == 0) continue;
    SCOPED_TRACE(w.label);
    // Written again for each way: the child process of the previous one cut the file on disk.
    const std::string path = write_file(name, f.whole);
    // The slash makes the name match as a whole last part of the path.
    cut_target = "/" + name;
    set_read_open_hook(cut_when_opened);
    EXPECT_EXIT(w.read(path, whole), testing::ExitedWithCode(1),
                "File [^ ]*/" + name + " changed while it was being read");
    // The hook cleared cut_target in the child process, and this process still has its own value.
    // Both are reset here so that later reads in the test program are left alone.
    set_read_open_hook(nullptr);
    cut_target.clear();
  }
}

// Families are taken whole, not case by case: the damage is done by the hook, so the cases and
// their texts play no part.
std::vector<const Family *> family_rows() {
  std::vector<const Family *> ps;
  for (const Family &f : families()) ps.push_back(&f);
  return ps;
}

INSTANTIATE_TEST_SUITE_P(Table, ChangedWhileRead, testing::ValuesIn(family_rows()),
                         [](const testing::TestParamInfo<const Family *> &i) {
                           // One test for a family, so the label is unique without an index.
                           return std::string(i.param->label);
                         });

// The rows of the table are the format table's input rows; every family
// meets every fault, or says why the format has no such fault to tell.
TEST(MalformedInputs, EveryInputRowOfTheFormatTableIsTried) {
  // Collects the format names of all families, to be held against the format table after the loop.
  std::set<std::string> tried;
  for (const Family &f : families()) {
    SCOPED_TRACE(f.label);
    for (const char *name : f.formats) {
      const Format_row *row = find_format(name);
      ASSERT_NE(row, nullptr) << name;
      EXPECT_TRUE(row->kind & FORMAT_IN) << name;
      tried.insert(name);
    }
    // A case made by no_such also meets its fault; what fails is a family that leaves a fault out
    // without a word.
    for (Fault fault : kEveryFormat) {
      bool met = false;
      for (const Case &c : f.cases) met = met || c.fault == fault;
      EXPECT_TRUE(met) << kFaultNames[fault];
    }
    for (const Case &c : f.cases) {
      EXPECT_TRUE(!c.text.empty() || c.none) << kFaultNames[c.fault];
      // The test reads this flag only for refused cases, so on a file that is to be read it would
      // have no effect.
      if (c.unidentified) {
        EXPECT_TRUE(c.refused);
      }
    }
  }
  int n = 0;
  const Format_row *rows = format_rows(&n);
  for (int i = 0; i < n; i++) {
    // Rows that are outputs only have no reader to try.
    if (!(rows[i].kind & FORMAT_IN)) continue;
    const std::string name = rows[i].name;
    // The main name of the row is looked up, not its aliases, so a family may list an alias as
    // well but must list the main name. A new input format fails here until it is in a family or
    // in one of the two lists of names left out.
    EXPECT_TRUE(tried.count(name) || kNotTried.count(name) || kPastPrograms.count(name))
        << "input format " << name << " of the format table has no malformed-file cases";
  }
}

}  // namespace
