#pragma once
// DNA alignments and sets meet protein: open reading frames, translation and
// back-translation of alignments, threading DNA sequences onto a protein
// alignment, codon-position coding, the translated frame database and the
// nucleotide-code export; the reverse complement of EST processing.
// In-place operations change the record given and return it; Alignment.S is
// left as it is. thread_dnaseq_on_prot_aln returns a new registered
// alignment (free_aln); invert_seq a new accounted string (vfree).
// output_talvern_aln and a DNA sequence that does not fit its protein row
// end the process.

#include <cstdio>

struct Alignment;
struct Sequence;

// Offset of the frame with the longest open reading frame from its start:
// mode 3 tries offsets 0, 1, 2 of dna; mode 4 also offsets 0, 1, 2 of its
// reverse complement, returned as 3, 4, 5 (on a tie the later frame wins).
// Any other mode gives 0.
int get_longest_frame(const char *dna, int mode);

// Mode 0, 1, 2 (and any other but 3 and 4): the first mode columns of every
// row blanked, then gap-only columns removed; mode 3 or 4: every row in its
// own longest frame (get_longest_frame), its seq_comment saying which. Rows
// then hold one letter per codon: x for a stop, o for an untranslatable
// codon (upper case for a codon starting upper case).
Alignment *translate_dna_aln(Alignment *A, int mode);
// Rows that are records rather than aligned columns (each its residues,
// then padding): each translated in place from its own residues, gaps left
// out, with the letters of translate_dna_aln; mode 0, 1, 2 (any other but
// 3 and 4) starts it at that residue, mode 3 or 4 in its own longest frame.
// The rows are then padded with '-' to one width.
Alignment *translate_dna_records(Alignment *A, int mode);
// Every sequence ungapped, then translated in place from frame (1-based).
Sequence *translate_dna_seqS(Sequence *S, int frame, char stop);
// Every residue replaced by a codon (a gap by three), gap-only columns gone.
Alignment *back_translate_dna_aln(Alignment *A);
// Back-translates A, drops third codon positions and gapped columns, writes
// one line of digits per row (a 1, g 2, c 3, t 4, u 5, else 6) to file and
// ends the process with status 0.
void output_talvern_aln(const char *file, Alignment *A);
// A copy of A whose rows hold the codons of the sequences of S with the same
// names (gaps ungapped away in S, in place), cased as the residues; a row
// without a namesake becomes each character followed by "--". A DNA
// sequence that is not three nucleotides per residue ends the run.
Alignment *thread_dnaseq_on_prot_aln(Sequence *S, Alignment *A);
// Codon position (0, 1, 2) of every lower-case letter; '-' and '.' stay and
// count, '~' stays, anything else becomes '4'.
Alignment *code_dna_aln(Alignment *A);
// Translated frames of every sequence as FASTA (mode 1 forward, 2 reverse,
// else all six); frames of fewer than 6 letters are left out. Returns 0.
int seq2tblastx_db(const char *file, Sequence *S, int mode);
// The same on an open stream (not closed).
void write_tblastx_db(FILE *fp, Sequence *S, int mode);

// Reverse complement (a t c g n; other characters kept); dna is lower-cased
// in place.
char *invert_seq(char *dna);
