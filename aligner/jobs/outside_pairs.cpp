// Outside structure and profile pair methods.
#include "jobs/outside_pairs.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alnutil/column_counts.h"
#include "alnutil/pair_services.h"
#include "alnfiles/program_runs.h"
#include "alnutil/profiles.h"
#include "alnutil/templates.h"
#include "structure/ca_trace.h"
#include "structure/pdb_pair_scores.h"
#include "formats/aln_readers.h"
#include "formats/format_identify.h"
#include "formats/pdb_struc.h"
#include "formats/similarity_files.h"
#include "library/aln2lib.h"
#include "library/constraint_list.h"
#include "library/lib_file.h"
#include "library/lib_jobs.h"
#include "library/lib_outputs.h"
#include "methods/method_file.h"
#include "library/residue_pairs.h"
#include "msa/library_methods.h"
#include "records/alignment.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "system/locks.h"
#include "base/memory.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

// The text is a count followed by sequence indices, as in "2 3 7", which gives {3, 7}; tabs,
// commas, semicolons and newlines separate as blanks do. A null or empty text gives an empty
// vector.
std::vector<int> pair_of(const char *seq, Constraint_list *CL) {
  std::vector<int> v;
  std::string text = seq ? seq : "";
  for (char &c : text)
    if (strchr("\n\t,;", c)) c = ' ';
  std::istringstream in(text);
  int n = 0, x;
  in >> n;
  // An index outside 0 to nseq-1 is read and counted but not kept, so the vector can be shorter
  // than the count. The pair actions therefore test size() < 2 before they use s[0] and s[1].
  for (int i = 0; i < n && in >> x; i++)
    if (x >= 0 && CL->S && x < CL->S->nseq) v.push_back(x);
  return v;
}

// The order of a and b is part of the name, so a caller that accepts a result in either order has
// to build both paths. No separator is put between folder and name: get_cache_dir() must end with
// its own.
std::string cache_path(const std::string &a, const std::string &b, const char *suffix) {
  char *name = safe_cache_name((a + "_" + b + suffix).c_str());
  std::string path = std::string(get_cache_dir()) + name;
  vfree(name);
  return path;
}

// True when strtod consumes the whole text, so "50" and also "2.5" pass, while "sim", "OW2", an
// empty text and null do not.
bool whole_number(const char *text) {
  if (!text || !*text) return false;
  char *end = nullptr;
  strtod(text, &end);
  return end && *end == '\0';
}

// The aligned residue pairs of a sap result (first and second letters).
void read_sap_pairs(const std::string &file, std::string &a, std::string &b) {
  std::ifstream in(file);
  std::string line;
  int percent = 0;
  // Skips the header up to and including the line that holds the second word starting with
  // "Percent". A word starting with '*' ends the scan of its line, so words after it are not
  // counted.
  while (percent < 2 && std::getline(in, line)) {
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
      if (w[0] == '*') break;
      if (w.compare(0, 7, "Percent") == 0 && ++percent == 2) break;
    }
  }
  while (std::getline(in, line)) {
    std::string clean;
    for (char c : line)
      if (c != '*') clean += c;
    // Drops the summary lines among the pairs; "eighted" matches the word with a capital or a
    // small w, and inside a longer word.
    if (clean.find("eighted") != std::string::npos || clean.find("RMSd") != std::string::npos) continue;
    char x = 0, y = 0;
    // A pair line holds letter, number, number, number, letter once its stars are gone. The
    // starred formats store nothing, so a full line counts 2: "A 12 3.5 14 G" gives x = 'A' and y
    // = 'G'. A line without the last letter counts 1 and is passed over.
    if (sscanf(clean.c_str(), " %c %*d %*f %*d %c", &x, &y) == 2 && isalpha((unsigned char)x) &&
        isalpha((unsigned char)y)) {
      // Both strings grow together, so they have the same length and a[k] is aligned with b[k];
      // the identity count in sap_pair and the library written from them rely on this.
      a += x;
      b += y;
    }
  }
}

// Turns the aligned letters into a small two-sequence library file and reads that into CL. The
// sequences listed in it hold just the aligned residues, not the full sequences. The first letters
// (a) go under the name of s2 and the second ones (b) under s1, so a caller that swaps the
// sequences must swap both indices.
void add_pairs_as_library(Constraint_list *CL, int s1, int s2, const std::string &a, const std::string &b,
                          int weight) {
  const std::string lib = vtmpnam(nullptr);
  FILE *fp = vfopen(lib.c_str(), "w");
  const int n = (int)a.size();
  fprintf(fp, "! ZV_LIB_FORMAT_01\n2\n");
  fprintf(fp, "%s %d %s\n", CL->S->name[s2], n, a.c_str());
  fprintf(fp, "%s %d %s\n", CL->S->name[s1], n, b.c_str());
  fprintf(fp, "#1 2\n");
  // Residue k of one string pairs with residue k of the other, counted from 1. With n = 2 and
  // weight 80 the lines are "1 1 80 1 0" and "2 2 80 1 0".
  for (int k = 1; k <= n; k++) fprintf(fp, "%d %d %d 1 0\n", k, k, weight);
  fprintf(fp, "! CPU 0\n! SEQ_1_TO_N\n");
  vfclose(fp);
  read_constraint_list_file(CL, lib.c_str());
}

// Gives null for a missing template and for an empty name alike, so sap_pair needs one test to
// leave out a sequence without structure.
const char *template_name(Sequence *S, int i) {
  X_template *P = seq_has_template(S, i, "_P_");
  return P && P->template_name && P->template_name[0] ? P->template_name : nullptr;
}

