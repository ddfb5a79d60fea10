#pragma once
// Selection and editing of rows by name, header comment or residue text, and
// the grouping of identical rows. Each operation returns a new alignment
// (free_aln) laid out as a FASTA reader gives it back (rows named by the
// first word of their header, columns of gaps only removed) and frees the
// alignment it was given. Patterns are Perl regular expressions matched in
// the process (perl_strstr), never through a shell.

struct Alignment;

// field: "NAME", "COMMENT" or "SEQ"; mode: "KEEP" or "REMOVE" (else the run
// ends). Null when no row is left.
Alignment *grep_seq(Alignment *A, const char *field, const char *mode, const char *pattern);
// Replaces every occurrence of pattern by replacement in the chosen field.
Alignment *modify_seq(Alignment *A, const char *field, const char *pattern, const char *replacement);
// Groups of rows of one length differing in at most 5 positions; the array
// (vfree) holds *n_groups new alignments (free_aln). minid must read >= 100.
// Unlike the others this one leaves A alone.
Alignment **seq2id_subset(Alignment *A, int unused, int *n_groups, const char *minid);
