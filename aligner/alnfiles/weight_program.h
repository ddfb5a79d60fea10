#pragma once
// Sequence weights from the outside weighting program (the setting
// "SEQ2MSA_WEIGHT", else "seq2msa_weight" on the PATH, or the program that
// the environment variable named by the mode holds), or the percent
// distances of seq2pwsim for the modes "pwsim" and "pwsim_fragment".
// The program runs as an argument vector, "<program> <aln> -i <fasta> -w
// <out>" with an alignment, "<program> <fasta> -w <out>" without; it must
// write, after a first '$' and one more character, one "name weight" line
// per sequence. A program that cannot be found, fails or writes no file
// ends the run. The three files are temporary names of the run.
// Ownership: the table returned is new (free_float).

struct Alignment;
struct Sequence;

// nseq + 1 rows of {index, weight} in the order of the program's output
// (rows it does not fill stay 0; nseq from S, else from the alignment).
float **get_weight(Alignment *A, Sequence *S, const char *mode);