// The atom that stands for a residue when RNA structures are turned into
// protein-like traces ("C3PRIME" by default).
std::string rna_atom;

// An RNA structure file rewritten as a protein-like trace into out.
bool rna2prot_pdb(const std::string &in, const std::string &out) {
  const std::string atom = rna_atom.empty() ? "C3PRIME" : rna_atom;
  return run_program_io("rnapdb2protpdb.pl", {atom, in}, nullptr, out.c_str(), true, nullptr) == 0;
}

// Structure file of sequence i normalised against its residues, copied to
// the cache folder as name (the caller removes it); an RNA structure (or
// any, while an atom name is set) is converted on the way.
bool structure_copy(Sequence *S, int i, const std::string &cache_name, bool rna) {
  const char *pdb = seq2P_template_file(S, i);
  if (!pdb) return false;
  char *normal = vtmpnam(nullptr);
  normalize_pdb_file(pdb, S->seq[i], normal);
  const std::string target = std::string(get_cache_dir()) + cache_name;
  if (rna || !rna_atom.empty()) return rna2prot_pdb(normal, target);
  // The two ways out report success differently, the copy with 1 and the conversion program with
  // status 0; both become true here.
  return util_copy(normal, target.c_str()) == 1;
}

// A method flag followed by a value as argument words: "no_name" or an
// empty flag gives the value alone, a flag ending in a blank two words.
void add_flag(std::vector<std::string> &args, const char *flag, const std::string &value) {
  std::string f = flag ? flag : "";
  if (f == "no_name") f.clear();
  // Each pass shortens the flag by four characters, so the loop ends even when the marker occurs
  // several times.
  for (size_t p; (p = f.find("&bnsp")) != std::string::npos;) f.replace(p, 5, " ");
  // With the value x.fa, "-i&bnsp" gives the two words "-i" and "x.fa", "-in=" gives the single
  // word "-in=x.fa", and "no_name" gives "x.fa". A flag of one blank also leaves just the value,
  // as the emptied flag is not pushed.
  if (!f.empty() && f.back() == ' ') {
    f.pop_back();
    if (!f.empty()) args.push_back(f);
    args.push_back(value);
  } else {
    args.push_back(f + value);
  }
}

// The words of a PARAM text ("&bnsp" read as a blank).
std::vector<std::string> param_words(const char *text) {
  std::string t = text ? text : "";
  for (size_t p; (p = t.find("&bnsp")) != std::string::npos;) t.replace(p, 5, " ");
  return command_words_of(t);
}

// Builds the command line as it would be typed, for failure messages. The programs themselves are
// started from the argument vector, so the quoting here has no effect on a run.
std::string call_text(const std::string &program, const std::vector<std::string> &args) {
  std::string text = program;
  for (const std::string &a : args) text += " " + shell_quote_text(a.c_str());
  return text;
}

// The structure file of sequence i reduced to its first chain (a temporary
// file), "" without one.
std::string reduced_structure(Sequence *S, int i) {
  const char *pdb = seq2P_template_file(S, i);
  if (!pdb || !pdb[0]) return "";
  const std::string out = vtmpnam(nullptr);
  run_program_io("extract_from_pdb", {"-infile", pdb, "-atom", "ALL", "-chain", "FIRST", "-nodiagnostic"}, nullptr,
                 out.c_str(), true, nullptr);
  return out;
}

// An unset type counts as neither DNA nor RNA. The match is exact, so callers that mean any
// nucleic type ask twice.
bool nucleic(Sequence *S, const char *type) { return S->type && strcmp(S->type, type) == 0; }

// The alignment of at least two rows a program wrote (a gap-free one reads
// as sequences), or null.
Alignment *read_program_aln(const std::string &file) {
  // The error code form of file_size keeps a file that vanishes between the two tests from
  // throwing; it is then treated as no alignment.
  std::error_code ec;
  if (!check_file_exists(file.c_str()) || std::filesystem::file_size(file, ec) == 0 || ec) return nullptr;
  // The format is recognised before main_read_aln is called, so an error text left by a program in
  // its output file comes back as null rather than reaching the reader.
  if (!is_aln(file.c_str()) && !is_seq(file.c_str())) return nullptr;
  Alignment *A = main_read_aln(file.c_str(), nullptr);
  // A single row has no pairs to give. free_aln hands back the alignment's sequences, which are
  // freed in turn; callers that receive an alignment release it the same way.
  if (A && A->nseq < 2) {
    free_sequence(free_aln(A), -1);
    return nullptr;
  }
  return A;
}

// Reads the alignment a program wrote, names its first two rows after a and
// b and adds its pairs to CL; false when there is no alignment to read.
bool add_program_aln(const std::string &file, Constraint_list *CL, int a, int b, const char *weight) {
  Alignment *A = read_program_aln(file);
  if (!A) return false;
  // Rows are matched by position, not by the names the program wrote: the first row must belong to
  // a and the second to b. Names are cut at 100 characters plus the final zero.
  snprintf(A->name[0], 101, "%s", CL->S->name[a]);
  snprintf(A->name[1], 101, "%s", CL->S->name[b]);
  // Rows after the second are left out of the library, because aln2constraint_list sees an
  // alignment of two.
  A->nseq = 2;
  aln2constraint_list(A, CL, weight);
  free_sequence(free_aln(A), -1);
  return true;
}

