#pragma once
// Shared start of the structure tests: one started aligner (lock, temporary
// and work folders in a private folder removed at the end) with the
// two-sequence aligner connected, and small generated chains written as
// PDB files.
#include <string>
#include <vector>

struct Alignment;
struct Pdb_param;

struct Point {
  double x, y, z;
};

std::string run_folder();  // private folder of the run, ending in '/'
std::string test_data(const std::string &name);  // a file of tests/data

// Alpha-carbons of a wide, flat coil (3.8 Angstrom steps, nine residues a
// turn, turns 5.4 Angstrom apart), n residues.
std::vector<Point> helix(int n);
// The same points turned about an axis and moved.
std::vector<Point> rotate_translate(const std::vector<Point> &p);
// Each coordinate moved by a fixed pseudo-random amount of at most d.
std::vector<Point> perturb(const std::vector<Point> &p, double d, unsigned seed);
// A PDB file (chain A, numbered from first) in the run folder: one residue
// per letter of seq at the points; with backbone, N, C and CB atoms around
// each alpha-carbon too. Returns its path.
std::string write_pdb(const std::string &name, const std::string &seq, const std::vector<Point> &ca,
                      bool backbone = false, int first = 1);
// A text file in the run folder; returns its path.
std::string write_file(const std::string &name, const std::string &text);
std::string read_file(const std::string &path);

// An alignment of the rows (FASTA, case kept) whose sequences get traces
// read from generated PDB files of the points (no points: no trace), on a
// private list; EA a copy. Parameters: 6 excluded neighbours, sphere of
// 10 Angstrom, thresholds 70 % and 1 Angstrom, filter 1, colour "qarex".
struct Structured_aln {
  Alignment *A = nullptr, *EA = nullptr;
  Pdb_param *P = nullptr;
  Structured_aln(const std::string &tag, const std::vector<std::string> &rows,
                 const std::vector<std::vector<Point>> &points);
  ~Structured_aln();
  Structured_aln(const Structured_aln &) = delete;
  Structured_aln &operator=(const Structured_aln &) = delete;
  std::string report(const std::string &name);  // analyse_pdb into a file; its text
};
