#pragma once
// Residue rewrites of strings and alignments: the reverse complement of a
// DNA string.
// complement_string returns a new accounted string (caller vfrees) and
// leaves its argument as it was.

// A to T, T to A, G to C, C to G (either case kept); every other character
// (gaps, U, N and the other codes) as it is; then reversed.
char *complement_string(const char *s);
