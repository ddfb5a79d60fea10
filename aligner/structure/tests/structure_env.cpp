/*
 * Gives the structure tests one started aligner and generated chains to analyse. A global test
 * environment makes a private folder, starts the aligner in it and removes the folder after the
 * tests; write_file puts its files there, so it must run after that start. Point sets are
 * generated, moved or jittered, written as PDB text and read back as traces by Structured_aln,
 * which ties them to an alignment and runs the analysis into a report file.
 */
#include "structure_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "structure/ca_trace.h"
#include "structure/qarex_report.h"
#include "formats/aln_readers.h"
#include "library/constraint_list.h"
#include "msa/two_sequences.h"
#include "records/alignment.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "system/tests/process_test_start.h"

namespace {

std::string g_dir;

class Started_aligner : public testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "zv_analyses.XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(&pattern[0])) abort();
    g_dir = pattern + "/";
    start_in(g_dir);
    connect_pair_services();
  }
  void TearDown() override {
    // The error_code form of remove_all reports instead of throwing, so a failed removal does not
    // end the test run.
    std::error_code ec;
    if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ec);
  }
};

// Registered during static initialisation, before the tests run; googletest takes ownership and
// deletes the object.
testing::Environment *const started = testing::AddGlobalTestEnvironment(new Started_aligner);

const char *three_letter(char c) {
  static const char *const names[26] = {"ALA", "XXX", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE",
                                        "XXX", "LYS", "LEU", "MET", "ASN", "XXX", "PRO", "GLN", "ARG",
                                        "SER", "THR", "XXX", "VAL", "TRP", "XXX", "TYR", "XXX"};
  return c >= 'A' && c <= 'Z' ? names[c - 'A'] : "XXX";
}

}  // namespace

std::string run_folder() { return g_dir; }

std::string test_data(const std::string &name) { return std::string(ZV_ANALYSES_TEST_DATA) + "/" + name; }

std::vector<Point> helix(int n) {
  std::vector<Point> p;
  for (int i = 0; i < n; i++) {
    const double a = i * 40.0 * M_PI / 180.0;
    p.push_back({5.5 * cos(a), 5.5 * sin(a), 0.6 * i});
  }
  return p;
}

std::vector<Point> rotate_translate(const std::vector<Point> &p) {
  const double a = 0.7, b = -1.1;
  std::vector<Point> out;
  for (const Point &q : p) {
    // Turns by a about z, then by b about x, then shifts: a rigid motion, so distances between
    // points change only by rounding.
    const double x1 = q.x * cos(a) - q.y * sin(a), y1 = q.x * sin(a) + q.y * cos(a), z1 = q.z;
    const double y2 = y1 * cos(b) - z1 * sin(b), z2 = y1 * sin(b) + z1 * cos(b);
    out.push_back({x1 + 12.5, y2 - 4.25, z2 + 7.0});
  }
  return out;
}

std::vector<Point> perturb(const std::vector<Point> &p, double d, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-d, d);
  std::vector<Point> out;
  // Braces evaluate their items left to right, so the draws go to x, y, z in that order and a seed
  // gives repeatable points.
  for (const Point &q : p) out.push_back({q.x + u(gen), q.y + u(gen), q.z + u(gen)});
  return out;
}

std::string write_pdb(const std::string &name, const std::string &seq, const std::vector<Point> &ca, bool backbone,
                      int first) {
  std::ostringstream out;
  out << "HEADER    GENERATED CHAIN                         01-JAN-00   1ZVS\n";
  int serial = 1;
  auto atom = [&](const char *atom_name, char res, int num, double x, double y, double z) {
    char line[100];
    // PDB fields sit in fixed columns: residue number in 23-26, x from 31, element in 78. Changing
    // a width shifts every later field.
    snprintf(line, sizeof line, "ATOM  %5d  %-3s %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00           %c\n", serial++,
             atom_name, three_letter(res), num, x, y, z, atom_name[0]);
    out << line;
  };
  // Stops at the shorter of seq and ca.
  for (size_t i = 0; i < seq.size() && i < ca.size(); i++) {
    const Point &p = ca[i];
    const int num = first + (int)i;
    if (backbone) atom("N", seq[i], num, p.x - 1.0, p.y + 0.6, p.z - 0.5);
    atom("CA", seq[i], num, p.x, p.y, p.z);
    if (backbone) {
      atom("C", seq[i], num, p.x + 1.1, p.y + 0.4, p.z + 0.6);
      atom("CB", seq[i], num, p.x + 0.3, p.y - 1.4, p.z + 0.2);
    }
  }
  out << "END\n";
  return write_file(name, out.str());
}

std::string write_file(const std::string &name, const std::string &text) {
  const std::string path = g_dir + name;
  // The temporary stream closes at the end of this statement, so the text is on file before the
  // path is returned.
  std::ofstream(path) << text;
  return path;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Structured_aln::Structured_aln(const std::string &tag, const std::vector<std::string> &rows,
                               const std::vector<std::vector<Point>> &points)
    : P(declare_pdb_param()) {
  std::string fasta;
  for (size_t i = 0; i < rows.size(); i++) fasta += ">s" + std::to_string(i) + "\n" + rows[i] + "\n";
  A = main_read_aln(write_file(tag + ".aln", fasta).c_str(), nullptr);
  // keep the case of the rows as written
  for (size_t i = 0; i < rows.size(); i++) snprintf(A->seq_al[i], rows[i].size() + 1, "%s", rows[i].c_str());
  Constraint_list *CL = declare_constraint_list_simple(A->S);
  CL->ca_trace = static_cast<Ca_trace **>(vcalloc((size_t)A->S->nseq, sizeof(Ca_trace *)));
  for (size_t i = 0; i < points.size(); i++) {
    if (points[i].empty()) continue;
    // Points belong to residues, not columns: the row "AC-d" gives "ACD" and takes three points.
    std::string residues;
    for (char c : rows[i])
      if (isalpha((unsigned char)c)) residues += (char)toupper((unsigned char)c);
    const std::string pdb = write_pdb(tag + std::to_string(i) + ".pdb", residues, points[i]);
    Ca_trace *T = read_ca_trace(pdb.c_str(), "ATOM");
    trim_ca_trace(T, A->S->seq[i]);
    T->pdb_param = P;
    CL->ca_trace[i] = T;
  }
  A->CL = CL;
  EA = copy_aln(A, nullptr);
  // The traces hold the pointer P, so they see these values although they are set later.
  P->n_excluded_nb = 6;
  P->similarity_threshold = 70;
  P->md_threshold = 1;
  P->maximum_distance = 10;
  P->filter = 1;
  snprintf(P->local_mode, 1025, "sphere");
  snprintf(P->color_mode, 1025, "qarex");
}
// Traces go first, while A still gives their number; ca_trace is nulled so that the list holds no
// dangling pointer. free_aln(A) hands back the sequences, which are freed next, and the shared P
// goes last.
Structured_aln::~Structured_aln() {
  Constraint_list *CL = A->CL;
  for (int i = 0; i < A->S->nseq; i++) free_ca_trace(CL->ca_trace[i]);
  vfree(CL->ca_trace);
  CL->ca_trace = nullptr;
  free_constraint_list(CL);
  free_aln(EA);
  free_sequence(free_aln(A), -1);
  free_pdb_param(P);
}
std::string Structured_aln::report(const std::string &name) {
  const std::string file = run_folder() + name;
  analyse_pdb(A, EA, file.c_str());
  return read_file(file);
}
