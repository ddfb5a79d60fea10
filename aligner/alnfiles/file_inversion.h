#pragma once
// Files rewritten with every row or sequence reversed (a method run on
// reversed sequences): the file is read, inverted and written back over
// itself as FASTA. Nothing is kept; a file that does not read as an
// alignment (or as sequences) ends the run.

// The alignment file's rows reversed, written back as aligned FASTA; 1.
int invert_aln_file(const char *file);
// The sequence file's sequences reversed, written back as FASTA; 1.
int invert_seq_file(const char *file);
