#pragma once
// Similarity matrix files read back into an int table, numbered RNA
// base-pair files, and BLAST databases made from a sequence set.
// Ownership: input_similarities returns an int table (free_int);
// read_rna_struc_number a new Rna_numbering (free_rna_numbering, which also
// frees its display set).
struct Alignment;
struct Sequence;

struct Rna_numbering {
  int **pairs;      // n_pairs x 3: helix, first, second (from 0)
  int n_pairs;
  int **helices;    // n_helices x 3: helix, first and last pair index
  int n_helices;
  Sequence *display;
};

int **input_similarities(const char *file, Alignment *A, const char *mode);
Rna_numbering *read_rna_struc_number(Alignment *A, const char *file);
Rna_numbering *free_rna_numbering(Rna_numbering *R);
int seq2blastdb(const char *file, Sequence *S);
