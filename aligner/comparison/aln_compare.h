#pragma once
// The aln_compare sub-program: compares a test alignment (al1) with a
// reference (al2) by residue pairs ("sp"), columns ("column") or whole
// columns ("tc"), overall, per sequence and per pair, optionally split by
// residue categories; also checks that two files hold the same sequences,
// scores an alignment against a library, and writes al1 with its agreement
// shown by case.
//
// Ownership: the Result record and everything in it belong to aln_compare,
// which releases them before it returns. The alignment writer of
// "-output_aln" is set by the program entry (connect_compare_aln_writer);
// without one only the "clustalw" format is written.
#include <cstdio>

struct Alignment;
struct Structure;
struct Compare_category;

struct Result {
  Alignment *al1, *al2;
  Structure *layers;
  int n_layers;
  char **st_file, **st_format;  // one per layer
  char ***st_rules;             // rules of every layer, null-terminated
  const char *al1_file, *al2_file;
  Compare_category *categories;
  int n_categories;
  // counts: index nseq is "total"
  int *all;
  int **pairall;
  int **incat, **shared;  // [category][sequence or total]
  int ***pairincat, ***pairshared;  // [s][t][category]
  float **sim;
  float *sim_mean;  // per sequence, then overall
  Compare_category *sim_category;
  char open, close;
};

typedef int (*Compare_aln_writer)(const char *format, Alignment *A, const char *file);
void connect_compare_aln_writer(Compare_aln_writer writer);

// argv[0] is the word "aln_compare". Returns 0; bad options end the process.
int aln_compare(int argc, char **argv);

FILE *output_format(const char *letters, FILE *fp, Result *R);
void output_informations();
