#pragma once
// rapsel: the aligner's file-based aligner for large sequence sets, started
// by "-other_pg" with a word that contains "rapsel". This module owns the
// command line (arg_parse, tree_parse), the run parameters and the order of
// the run: evaluation tasks, gap iteration, the guide tree (given or built),
// the progressive merge loop over the tree file and the final replay of the
// edit paths into the output alignment.
//
// Ownership: Rapsel_arguments holds pointers into the argument vector (and
// string literals); nothing in it is freed. The work files ("aha" and the
// temporary profile, pattern and tree files) live in the run's temporary
// folder and go with it.

struct Rapsel_arguments {
  const char *seq_file = nullptr;
  const char *tree_file = nullptr;
  const char *out_file = "out->aln";
  int copy_tree = 0;
  const char *method = "fast";
  int type_is_dna = 1;
  double gop = -10.0;
  double gep = -1.0;
  const char *diag_method = "blast";
  int gap_iterations = 0;
  int stop_after_tree = 0;
  const char *tree_method = "oligotree";
  int p1 = 2, p2 = 5;
  const char *matrix = "dna_idmat";
  int do_agreement = 0;
  int do_sp_score = 0;
  int score_result = 0;
  int ref_count = 0;
  int ref_size = 0;
  const char *ref_dir = nullptr;
  const char *test_aln = nullptr;
};

// Runs one invocation: word 0 is the sub-program word, the options follow.
// Returns 0 or ends the process (status 1 on errors, 0 for help).
int rapsel_main(int argc, char **argv);
// Fills the arguments; ends the process for help and bad options.
void arg_parse(int argc, char **argv, Rapsel_arguments *args);
// The tree method of a "--tree_method" value ("parttree" sets 6 and 150).
void tree_parse(Rapsel_arguments *args, const char *value);