// Runs the generic method script; the call text goes to text.
int run_generic_method(const std::string &mode, ZV_method *M, const std::vector<std::string> &middle,
                       const std::vector<std::string> &tail, std::string &text) {
  // The order of the words is fixed: mode and method first, then the caller's middle part with the
  // file flags, the temporary folder, and the tail with further options.
  std::vector<std::string> args = {"-mode=" + mode, "-method=" + std::string(M->executable2)};
  args.insert(args.end(), middle.begin(), middle.end());
  args.push_back(std::string("-tmpdir=") + get_tmp_4_zorvak());
  args.insert(args.end(), tail.begin(), tail.end());
  text = call_text("zv_generic_method.pl", args);
  return run_program_io("zv_generic_method.pl", args, nullptr, nullptr, true, nullptr);
}

void need_executable2(ZV_method *M, const char *action, const char *what, const char *shown) {
  if (M->executable2[0]) return;
  printf_exit(EXIT_FAILURE, stderr, "\nERROR: %s requires %s: %s@EP@EXECUTABLE2@<method> [FATAL:%s]\n", action, what,
              shown, PROGRAM);
}

// Writes the message and returns; whether the run goes on is up to the caller. The pair actions
// mostly return CL unchanged, so one failed pair does not stop the others.
void report_failure(const char *action, const char *what, const std::string &text) {
  fprintf(stderr, "\n\t%s/%s failed:\n\t%s\n", action, what, text.c_str());
}

// The two structure pair actions that differ only in their mode.
Constraint_list *structure_files_pair(ZV_method *M, const std::vector<int> &s, Constraint_list *CL, const char *mode,
                                      bool convert_rna) {
  Sequence *S = CL->S;
  std::string r1 = reduced_structure(S, s[0]), r2 = reduced_structure(S, s[1]);
  // An empty name means that the sequence has no structure file; the pair is then left out without
  // a message.
  if (r1.empty() || r2.empty()) return CL;
  if (convert_rna && nucleic(S, "RNA"))
    for (std::string *r : {&r1, &r2}) {
      const std::string t = vtmpnam(nullptr);
      // The converted trace takes the place of the reduced file under the same name, so r1 and r2
      // stay valid as arguments. When the conversion fails the unconverted structure is passed on.
      if (rna2prot_pdb(*r, t)) rename(t.c_str(), r->c_str());
    }
  const std::string out = vtmpnam(nullptr);
  std::vector<std::string> middle;
  add_flag(middle, M->in_flag, r1);
  add_flag(middle, M->in_flag2, r2);
  add_flag(middle, M->out_flag, out);
  std::string text;
  run_generic_method(mode, M, middle, {}, text);
  // Success is judged by whether an alignment can be read from out, not by the status of the
  // script.
  if (!add_program_aln(out, CL, s[0], s[1], "sim")) report_failure(mode, M->executable2, text);
  return CL;
}

// One direction of a threading pair: the structure of a, the sequence of b.
void thread_pair2(ZV_method *M, int a, int b, Constraint_list *CL) {
  Sequence *S = CL->S;
  X_template *P = seq_has_template(S, a, "_P_");
  const char *pdb = seq2P_template_file(S, a);
  // Without a structure for a this direction is left out silently, so a pair with one structure
  // still gets the other direction from thread_pair.
  if (!P || !pdb || !pdb[0]) return;
  const std::string reduced = reduced_structure(S, a);
  const std::string seq = vtmpnam(nullptr), out = vtmpnam(nullptr);
  FILE *fp = vfopen(seq.c_str(), "w");
  fprintf(fp, ">%s\n%s\n", S->name[b], S->seq[b]);
  vfclose(fp);
  std::vector<std::string> middle;
  add_flag(middle, M->in_flag, seq);
  add_flag(middle, M->in_flag2, reduced);
  add_flag(middle, M->out_flag, out);
  std::string text;
  run_generic_method("thread_pair", M, middle, {}, text);
  if (!add_program_aln(out, CL, a, b, "sim")) report_failure("thread_pair", M->executable2, text);
}

// One side of a profile pair: its file, the key its rows' names hold and
// the residues its columns stand for.
struct Profile_side {
  std::string file, key, residues;
};

// Writes the side as FASTA. With a profile template, the consensus comes first under the
// sequence's name, followed by the profile rows; without one, the sequence stands alone. Each
// written row gets one extra '-' column at its end, which is not part of side.residues.
Profile_side write_profile_side(Sequence *S, int s, int k) {
  Profile_side side;
  side.file = vtmpnam(nullptr);
  FILE *fp = vfopen(side.file.c_str(), "w");
  Alignment *P = seq2R_template_profile(S, s);
  if (P) {
    char *cons = sub_aln2cons_seq_mat(P, P->nseq, nullptr, "blosum62mt");
    side.residues = cons ? cons : "";
    vfree(cons);
    // The key is a piece of the row names written below: "seq1" is found in "prf_seq1_0",
    // "prf_seq1_1" and so on. The key and the name format must be changed together, or
    // profile_side_row finds no rows.
    side.key = k == 1 ? "seq1" : "seq2";
    fprintf(fp, ">%s\n%s-\n", S->name[s], side.residues.c_str());
    for (int i = 0; i < P->nseq; i++) fprintf(fp, ">prf_seq%d_%d\n%s-\n", k, i, P->seq_al[i]);
  } else {
    side.residues = S->seq[s];
    side.key = S->name[s];
    fprintf(fp, ">%s\n%s-\n", S->name[s], S->seq[s]);
  }
  vfclose(fp);
  // Gaps are taken out because profile_side_row hands out one residue for each filled column:
  // "AC-GT" becomes "ACGT", and the third filled column gets G.
  std::string ungapped;
  for (char c : side.residues)
    if (c != '-' && c != '.') ungapped += c;
  side.residues = ungapped;
  return side;
}

