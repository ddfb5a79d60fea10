#pragma once
// Residue work on whole alignments: the sequence type of an alignment's set,
// random mutation, and threading per-residue strings onto the rows.

struct Alignment;
struct Sequence;

// Gives A's set (a new set built from the rows when A has none) a type;
// returns A.
Alignment *get_aln_type(Alignment *A);
// A new mutated copy of A (rate as text, "" for 0.01); A is freed.
Alignment *mutate_aln(Alignment *A, const char *rate);
// Residues of A's rows replaced by the characters of ST's sequences of the
// same names; a "Cons" sequence of ST as long as A adds a row. Returns A.
Alignment *thread_seq_struc2aln(Alignment *A, Sequence *ST);
