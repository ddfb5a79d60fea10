#pragma once
// Gene prediction from per-nucleotide scores (one gene per sequence: an
// optional non-coding start, a start codon, codons with introns in any
// phase, a stop codon, a non-coding end; decoded by Viterbi over a 25-state
// model) and the accuracy of predictions against references, both written
// with upper case for coding nucleotides.
// Strings, sets and count vectors returned new are the caller's: vfree,
// free_sequence, vfree (a count vector is four floats TP, TN, FP, FN).
// Keeps no state between calls.
#include <cstdio>

struct Sequence;

// dna with the predicted start codon, coding nucleotides and stop codon in
// upper case, the rest in lower case ('F' would mark a frame shift, which
// the model never makes). An empty dna gives an empty string; one that
// admits no path ending in the non-coding end is all lower case.
char *dna2gene(const char *dna, const int *scores);
// A copy of S whose sequence i is dna2gene(sequence i, scores[i]).
Sequence *dnaseq2geneseq(Sequence *S, int **scores);
// dna2gene with +1 for every upper-case letter and -1 for every other.
char *testdna2gene(const char *dna);

// Adds one position count per position to counts (a new vector when null);
// F and f are ignored; strings of different lengths end the run.
float *genepred2accuracy_counts(const char *reference, const char *prediction, float *counts);
// Over every same-named pair whose reference holds an upper-case letter.
float *genepred_seq2accuracy_counts(Sequence *references, Sequence *predictions, float *counts);
// The accuracy of every reference against its first namesake, on stderr.
void genepred_seq2accuracy_counts4all(Sequence *references, Sequence *predictions);
// Predicted coding: score above threshold; reference coding: upper case.
float *res_weights2accuracy_counts(Sequence *S, int **scores, int threshold, float *counts);
// The threshold from lowest to highest by step with the best approximate
// correlation (lowest when none is positive); prints it and the accuracy at
// twice the mean score on stderr. A step below 1 tries lowest only.
int scan_res_weights4ac(Sequence *S, int **scores, int lowest, int highest, int step);