// The row of one side in an alignment of the two profile files: a residue
// of the side's source in every column where one of its rows has one.
std::string profile_side_row(Alignment *A, const Profile_side &side) {
  std::string row;
  size_t next = 0;
  // Walks the columns and takes the next residue where a row of this side has a letter. If the
  // side's rows read "A-C" and "--C" and its residues are "AC", the result is "A-C". A filled
  // column after the residues have run out gets '-', so the row is as long as the alignment in
  // each case.
  for (int c = 0; c < A->len_aln; c++) {
    bool filled = false;
    for (int i = 0; i < A->nseq && !filled; i++)
      filled = strstr(A->name[i], side.key.c_str()) && A->seq_al[i][c] != '-';
    row += filled && next < side.residues.size() ? side.residues[next++] : '-';
  }
  return row;
}

// The structure aligner's pair list lives until the process ends.
void release_structure_pair_list(int) { set_constraint_list4align_pdb(nullptr, 0, nullptr, nullptr, nullptr); }

}  // namespace

// Keeps letters, digits, '.', '_' and '-' and turns the rest into '_', so no slash remains and the
// name stays a single path component: "a|b/c d" becomes "a_b_c_d". The result is a new string that
// the caller frees, as cache_path does with vfree.
char *safe_cache_name(const char *name) {
  std::string s = name ? name : "";
  for (char &c : s)
    if (!isalnum((unsigned char)c) && c != '.' && c != '_' && c != '-') c = '_';
  // An underscore goes before a leading dot, so ".x" becomes "_.x" and neither "." nor ".." can
  // result; an empty or null name becomes "_".
  if (s.empty() || s[0] == '.') s.insert(s.begin(), '_');
  return new_string(s);
}

// A numeric weight is used as it is; otherwise the weight is the percentage of identical pairs,
// cut to an integer. With same = 30 and n = 120 it is 25, and "OW3" makes it 75. No pairs at all
// give 0, which also avoids the division by zero.
int sap_weight(const char *weight, int same, int n) {
  if (whole_number(weight)) return atoi(weight);
  int w = n > 0 ? 100 * same / n : 0;
  if (weight && strncmp(weight, "OW", 2) == 0) w *= atoi(weight + 2);
  return w;
}

// Uses a sap result from the cache folder if there is one for these two templates in either order,
// runs sap otherwise, and adds the aligned residues to CL with one weight for the whole pair. CL
// comes back unchanged when a template is missing or sap gives no usable result.
Constraint_list *sap_pair(const char *seq, const char *weight, Constraint_list *CL) {
  std::vector<int> s = pair_of(seq, CL);
  if (s.size() < 2) return CL;
  Sequence *S = CL->S;
  int s1 = s[0], s2 = s[1];
  const char *t1 = template_name(S, s1), *t2 = template_name(S, s2);
  if (!t1 || !t2) return CL;
  const char *env = getenv("SAP_4_ZORVAK");
  const std::string program = resolve_program(env && env[0] ? env : "sap");
  const bool rna = nucleic(S, "RNA");
  std::string result = cache_path(t1, t2, ".sap_results");
  const std::string swapped = cache_path(t2, t1, ".sap_results");
  // A result kept for the other order has its letter columns the other way round, so s1 and s2 are
  // exchanged along with the file name. Without the swap each residue would be filed under the
  // wrong sequence.
  if (!is_sap_file(result.c_str()) && is_sap_file(swapped.c_str())) {
    result = swapped;
    std::swap(s1, s2);
  } else if (!is_sap_file(result.c_str())) {
    // The process number and a random part keep the structure copies of children that work in the
    // same cache folder apart.
    const std::string tag = std::to_string(getpid()) + "_" + std::to_string(rand() % 10000);
    const std::string c1 = tag + "_1.sap_tmp", c2 = tag + "_2.sap_tmp";
    const bool ready = structure_copy(S, s1, c1, rna) && structure_copy(S, s2, c2, rna);
    const char *cache = get_cache_dir();
    // The copies are named without a path, since structure_copy puts them in the cache folder that
    // is handed over as the last argument. If a copy could not be made or the program is not
    // found, nothing runs and the test of the result below leads to the warning.
    if (ready && !program.empty())
      run_program_io(program.c_str(), {c1, c2}, nullptr, result.c_str(), true, cache[0] ? cache : nullptr);
    // The copies are removed whether or not sap ran, including the first one when the second could
    // not be made.
    for (const std::string &c : {c1, c2}) remove((std::string(get_cache_dir()) + c).c_str());
    if (is_sap_file(result.c_str())) {
      // A good result stays in the cache folder for later runs unless removal of files is switched
      // on.
      if (flag_file2remove_is_on()) add2file2remove_list(result.c_str());
      remove((std::string(get_cache_dir()) + "super.pdb").c_str());
    } else {
      add_warning(stderr, "SAP failed to align: %s against %s [%s:WARNING]\n", seq2P_template_file(S, s1),
                  seq2P_template_file(S, s2), PROGRAM);
      // A file that is not a proper sap result is listed for removal, so it does not stay behind
      // in the cache folder.
      if (check_file_exists(result.c_str())) add2file2remove_list(result.c_str());
      return CL;
    }
  }
  std::string a, b;
  read_sap_pairs(result, a, b);
  int same = 0;
  for (size_t k = 0; k < a.size(); k++) same += a[k] == b[k];
  if (!a.empty()) add_pairs_as_library(CL, s1, s2, a, b, sap_weight(weight, same, (int)a.size()));
  // For RNA the result is not kept, so the next call for the pair runs sap again.
  if (rna) remove(result.c_str());
  return CL;
}

