#pragma once
// Two services of the progressive drivers that the profile and set code
// calls: the consensus of two strings aligned under "idmat", and the
// alignment of two alignments as two profiles. Least form: no profile
// column costs, only the two groups' consensus strings are aligned. Both align through align_two_sequences
// (pair_services.h), so they follow the engine that the driver connects.
// align_two_aln aligns the two groups' consensus strings (blosum62mt
// consensus, gap-only consensus columns kept beside their neighbours); the
// pairwise engines' column costs are not used.

struct Alignment;

// New string (vfree): one character per aligned column ('-' where both
// have a gap, the residue where one or both have the same); null when a
// column pairs two different residues.
char *build_consensus(const char *a, const char *b, const char *dp_mode);
// New alignment (free_aln): the rows of A then the rows of B, aligned;
// Alignment.S is null. A and B are left as they are.
Alignment *align_two_aln(Alignment *A, Alignment *B, const char *matrix, int gop, int gep, const char *dp_mode);
