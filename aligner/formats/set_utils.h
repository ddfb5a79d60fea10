#pragma once
// Small utilities on sequence sets that no code of the aligner calls at
// present: the structure template file of a sequence, a set used as a list
// of file names, and an empty numbered RNA structure sized for a set's
// first sequence.
// Ownership: add_file2file_list grows its list in place (a new one, freed
// with free_sequence, when none is given); declare_rna_structure_num
// returns a new record (free_rna_numbering).

struct Rna_numbering;
struct Sequence;

// The "_P_" template file of sequence i, or null.
char *seq_is_pdb_struc(Sequence *S, int i);
// The name appended as the list's next entry (a new list with room for 10
// names when list is null).
Sequence *add_file2file_list(const char *name, Sequence *list);
// pairs and helices: one row of three ints per residue of the first
// sequence, all 0; no pair, no helix, no display.
Rna_numbering *declare_rna_structure_num(Sequence *S);
