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
struct Output_call;
struct Sequence_data_struc;

// A, D's alignment or a copy of it, translated in place in mode: each row
// from its own residues (translate_dna_records) when D was read from a
// sequence file and its rows are still its records (no gap before a
// residue), else column by column (translate_dna_aln).
Alignment *translate_data_dna(const Sequence_data_struc *D, Alignment *A, int mode);

// The writers of these rows of the format table (Format_writer); each
// returns 0.
int output_row_template_colours(Output_call *c);  // sec_html, _E_html, tm_html, _T_html
int output_row_exon_colours(Output_call *c);      // color_exoset
int output_row_codon_colours(Output_call *c);     // color_protogene
int output_row_analyse_pdb(Output_call *c);
int output_row_tblastx_db(Output_call *c);        // tblastx_db, tblastx_db1 ... 3
int output_row_fold_library(Output_call *c);      // vienna2zv_lib, vienna2template
int output_row_tdna_fasta_seq1(Output_call *c);
int output_row_exons(Output_call *c);
int output_row_texons(Output_call *c);
int output_row_tdna_aln(Output_call *c);
int output_row_cdna_fasta_seq1(Output_call *c);
int output_row_mutate_cdna(Output_call *c);       // mutate_cdna_aln
int output_row_tdna_sp_aln(Output_call *c);
int output_row_rna_graph(Output_call *c);         // rna_graph_fasta
int output_row_seq2struc(Output_call *c);