// Aligns the profile templates of both sequences with hhalign and takes the residue pairs from its
// table. A sequence without a profile leaves its input file empty.
Constraint_list *hh_pair(const char *seq, Constraint_list *CL) {
  std::vector<int> s = pair_of(seq, CL);
  if (s.size() < 2) return CL;
  const std::string f1 = vtmpnam(nullptr), f2 = vtmpnam(nullptr), table = vtmpnam(nullptr);
  const std::string files[2] = {f1, f2};
  for (int k = 0; k < 2; k++) {
    FILE *fp = vfopen(files[k].c_str(), "w");
    if (Alignment *P = seq2R_template_profile(CL->S, s[(size_t)k]))
      for (int i = 0; i < P->nseq; i++) {
        std::string row = P->seq_al[i];
        // Letter case tells match from insert states in the HH-suite's own alignment formats, so
        // the rows are written in capitals throughout.
        for (char &c : row) c = (char)toupper((unsigned char)c);
        fprintf(fp, ">%s\n%s\n", P->name[i], row.c_str());
      }
    vfclose(fp);
  }
  // The table written through -atab is what gets read; the normal report goes to /dev/null.
  run_program_io("hhalign", {"-v", "0", "-i", f1, "-t", f2, "-atab", table, "-global", "-M", "100", "-cons"}, nullptr,
                 "/dev/null", true, nullptr);
  hhalign_table2list(table.c_str(), s[0], s[1], CL);
  return CL;
}

// Adds one entry for each readable table line and returns their number. A table that is missing,
// empty or without a column line gives 0 and leaves CL as it was.
int hhalign_table2list(const char *table, int s1, int s2, Constraint_list *CL) {
  std::ifstream in(table);
  std::string line;
  if (!std::getline(in, line)) return 0;
  // hhsuite 3 writes the hit's name and a line on the secondary structure
  // before the column line ("i j score SS probab")
  if (line.find("score") == std::string::npos && line.find("probab") == std::string::npos) {
    std::string header;
    while (std::getline(in, header) && header.find("score") == std::string::npos) {
    }
    // The stream has failed when the file ended before a column line was found.
    if (!in) return 0;
    line = header;
  }
  const bool probab = line.find("probab") != std::string::npos;
  int n = 0;
  while (std::getline(in, line)) {
    int i = 0, j = 0;
    float x, y, p = 0.5f;
    const int got = probab ? sscanf(line.c_str(), "%d %d %f %f %f", &i, &j, &x, &y, &p)
                           : sscanf(line.c_str(), "%d %d %f %f", &i, &j, &x, &y);
    // A line counts only with all the numbers its layout calls for, five with a probab column and
    // four without; blank or other lines are passed over.
    if (got < (probab ? 5 : 4)) continue;
    if (!probab) p = 0.5f;
    // The 5 is the number of field and value pairs that follow. Column i belongs to s1, the -i
    // input of hhalign, and j to s2; the entry is stored with s2 first. A probability of 0.75
    // gives weight 750, and a table without that column gives 500 for each pair.
    add_list_entry2list(CL, 5, SEQ1, s2, R1, j, SEQ2, s1, R2, i, WE, (int)(p * 1000));
    n++;
  }
  return n;
}

Constraint_list *srap_pair(const char *seq, const char *weight, Constraint_list *CL) {
  // While rna_atom is set, structure_copy converts each structure, whatever the sequence type. It
  // is shared by the whole file, so it has to be cleared after the call or later sap_pair jobs in
  // this process would convert protein structures too.
  rna_atom = "C3PRIME";
  CL = sap_pair(seq, weight, CL);
  rna_atom.clear();
  return CL;
}

Constraint_list *rnapdb_pair(ZV_method *M, const char *seq, Constraint_list *CL) {
  need_executable2(M, "rnapdb_pair", "a structural alignment method", "rnapdb_pair");
  std::vector<int> s = pair_of(seq, CL);
  // The structures go to the method as they are; pdb_pair differs by having RNA ones converted to
  // protein-like traces first.
  return s.size() < 2 ? CL : structure_files_pair(M, s, CL, "rnapdb_pair", false);
}

Constraint_list *pdb_pair(ZV_method *M, const char *seq, Constraint_list *CL) {
  need_executable2(M, "pdb_pair", "a structural alignment method", "pdb_pair");
  std::vector<int> s = pair_of(seq, CL);
  if (s.size() < 2 || !seq2P_template_file(CL->S, s[0]) || !seq2P_template_file(CL->S, s[1])) return CL;
  return structure_files_pair(M, s, CL, "pdb_pair", true);
}

// Runs the method in both directions, each structure against the other's sequence, so a pair with
// two structures can give two alignments, both added to CL.
Constraint_list *thread_pair(ZV_method *M, const char *seq, Constraint_list *CL) {
  need_executable2(M, "thread_pair", "a threading method", "pdb_pair");
  std::vector<int> s = pair_of(seq, CL);
  if (s.size() < 2) return CL;
  thread_pair2(M, s[0], s[1], CL);
  thread_pair2(M, s[1], s[0], CL);
  return CL;
}

