#pragma once
// A block of columns realigned by an aligner run in a child process from an
// argument vector (never through a shell): the running executable unless a
// program is named. The block's ungapped rows go to the aligner as FASTA
// ("-infile=", "-outfile="); its result is put back, rows matched by name,
// between the columns before and after the block. The aligner's messages
// are discarded. Returns A rewritten in place, or null when the aligner
// failed or gave no alignment (A is then unchanged).

struct Alignment;

// Columns count from 1; the block is [start, end[ (end 0: to the last).
Alignment *realign_block(Alignment *A, int start, int end, const char *program);
