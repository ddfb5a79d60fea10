#pragma once
// Alignments of coding DNA worked as columns of codons: the reading frame
// found by decoding the columns and frame breaks masked, rows translated
// across GT...AG introns, and simulated evolution by substitutions and
// deletions (for test data) with the replacement codons it draws.
// Process-wide, built on first use and kept: the pam250mt matrix and the
// codon tables of mutate_amino_acid. Random draws come from the pairwise
// engines' additive generator, seeded from the clock by mutate_cdna_aln.

struct Alignment;

// In place: columns decoded as codons or single frame-breaking columns; a
// codon holding a gap and a frame-breaking column are masked ('~' over
// gaps, '.' over residues). Returns A.
Alignment *clean_cdna_aln(Alignment *A);
// A new alignment (free_aln): per row, '.' everywhere but the upper-case
// amino acid at every codon start and '-' over the four splice-site
// columns. A is lower-cased with t turned into u; unused is not read.
Alignment *translate_splice_dna_aln(Alignment *A, Alignment *unused);
// In place, as the settings NEUTRAL_SUBSTITUTION (rounds),
// RANDOM_SUBSTITUTION (% per residue), RANDOM_DELETION (per mille per
// residue), AMINO_ACID_DELETION (per mille per codon) and
// AMINO_ACID_SUBSTITUTION (% per codon) of the environment say; an unset one
// ends the run. A->S becomes a new set of the mutated ungapped sequences,
// the caller's to free (free_aln returns it); the old set is left to its
// owner. Returns A.
Alignment *mutate_cdna_aln(Alignment *A);
// A codon drawn among those of the amino acids sharing a group with residue
// under the grouping named by the first call of the process (default
// "clustalw_col"); a table entry owned here, never freed.
const char *mutate_amino_acid(char residue, const char *grouping);
