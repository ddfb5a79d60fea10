#pragma once
// Fallback sequence reader for files that identification cannot place: sniffs
// the first line and reads EMBL/SwissProt, PIR, Pearson, GDE, Clustal and
// PileUp/MSF layouts through a table of accepted residue symbols (stored in
// lower case). EMBL/SwissProt entries are walked as the SwissProt reader
// walks them (embl_entries, formats/seq_readers.h): a cut or joined entry
// ends the run. Process-wide state (open file, layout, residue table): not
// re-entrant. cw_read_sequences returns a new set (free_sequence); the
// arrays of readseqs and get_sequence are new accounted blocks of the caller.

struct Sequence;

extern const char *amino_acid_codes;

Sequence *cw_read_sequences(const char *file);
int get_sequence(const char *file, int *n, char ***seqs, char ***names, int **lens, int *shortest,
                 int *longest);
int readseqs(const char *file, char ***seqs, char ***names, int ***lens);
void fill_chartab();
