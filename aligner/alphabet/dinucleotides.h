#pragma once
// The dinucleotide alphabet: every nucleotide recoded, in place, as one of
// 16 letters that name it together with the nucleotide after it (gaps
// skipped, the last residue left as it is), and the way back. The
// dinucleotide matrices promoter_tf1 and blosumR score these letters.
// Nothing is allocated that outlives a call.

struct Alignment;
struct Sequence;

// In place; returns s. Upper case when the first character is upper case.
char *extend_seq(char *s);
char *unextend_seq(char *s);

// Every sequence of S, or every row of A when S is null: 1, or 0 when both
// are null.
int extend_seqaln(Sequence *S, Alignment *A);
int unextend_seqaln(Sequence *S, Alignment *A);
