#pragma once
// Sequence file readers: every supported sequence file becomes a new Sequence
// set (caller frees with free_sequence). main_read_seq (formats/seq_input.h)
// identifies the file and picks the reader; get_fasta_sequence is also the
// reader of every converter script's output. Names are cleaned with translate_name (cut at white space,
// ; ( ) , : # > < ' and each byte of the sequence U+FFFD (EF BF BD) become '_',
// other UTF-8 bytes kept, coded names restored).
// translate_name works on an accounted string and may move it: keep the
// returned address.
#include <cstdio>
#include <string>
#include <vector>

struct Genomic_info;
struct Sequence;

// FASTA and its variants: each '>' outside a header line opens a record
// (formats/fasta_headers.h), so no residue is a '>'.
Sequence *get_fasta_sequence(const char *file, const char *unused);
// The set get_fasta_sequence gives for records ">word" whose residue lines
// hold the rows (no blank, no '>'): names cut and cleaned
// the same way; null for no record. Caller frees with free_sequence.
Sequence *fasta_records2sequence(const std::vector<std::string> &words, const std::vector<std::string> &rows);
// The same set with rows of the given lengths, terminated but not filled:
// the caller writes each row's lengths[i] residues (no NUL among them).
Sequence *fasta_records2sequence(const std::vector<std::string> &words, const std::vector<long> &lengths);
Sequence *get_fasta_sequence_raw(const char *file, const char *unused);
Sequence *get_fasta_sequence_num(const char *file, const char *unused);
Sequence *get_sub_fasta_sequence(const char *file, const char *unused);
// PIR records: the '*' that closes a record is skipped; residues after it
// in the same record (the next record's header is missing) end the run
// naming the line.
Sequence *get_pir_sequence(const char *file, const char *comment_file);
// The names (or entries) a warning lists: "a, b, c" for at most ten, then
// ", and N more".
std::string name_list_text(const std::vector<std::string> &names);
// Warns, naming them, of the sequences of S (read from file) whose residues
// hold a '*' that a residue follows: removing the gaps joins the residues
// on both sides of it.
void warn_inner_stops(const char *file, const Sequence *S);
// Warns, naming the first and how many, of the '>' of a FASTA file that
// end a record but are not the first character of their line (after
// blanks, after residues): each opens a record all the same.
void warn_headers_within_lines(const char *file);
// Ends the run when a file whose headers are all PIR names holds records
// with the closing '*' of a PIR record and records without it
// (pir_records_without_star, formats/format_identify.h): such a record is
// cut short or lost its '*'. The message names the first such record's
// line, or the file's last line when only the last record lacks it (the
// file is cut short).
void refuse_pir_records_without_star(const char *file);
// The end of a FASTA file whose last record holds no residue: a file that
// ends inside that record's header line (no line end after it) is cut
// short, and ends the run naming the header's line; a last record that is
// empty after records with residues is read as empty, with a warning naming
// it. Lists of names (no record with residues) pass without a word.
void check_fasta_end(const char *file);
// SwissProt and EMBL entries (embl_entries): the name is the ID line's
// second word, less the ';' that ends an EMBL name ("ID   DD231055; SV 1;
// ..."), the residues the letters of its sequence and the gaps ('-', '.',
// '~', written '-') of an aligned entry; a record without a name ends the
// run naming its line.
Sequence *get_swissprot_sequence(const char *file, const char *unused);
// An EMBL or SwissProt entry: its ID line, that line's number, and its
// sequence data (the lines after its SQ line up to the '/' of its // line,
// each followed by '\n').
struct Embl_entry {
  std::string id_line;
  long line = 0;
  std::string data;
};
// The entries of a text with LF line ends, each from an ID line to its //
// line. Ends the run naming the file and the line on what would join,
// cut or lose an entry: an ID line inside an entry (its // line missing),
// an entry without an SQ line, a text that ends inside an entry, a line
// other than blank between entries (an entry whose ID line is missing),
// and an SQ line whose length ("10 AA;", "150 BP;") is not the count of
// letters and gaps of the entry's sequence. Lines before the first entry
// are skipped.
std::vector<Embl_entry> embl_entries(const char *file, const std::string &text);
Sequence *get_dialign_sequence(const char *file);
Sequence *get_sequence_dali(const char *file);
Sequence *get_pima_sequence(const char *file);
Sequence *get_gor_sequence(const char *file, const char *unused);
Sequence *get_file_list(const char *file);
Sequence *perl_reformat2fasta(const char *program, const char *file);
// The sequence header of a library file ("! ZV_LIB_FORMAT_01", the count,
// then one "name length residues" line per sequence, each followed by its
// "!" tag lines of genomic coordinates: SG, SD, ST, EN, SL). Names of at
// most 100 characters, residues lower-cased, repeated names left out.
// A control byte, fewer sequence lines than the count, or a line whose
// residues are not as many as its length ends the run naming the line.
// Returns 0 when the count cannot be read, else 1 with *n the number kept and
// new arrays (free_char for names and residues); *genomic gets a new array
// of n records (each seg_name and the array through vfree) when the header
// has tag lines, else null.
int read_seq_in_list(const char *path, int *n, char ***seqs, char ***names, Genomic_info **genomic);


// Next blank-delimited word of the stream, cut to 100 characters (with the
// long-name warning) into dest (101 bytes); returns the word's full length,
// 0 when dest is null or nothing was read.
int fscanf_seq_name(FILE *stream, char *dest);
int check_seq_name(char *name);
char *translate_name(char *name);
char **translate_names(int n, char **names);
Sequence *clean_sequence(Sequence *S);

int format_is_pir(const char *file);
int format_is_fasta(const char *file);
int format_is_fasta_seq(const char *file);
int format_is_fasta_aln(const char *file, int flag);
int format_is_pir_seq(const char *file);
int format_is_pir_aln(const char *file);

// Corlith list files: every "#...#name#...#text" entry's PIR records are
// written to name.pep (FASTA with comments) and name.check (comments), and
// the lists corlith_nseq0..8, corlith_seq_list_large, make_dir and
// corlith_length are written in the current directory. Returns the number
// of entries; process_corlith_entry returns the entry's number of records.
int get_corlith_list_zv_seq(const char *file);
int process_corlith_entry(const char *text, const char *name);
