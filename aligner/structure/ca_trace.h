#pragma once
// Alpha-carbon traces: the atoms of one protein (or nucleic-acid) chain
// grouped by residue with one alpha-carbon ("CA", or "C3'" for a nucleotide)
// per residue, read from the simple coordinate format that the embedded
// script extract_from_pdb writes ("-mode simple"); the structural parameters
// shared by every trace of a run (Pdb_param); renumbering a trace onto a
// sequence, cutting a PDB file down to a sequence, the matrix of alpha-carbon
// distances and the three neighbourhood tables (sequence window, sphere,
// transversal pairs) that the structural scores compare.
//
// Ownership: read_ca_trace and simple_read_ca_trace return a new trace
// (free_ca_trace, which also frees its tables; never its Pdb_param);
// trace2ca_distances returns a new table (free_float); declare_pdb_param a
// new record (free_pdb_param). normalize_pdb_file returns its out_file
// argument. free_ca_trace(NULL) and free_pdb_param(NULL) do nothing.

// The undefined distance of every structural table.
#define UNDEFINED_DISTANCE (-100000000.0f)

struct Atom {
  int num;        // index in Ca_trace.atoms, from 0
  int res_num;    // residue number, from 1
  char res[10];   // residue letter as read
  char type[10];  // atom name ("CA", "C", "N", "CB", "C3'" ...)
  float radius;   // van der Waals radius chosen by the atom name
  float x, y, z;
  Atom *next;     // next atom of the same residue, null at its last atom
  Atom *first;    // alpha-carbons only: first atom of the preceding line's residue
};

struct Residue_atoms {
  Atom *ca, *c, *n, *cb;
};

struct Struct_nb {
  int **nb;      // len + 1 rows: [0] the number k of neighbours, [1..k] the neighbours
  float **d_nb;  // same shape: [1..k] the signed distances
  int max_nb;    // the largest k
};

struct Pdb_param {
  int n_excluded_nb;
  float similarity_threshold;
  float md_threshold;
  char *io_format;
  int print_rqarex;
  float maximum_distance;
  int n_ca;
  float max_delta;
  char *local_mode;
  int scale;
  int n_custom;
  char **custom;  // read only by the first custom residue-pair score hook
  char *color_mode;
  float filter;
  int filter_aln;
  int irmsd_graph;
  int nirmsd_graph;
};

struct Ca_trace {
  int len;     // residues
  int n_atom;  // atoms
  char *name;  // 1025 bytes, left empty
  char *seq;   // lower-case residue letters, 'x' where the file has no residue
  Atom **atoms;
  Atom **ca;                // per residue: its alpha-carbon or null
  Residue_atoms *residues;  // len + 1 records
  Struct_nb *nb, *bubble, *transversal;
  float **ca_dist;          // len x len, null until first needed
  Pdb_param *pdb_param;     // shared, not owned
};

// Texts of 1025 bytes (io_format, local_mode, color_mode), everything else 0.
Pdb_param *declare_pdb_param();
void free_pdb_param(Pdb_param *P);

// The van der Waals radius of an atom name.
float atom_name2radius(const char *name);

// A file not in the simple format is converted by extract_from_pdb first
// (argument vector, no shell); the callers pass "ATOM" as seq_field.
Ca_trace *read_ca_trace(const char *file, const char *seq_field);
// A residue number outside 1 .. 9999 or a malformed atom line ends the run.
Ca_trace *simple_read_ca_trace(const char *file);
// An empty trace (len 0) on the parameters.
Ca_trace *declare_empty_ca_trace(Pdb_param *param);
void free_ca_trace(Ca_trace *T);

// Renumbers the trace onto the residues of sequence; returns T.
Ca_trace *trim_ca_trace(Ca_trace *T, const char *sequence);
// Writes to out_file the part of the first chain of pdb_file that matches
// the sequence; null when pdb_file is null. A file that is no PDB file ends
// the run.
char *normalize_pdb_file(const char *pdb_file, const char *sequence, char *out_file);

// len x len: off-diagonal UNDEFINED_DISTANCE unless both alpha-carbons exist
// and their distance is below max (any distance when max <= 0.000001).
float **trace2ca_distances(Ca_trace *T, float max);

// Each builds its table (replacing an older one) from T->pdb_param.
Ca_trace *hasch_ca_trace(Ca_trace *T);  // nb, then bubble, then transversal
Ca_trace *hasch_ca_trace_nb(Ca_trace *T);
Ca_trace *hasch_ca_trace_bubble(Ca_trace *T);
Ca_trace *hasch_ca_trace_transversal(Ca_trace *T);
void free_struct_nb(Struct_nb *S);
