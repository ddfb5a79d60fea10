#pragma once
// Alignment file readers. main_read_aln identifies the file, reads it (the
// BLAST reader through embedded converter scripts that write a FASTA
// alignment; Clustal, Stockholm and MSF in process, with the rows their
// converter scripts give, except that Clustal and Stockholm rows are joined
// by name across blocks (blocks written without a blank line between them
// included; by place in a Clustal file whose blocks all list the same names
// in the same order, some name twice), refusing a block that names a row the
// first block lacks, a Clustal name twice in a block of a file joined by
// name, a block cut inside a row, a Stockholm alignment without its closing "//"
// line and MSF rows shorter than the Len: of their header; a row whose check sum is not its Check: is read
// with a warning; of a Stockholm file the sequences only, without its
// annotation rows) and brings the rows into normal form:
// unique names, Alignment.S the ungapped sequences, rows reconciled with S,
// all-gap columns removed, names and comments cleaned. The caller owns the
// alignment (free_aln) and its set (free_sequence). On failure main_read_aln
// returns null and leaves an alignment passed in untouched.

struct Alignment;
struct Sequence;
struct Weights;

Alignment *main_read_aln(const char *file, Alignment *A);

// The rows of a Clustal (or Stockholm) file and of an MSF file as
// clustalw_aln2fasta_aln.pl and msf_aln2fasta_aln.pl write them, names
// cleaned as get_fasta_sequence cleans them; a row holding '>' (a structure
// row) is kept whole. On a file the converter rejects: null, the converter's
// message on standard error and *status non-zero. Caller frees with
// free_sequence.
Sequence *clustal_rows(const char *file, int *status);
Sequence *msf_rows(const char *file, int *status);
Alignment *clean_aln(Alignment *A);
// Warns when the rows of a set read as an alignment (FASTA or PIR) differ in
// length, naming the rows shorter than the longest (they are padded with
// gaps to its length).
void warn_unequal_rows(const char *file, const Sequence *S);

// Readers into A (a new alignment when A is null); A->S receives the FASTA
// set of the converted rows (the caller owns it).
Alignment *read_aln(const char *file, Alignment *A);
Alignment *read_stockholm_aln(const char *file, Alignment *A);
// Removes the annotation rows of a Stockholm alignment ("#=GC", "#=GR"
// lines), which are no sequences; with keep_fold, the consensus structure
// row "#=GC SS_cons" stays (the alignment's fold). Returns A.
Alignment *drop_annotation_rows(Alignment *A, int keep_fold = 0);
Alignment *read_msf_aln(const char *file, Alignment *A);
Alignment *read_blast_aln(const char *file, Alignment *A);
Alignment *input_conc_aln(const char *file, Alignment *A);
Alignment *read_number_aln(const char *file, Alignment *A);
Alignment *read_amps_aln(const char *file, Alignment *A);
int get_amps_seq_name(char **names, const char *file);
Weights *get_amps_sd_scores(const char *file);
Alignment *similarities_file2aln(const char *file);
// Puts back rows dumped as "<index> <row>" lines (dump_msa) into A.
Alignment *undump_msa(Alignment *A, const char *file);
// A consensus folding output (sequence line, then its bracket structure):
// rows "cons" and "#=GC SS_cons".
Sequence *read_alifold(const char *file);
// The same with the structure in both rows.
Alignment *alifold2aln(const char *file);
