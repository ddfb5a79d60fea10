#pragma once
// Services of higher layers that the analyses call, reached through
// function pointers that the driver connects at start-up: the alignment
// output dispatcher (reformat) and the gathering of the sequences
// of tagged inputs into one set (library production). Until the driver
// connects them, writing an alignment stops the run with the dispatcher's
// "not available" message and the gathering reads every input as a
// sequence or alignment file (an 'S' or 'A' tag letter in front of a file
// name is dropped) and merges the sets.
//
// Ownership: analysis_read_seq_in_n_list returns a new set (free_sequence)
// or null when no input holds a sequence.
struct Alignment;
struct Sequence;

typedef int (*Aln_output_func)(const char *format, Alignment *A, Alignment *score, const char *file);
typedef Sequence *(*Seq_gather_func)(char **inputs, int n, const char *type, const char *seq_source);

// Null leaves a service as it is.
void connect_analysis_services(Aln_output_func output, Seq_gather_func gather);

int analysis_output_aln(const char *format, Alignment *A, Alignment *score, const char *file);
Sequence *analysis_read_seq_in_n_list(char **inputs, int n, const char *type, const char *seq_source);
