#pragma once
// The output formats of the dispatcher that translate or rework the data
// before writing: DNA translations and exon strings, cDNA mutation and
// spliced translation, BLAST frame databases, alignments coloured by
// secondary-structure or transmembrane templates, by exon marks or by
// codon position, the structure analysis of an alignment, a pseudo C-alpha
// structure, RNA fold libraries and template lists, and the RNA graph of
// the score input.
//
// Every writer works on A, the dispatcher's own copy of the first data
// set's alignment (it may replace A's rows); the data sets stay as given,
// except that "vienna2zv_lib" to standard output makes its library the
// first data set's library. Nothing is returned to free.
struct Alignment;
struct Sequence_data_struc;

// 1 for a name written here.
int special_output_name(const char *name);
// Writes one such name; returns 0.
int write_special_output(Sequence_data_struc *first, Sequence_data_struc *second, Sequence_data_struc *score,
                         Alignment *A, const char *name, const char *file);