Constraint_list *pdbid_pair(ZV_method *M, const char *seq, Constraint_list *CL) {
  need_executable2(M, "pdbid_pair", "a structural alignment method", "pdb_pair");
  std::vector<int> s = pair_of(seq, CL);
  if (s.size() < 2) return CL;
  char *id1 = seq2P_pdb_id(CL->S, s[0]), *id2 = seq2P_pdb_id(CL->S, s[1]);
  // This action works on structure identifiers instead of files; a pair in which either one is
  // missing or not a PDB name is left out.
  if (!id1 || !id2 || !is_pdb_name(id1) || !is_pdb_name(id2)) return CL;
  const std::string out = vtmpnam(nullptr);
  std::vector<std::string> middle;
  add_flag(middle, M->in_flag, id1);
  add_flag(middle, M->in_flag2, id2);
  add_flag(middle, M->out_flag, out);
  const char *email = getenv("EMAIL");
  middle.push_back(std::string("-email=") + (email ? email : ""));
  middle.push_back(std::string("-cache=") + get_cache_dir());
  std::string text;
  run_generic_method("pdbid_pair", M, middle, {}, text);
  // an empty result adds nothing; no result at all is a failed run
  std::error_code ec;
  const auto size = std::filesystem::file_size(out, ec);
  // A missing file sets ec and is reported, an empty one is accepted silently, and one with
  // content is reported when no alignment can be read from it.
  if (ec || (size > 0 && !add_program_aln(out, CL, s[0], s[1], "sim")))
    report_failure("pdb_pair", M->executable2, text);
  return CL;
}

Constraint_list *profile_pair(ZV_method *M, const char *seq, Constraint_list *CL) {
  // hhalign has its own route that bypasses the generic script, so param and the file flags of the
  // method are not used for it.
  if (!strcmp(M->executable2, "hhalign")) return hh_pair(seq, CL);
  if (!M->executable2[0])
    fprintf(stderr, "\nERROR: profile_pair requires a method: thread_pair@EP@executable2@<method> [FATAL:%s]\n",
            PROGRAM);
  std::vector<int> s = pair_of(seq, CL);
  if (s.size() < 2) return CL;
  Sequence *S = CL->S;
  const Profile_side side1 = write_profile_side(S, s[0], 1), side2 = write_profile_side(S, s[1], 2);
  const std::string out = vtmpnam(nullptr);
  std::vector<std::string> middle;
  add_flag(middle, M->in_flag, side1.file);
  add_flag(middle, M->in_flag2, side2.file);
  add_flag(middle, M->out_flag, out);
  std::string param;
  // Blanks and newlines are removed so that the parameters travel as one word: "-a 1 -b 2" becomes
  // "-param=-a1-b2".
  for (const char *p = M->param; p && *p; p++)
    if (*p != ' ' && *p != '\n') param += *p;
  middle.push_back("-param=" + param);
  std::string text;
  run_generic_method("profile_pair", M, middle, {}, text);
  // No output file at all ends the process, whereas a file that holds neither a library nor an
  // alignment is reported and leaves CL unchanged.
  if (!check_file_exists(out.c_str())) {
    report_failure("profile_pair", M->executable2, text);
    myexit(EXIT_FAILURE);
  }
  if (is_lib(out.c_str())) return read_constraint_list_file(CL, out.c_str());
  Alignment *A = read_program_aln(out);
  if (!A) {
    report_failure("profile_pair", M->executable2, text);
    return CL;
  }
  // The result aligns whole profiles, with several rows for each side. It is reduced to two rows
  // that carry the residues of the two sequences, written as FASTA and read back like any pair
  // alignment.
  const std::string pair = vtmpnam(nullptr);
  FILE *fp = vfopen(pair.c_str(), "w");
  fprintf(fp, ">%s\n%s\n>%s\n%s\n", S->name[s[0]], profile_side_row(A, side1).c_str(), S->name[s[1]],
          profile_side_row(A, side2).c_str());
  vfclose(fp);
  free_sequence(free_aln(A), -1);
  add_program_aln(pair, CL, s[0], s[1], "sim");
  return CL;
}

Constraint_list *lsqman_pair(const char *seq, Constraint_list *CL) {
  std::vector<int> s = pair_of(seq, CL);
  if (s.size() < 2) return CL;
  Sequence *S = CL->S;
  const std::string result = cache_path(S->name[s[0]], S->name[s[1]], ".lsqman_aln");
  // The kept file is read once just to see whether it holds a usable alignment; add_program_aln
  // reads it again at the end, as it does after a fresh run.
  Alignment *kept = read_program_aln(result);
  if (kept) free_sequence(free_aln(kept), -1);
  if (!kept) {
    const std::string seq_file = vtmpnam(nullptr);
    FILE *fp = vfopen(seq_file.c_str(), "w");
    fprintf(fp, ">%s\n%s\n", S->name[s[0]], S->seq[s[1]]);
    vfclose(fp);
    const std::vector<std::string> args = {"-pdb", S->name[s[0]], "-pep", seq_file};
    bool done = false;
    // Up to ten runs are made, each writing the same result file, until an alignment can be read
    // from it. The command is printed after the first failure only.
    for (int run = 0; run < 10 && !done; run++) {
      run_program_io("lsqman", args, nullptr, result.c_str(), true, nullptr);
      if (Alignment *A = read_program_aln(result)) {
        free_sequence(free_aln(A), -1);
        done = true;
        break;
      }
      fprintf(stderr, "\n\tlsqman failed: will be retried");
      if (run == 0) fprintf(stderr, "\n\t%s", call_text("lsqman", args).c_str());
    }
    if (!done) {
      fprintf(stderr, "\nCould not run Fugue: will replace it with slow_pair\n");
      // The unusable file is removed, and null is returned where other failed pairs return CL.
      // run_outside_pair_action passes it on as the result, so its caller must be ready for a null
      // list.
      remove(result.c_str());
      return nullptr;
    }
    remove(seq_file.c_str());
  }
  add_program_aln(result, CL, s[0], s[1], "100");
  return CL;
}

