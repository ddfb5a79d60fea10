// The state of one alignment run after the option declarations: the tagged
// input list, the run name, the chosen action, the output formats and file
// names, the sequence set, the library record, the alignment with its score
// alignment and the guide tree. The phases (run_inputs, library_phase,
// align_phase) fill it in turn; free_run_state releases everything it owns
// (input list, names, set, library record, alignments, tree) and forgets the
// input texts kept for the run (system/file_text.h) and the run's inputs
// that no write may replace (system/file_access.h).
#pragma once

#include <cstdio>

#include "trees/newick_trees.h"

struct Alignment;
struct Constraint_list;
struct Fname;
struct Run_options;
struct Sequence;

struct Run_state {
  Run_options *o;     // the run's options (not owned)
  FILE *log;          // the log stream (not owned)
  int argc;           // final argument list (not owned)
  char **argv;
  int n_given;        // the arguments as the program received them, before
  char **given;       // any split (not owned; null when unknown)
  char **in;          // tagged input words (accounted strings), n_in of them
  int n_in;
  Fname *F;           // run name
  // actions, at most one set after resolution
  int genepred, extend_matrix, convert, evaluate, fennic, align;
  char **out_format;  // n_out formats and their file names
  char **out_file;
  int n_out;
  char *newtree;      // guide tree file name
  int read_tree;      // newtree is the tree given with -usetree: read when it exists
  char *asked_tree;   // with -usetree, the -newtree file that gets the tree as read (null: none)
  char *tree;         // phylogenetic tree file name
  char *out_lib;      // library file name
  char *type;         // "-type" value, normalised
  int clean_aln;
  char **input_order; // names in input order
  int n_input_order;
  Sequence *S;        // the sequence set
  Sequence *master_set;  // S, or a copy holding the masters only
  Constraint_list *CL;
  int lib_processed;  // the library was filtered, relaxed and shrunk on saving
  Alignment *A;       // result alignment and its score alignment
  Alignment *EA;
  Alignment *infile_aln;  // the "-infile" alignment, until the alignment takes it
  Tree_node_lists T;  // guide tree, null for none
};

Run_state *declare_run_state(Run_options *o, FILE *log, int argc, char **argv);
void free_run_state(Run_state *R);

// Appends a copy of word to the tagged input list.
void add_input(Run_state *R, const char *word);
// Adds a pair (format, file) to the output lists.
void add_output(Run_state *R, const char *format, const char *file);
// Replaces *slot with a copy of text.
void set_text(char **slot, const char *text);
