#pragma once
// The fast aligner's evaluation tasks: the affine sum-of-pairs score of an
// alignment file, the agreement of a test alignment with every reference
// alignment of a directory, and reference alignments made by aligning
// random subsets of a sequence file with a child run of the aligner.
//
// Ownership: nothing returned needs freeing. Unreadable or malformed files
// end the run with a message (rapsel_fatal).
#include <string>
#include <vector>

// Sum-of-pairs score of a FASTA alignment: matrix indexed by letter - 'A',
// a letter is a residue, any other character a gap.
double calculate_sum_of_pairs_score_affine(const char *aln_file, int **matrix, double gop, double gep);
// The comparison score (aln_compare, run as a child of the running
// executable) of the test alignment restricted to the reference's
// sequences against the reference: the percentage of the reference's
// aligned residue pairs that the test aligns alike.
double agreement_score(const char *ref_file, const char *test_file);
// One line "name score" per reference file of the directory.
void complete_agreement_score(const char *test_file, const char *ref_dir);
// count alignments of size random sequences each into ref_dir/<i>.fa.
void compute_ref_alignments(const char *seq_file, const char *ref_dir, int count, int size);

// A FASTA file as (header line, row) pairs; rows spread over several lines
// are joined. Records open as make_index_of_file opens them.
std::vector<std::pair<std::string, std::string>> read_fasta_rows(const char *file);