Constraint_list *align_pdb_pair(const char *seq, const char *dp_mode, const char *hasch_mode, const char *param_file,
                                Constraint_list *CL, Job_ZV *job) {
  std::vector<int> s = pair_of(seq, CL);
  if (s.size() < 2) return CL;
  Sequence *S = CL->S;
  // The alignment mode is part of the cache name, so results of align_pdb_pair and lalign_pdb_pair
  // for the same pair are kept apart.
  const std::string suffix = std::string(".") + dp_mode + ".align_pdb";
  const std::string name = cache_path(S->name[s[0]], S->name[s[1]], suffix.c_str());
  // Either order will do, because a library file names its sequences itself.
  for (const std::string &f : {name, cache_path(S->name[s[1]], S->name[s[0]], suffix.c_str())})
    if (check_file_exists(f.c_str()) && is_lib(f.c_str())) return read_constraint_list_file(CL, f.c_str());
  add_exit_step(release_structure_pair_list);
  // The structure aligner is set up in two steps, first for s[0] and then for s[1]; the list to
  // align with is the one the second call returns.
  set_constraint_list4align_pdb(CL, s[0], dp_mode, hasch_mode, param_file);
  ZV_method *M = job->param->ZVM;
  Constraint_list *own = M->pw_cl;
  Constraint_list *pair = set_constraint_list4align_pdb(CL, s[1], dp_mode, hasch_mode, param_file);
  // fast_pair works from the method record, so the pair's own list is lent to it for this one
  // call. The old list must be put back afterwards, since the record goes on to serve other jobs.
  M->pw_cl = pair;
  auto pair_index = pair->residue_index;
  Alignment *A = fast_pair(job);
  pair->residue_index = pair_index;  // fast_pair lends it the job's index
  M->pw_cl = own;  // the pair list stays with the structure scores
  // Cuts the link to the pair list before the alignment is written, added to CL and freed.
  A->CL = nullptr;
  char weight[] = "100";
  // Stores the pairs as a library under the name looked up at the start, so a later run reads them
  // instead of aligning again.
  output_constraints(name.c_str(), weight, A);
  aln2constraint_list(A, CL, "100");
  // The alignment may be the job's own, which stays with the job; a different one is freed here.
  if (A != job->io->aln) free_aln(A);
  return CL;
}

Constraint_list *align_pdb_pair_2(const char *seq, Constraint_list *CL) {
  std::vector<int> s = pair_of(seq, CL);
  if (s.size() < 2) return CL;
  const char *align = getenv("ALIGN_4_ZORVAK"), *program = getenv("ALIGN_PDB_4_ZORVAK");
  // The program named by ALIGN_PDB_4_ZORVAK is taken if ALIGN_4_ZORVAK is set as well and the file
  // exists; otherwise align_pdb is called by its plain name.
  const std::string pg = align && program && check_file_exists(program) ? program : "align_pdb";
  // Just the file name of a temporary path is used, to get an unused name inside the cache folder.
  // Unlike the result of align_pdb_pair, this file is removed after reading.
  char *base = path2filename(vtmpnam(nullptr));
  const std::string out = std::string(get_cache_dir()) + base;
  vfree(base);
  const std::vector<std::string> args = {"-in", std::string("P") + CL->S->file[s[0]], std::string("P") + CL->S->file[s[1]],
                                         "-gapopen=-40", "-max_delta=2.5", "-gapext=0", "-scale=0",
                                         "-hasch_mode=hasch_ca_trace_bubble", "-maximum_distance=10",
                                         "-output", "pdb_constraint_list", "-outfile", "stdout"};
  run_program_io(pg.c_str(), args, nullptr, out.c_str(), true, nullptr);
  if (check_file_exists(out.c_str()) && is_lib(out.c_str())) read_constraint_list_file(CL, out.c_str());
  remove(out.c_str());
  return CL;
}

Constraint_list *seq_msa(ZV_method *M, const char *seq, Constraint_list *CL) {
  Sequence *S = CL->S;
  // The database is built from all the sequences on the first call and remembered in S, so later
  // jobs in the same process reuse it.
  if (!S->blastdb) {
    S->blastdb = vtmpnam(nullptr);
    seq2blastdb(S->blastdb, S);
  }
  // The list can hold more than two sequences here, a whole chunk, and all of them go into one
  // input file.
  std::vector<int> list = pair_of(seq, CL);
  const std::string in_file = vtmpnam(nullptr), out = vtmpnam(nullptr);
  FILE *fp = vfopen(in_file.c_str(), "w");
  for (int i : list) fprintf(fp, ">%s\n%s\n", S->name[i], S->seq[i]);
  vfclose(fp);
  std::vector<std::string> tail;
  if (strstr(M->executable2, "blast")) {
    tail.push_back(std::string("-database=") + S->blastdb);
    // the chunks of an "o2a" method share the masters: the script takes a
    // pair of two masters from the search of the first one only
    if (strstr(M->aln_mode, "o2a") && CL->master && std::count(CL->master, CL->master + S->nseq, 0) > 0) {
      const std::string masters = vtmpnam(nullptr);
      FILE *mp = vfopen(masters.c_str(), "w");
      for (int i = 0; i < S->nseq; i++)
        if (CL->master[i]) fprintf(mp, ">%s\n%s\n", S->name[i], S->seq[i]);
      vfclose(mp);
      tail.push_back("-masters=" + masters);
    }
  }
  // The search program follows from the sequence type and is written into the method record,
  // because run_generic_method takes its -method value from there.
  snprintf(M->executable2, sizeof M->executable2, "%s",
           nucleic(S, "DNA") || nucleic(S, "RNA") ? "blastn" : "blastp");
  // The words come out as param1, input file, param2, output file; param goes to the tail, after
  // the database and masters options.
  std::vector<std::string> middle = param_words(M->param1);
  add_flag(middle, M->in_flag, in_file);
  for (const std::string &w : param_words(M->param2)) middle.push_back(w);
  add_flag(middle, M->out_flag, out);
  for (const std::string &w : param_words(M->param)) tail.push_back(w);
  std::string text;
  run_generic_method(M->executable, M, middle, tail, text);
  // The method's out_mode decides how the result is read. With a mode other than these four
  // nothing is read and CL comes back unchanged.
  const std::string mode = M->out_mode;
  if (mode == "aln" || mode == "A") {
    Alignment *A = read_program_aln(out);
    if (A) {
      // The rows keep the names the program wrote, unlike in add_program_aln, so these must be the
      // sequence names from the input file.
      aln2constraint_list(A, CL, "sim");
      free_sequence(free_aln(A), -1);
    } else {
      report_failure("seq_msa", M->executable2, text);
    }
  } else if (mode == "fL" || mode == "lib") {
    if (check_file_exists(out.c_str()) && is_lib(out.c_str())) return read_constraint_list_file(CL, out.c_str());
    report_failure("seq_msa", M->executable2, text);
  }
  return CL;
}

