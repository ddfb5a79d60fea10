#pragma once
// Over-aligned residues: every pair of rows is decoded by a small hidden
// Markov model (Viterbi) into correctly aligned and over-aligned stretches,
// the pairwise verdicts become a 0..9 score per residue, and the residues
// scoring low are lower-cased, numbered or moved out of alignment. Also the
// accuracy of a prediction of residue classes against a reference.
// The caller's alignments are never changed: aln2clean_pw_aln returns a new
// alignment (free_aln); pw_aln2clean_aln_weight a new int array (vfree);
// analyze_overaln and aln2pred a new array of three floats (vfree).
// The pairwise models rewrite the two strings they are given.
struct Alignment;

// Settings of the cleaning; zero fields take the model's default, which the
// model writes back.
struct OveralnP {
  int p1;         // penalty for a change of regime
  int p2;         // bonus for staying correct and similar
  int p3;         // bonus between the two over-aligned states
  int p4;         // change of regime inside an exon (exon model)
  int threshold;  // residue score at or below which a residue is over-aligned (0: 2)
  int target;     // expected percent similarity of over-aligned pairs
  char mode[20];  // "lower", "number", "unalign" or "unalign2"
  char model[20]; // "fsa2": exon model; anything else the plain model
};

// Runs the exon model when P->model is "fsa2", else the plain model, on
// rows[0] and rows[1] (equal length). Each evaluated position of both rows
// takes the label byte 1 (correct) or 0 (over-aligned). Returns rows.
char **pw_aln2clean_pw_aln(char **rows, OveralnP *P);
char **pw_aln2clean_pw_aln_fsa1(char **rows, OveralnP *P);
char **pw_aln2clean_pw_aln_fsa2(char **rows, OveralnP *P);
// Length + 1 ints: value where the model keeps the pair correct or s1 or s2
// holds 'x'/'X', 0 where it finds them over-aligned.
int *pw_aln2clean_aln_weight(const char *s1, const char *s2, int value, OveralnP *P);
// A new alignment: A's residues scored against every row, then marked as
// P->mode says (see above); A is left as it was.
Alignment *aln2clean_pw_aln(Alignment *A, OveralnP *P);
// How well cleaning B finds the residues that stand alone in their column of
// A: aln2pred(reference, cleaned B, mode).
float *analyze_overaln(Alignment *A, Alignment *B, const char *mode, int threshold, int target, int p1, int p2,
                       int p3);
// Sensitivity, specificity and precision of the symbol classes of B
// (prediction) against A (reference), for the symbol c named in mode as
// "_c_"; mode keys "case", "printaln" and "printstat".
float *aln2pred(Alignment *A, Alignment *B, const char *mode);
