#pragma once
// Outputs and small transforms around EST assembly and exon annotation: the
// EST profile table, the cleaned EST consensus, the per-residue exon score
// list, the cache identity marks of an alignment, protein residues widened
// to codon width and the exon-boundary test. (The reverse complement,
// invert_seq, is in dna/dna_translation.h.)
// clean_est and cache_id change the alignment given; thread_aa_seq_on_dna_seq
// returns a new accounted string (vfree). The rest only write.

#include <cstdio>

struct Alignment;

// Ends the run when A has no profile.
int output_est_prf(const char *file, Alignment *A);
// Row 0 becomes the cleaned consensus; an alignment without a profile ends
// the run. Returns A.
Alignment *clean_est(Alignment *A);
// 1, or 0 without residue scores or when the file cannot be made.
int output_wexons(const char *file, Alignment *A);
// The same list on an open stream; 0 (nothing written) without residue scores.
int write_wexons(FILE *fp, const Alignment *A);
Alignment *cache_id(Alignment *A);
char *thread_aa_seq_on_dna_seq(const char *s);
int type_is_exon_boundaries(char **seq, int n);
