#pragma once
// Nucleotide sequences that carry gene structure: exons marked by case
// (upper-case residues are coding; neighbouring exons alternate between
// lower and upper case once marked), exon boundaries copied from a
// reference with markers, and the merging of an EST into a profile
// through a pairwise alignment. All functions change their arguments in
// place and return them; nothing is returned to free.
struct Alignment;

Alignment *gene2prot(Alignment *A);
// Every character that is not an upper-case letter becomes '-'; the first,
// third, fifth ... exon is lower-cased.
char **gene2exons(char **rows, int n);
// Rows of A named in ref take the case of ref's residues, where the markers
// 'b', 'o' (lower-case the residue before) and 'j' (the residue after next)
// set the boundaries.
Alignment *mark_exon_boundaries(Alignment *A, Alignment *ref);
// pair: row 0 stands for the n rows of profile, row 1 for profile row n.
Alignment *adjust_est_aln(Alignment *pair, Alignment *profile, int n);
