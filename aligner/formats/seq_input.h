#pragma once
// Reading any sequence file: main_read_seq identifies the file and hands it
// to the reader of its format (sequence readers, the alignment readers or
// the library header); every record's file is set to the file name, the
// residues are ungapped and the names cleaned. The caller frees the new set
// with free_sequence; an unreadable or unknown file gives null.

struct Sequence;

Sequence *main_read_seq(const char *file);
Sequence *read_sequences(const char *file);  // main_read_seq