namespace {

// The method names this aligner itself as its outside program.
bool own_program(ZV_method *M) { return M->executable2[0] && strcasecmp(M->executable2, PROGRAM) == 0; }

const char *hasch_mode_of(Constraint_list *CL) {
  return CL->align_pdb_hasch_mode[0] ? CL->align_pdb_hasch_mode : "hasch_ca_trace_bubble";
}

// The built-in structure and threading records run the aligner's own
// structure aligner on the structure templates of the pair; a threading
// pair with one structure only is aligned as two sequences.
Constraint_list *own_structure_pair(const char *seq, Constraint_list *CL, Job_ZV *job, bool threading) {
  std::vector<int> s = pair_of(seq, CL);
  if (s.size() < 2) return CL;
  const char *f1 = seq2P_template_file(CL->S, s[0]), *f2 = seq2P_template_file(CL->S, s[1]);
  const bool both = f1 && f1[0] && f2 && f2[0];
  // With two structures the pair goes to the structure aligner, with one it goes on only for
  // threading, and with none CL is returned as it is.
  if (!both && !(threading && ((f1 && f1[0]) || (f2 && f2[0])))) return CL;
  if (both) {
    // Both structure files are recorded under the sequence names before the alignment starts.
    remember_pdb_struc(CL->S->name[s[0]], f1);
    remember_pdb_struc(CL->S->name[s[1]], f2);
    return align_pdb_pair(seq, "gotoh_pair_wise", hasch_mode_of(CL), CL->align_pdb_param_file, CL, job);
  }
  Sequence *S = CL->S;
  const bool dna = nucleic(S, "DNA") || nucleic(S, "RNA");
  Alignment *A = align_two_sequences(S->seq[s[0]], S->seq[s[1]], dna ? "dna_idmat" : "blosum62mt", -10, -1,
                                     "myers_miller_pair_wise");
  // The rows get the names of the two sequences, so that their pairs can be filed under them in
  // CL.
  snprintf(A->name[0], 101, "%s", S->name[s[0]]);
  snprintf(A->name[1], 101, "%s", S->name[s[1]]);
  aln2constraint_list(A, CL, "sim");
  free_aln(A);
  return CL;
}

}  // namespace

// Picks the action by the method's executable name. It returns 1 when the name is one of these,
// even if the pair itself added nothing, and 0 for other names, with *result left untouched.
int run_outside_pair_action(Job_ZV *job, Constraint_list **result) {
  ZV_method *M = job->param->ZVM;
  Constraint_list *CL = job->io->CL;
  const char *name = M->executable;
  if (!strcmp(name, "sap_pair")) {
    *result = sap_pair(job->param->seq_c, M->weight, CL);
    return 1;
  }
  const char *seq = job->param->seq_c;
  const std::string n = name;
  if (n == "profile_pair" || n == "hh_pair") {
    *result = profile_pair(M, seq, CL);
  } else if ((n == "thread_pair" || n == "pdb_pair") && own_program(M)) {
    *result = own_structure_pair(seq, CL, job, n == "thread_pair");
  } else if (n == "thread_pair" || n == "fugue_pair") {
    *result = thread_pair(M, seq, CL);
  } else if (n == "pdb_pair") {
    *result = pdb_pair(M, seq, CL);
  } else if (n == "rnapdb_pair") {
    *result = rnapdb_pair(M, seq, CL);
  } else if (n == "pdbid_pair") {
    *result = pdbid_pair(M, seq, CL);
  } else if (n == "lsqman_pair") {
    *result = lsqman_pair(seq, CL);
  } else if (n == "align_pdb_pair" || n == "lalign_pdb_pair") {
    *result = align_pdb_pair(seq, n == "align_pdb_pair" ? "gotoh_pair_wise" : "sim_pair_wise_lalign",
                             hasch_mode_of(CL), CL->align_pdb_param_file, CL, job);
  } else if (n == "align_pdb_pair_2") {
    *result = align_pdb_pair_2(seq, CL);
  } else if (n == "seq_msa") {
    *result = seq_msa(M, seq, CL);
  } else {
    return 0;
  }
  return 1;
}

// Hands the dispatcher above to the hook through which these actions are reached; this has to
// happen before jobs that name them are run.
void connect_outside_pair_actions() { connect_outside_pair_action(run_outside_pair_action); }
