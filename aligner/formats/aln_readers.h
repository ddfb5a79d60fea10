#pragma once
// Alignment file readers. main_read_aln identifies the file, reads it (the
// Clustal, Stockholm, MSF and BLAST readers through embedded converter
// scripts that write a FASTA alignment) and brings the rows into normal form:
// unique names, Alignment.S the ungapped sequences, rows reconciled with S,
// all-gap columns removed, names and comments cleaned. The caller owns the
// alignment (free_aln) and its set (free_sequence). On failure main_read_aln
// returns null and leaves an alignment passed in untouched.

struct Alignment;
struct Sequence;
struct Weights;

Alignment *main_read_aln(const char *file, Alignment *A);
Alignment *clean_aln(Alignment *A);

// Readers into A (a new alignment when A is null); A->S receives the FASTA
// set of the converted rows (the caller owns it).
Alignment *read_aln(const char *file, Alignment *A);
Alignment *read_stockholm_aln(const char *file, Alignment *A);
Alignment *read_msf_aln(const char *file, Alignment *A);
Alignment *read_blast_aln(const char *file, Alignment *A);
Alignment *input_conc_aln(const char *file, Alignment *A);
Alignment *read_number_aln(const char *file, Alignment *A);
Alignment *read_amps_aln(const char *file, Alignment *A);
int get_amps_seq_name(char **names, const char *file);
Weights *get_amps_sd_scores(const char *file);
Alignment *similarities_file2aln(const char *file);
Alignment *undump_msa(Alignment *A, const char *file);
Sequence *read_alifold(const char *file);
Alignment *alifold2aln(const char *file);
