#pragma once
// Format identification: the format name of a file from its contents
// ("fasta_seq", "clustal_aln", "pdb_struc" ... or "" when unknown), the kind
// letter of an input item (A S L M X P R W or ?), and the single-format file
// tests. Identification goes by the layout of the whole file: the header
// line a layout opens with and the structure of its records, tried in a
// fixed order (Stockholm, BLAST, PDB, FASTA/PIR, MSF, oligo, SwissProt,
// Clustal, concatenated alignments, libraries, trees, NEXUS); words inside
// the records of a file never make it another format. Every test works on
// the file's text read once (the kept text of an input, with its format
// name, is not read again), past a UTF-8 byte-order mark. Identification
// never ends the process, except identify_seq_format on a missing file.
// Format names are returned in new accounted strings of 100 characters
// (caller vfrees).
#include <string>
#include <string_view>
#include <vector>

// What identification reads, and the layouts it does not, in one paragraph
// for the messages about a file of no known format.
const char *read_formats_note();

// Format name of an existing file; a missing file ends the run.
char *identify_seq_format(const char *file);
char *identify_aln_format(const char *file);
// The format name of a file's text ("" when none).
std::string identify_seq_format_text(std::string_view text);
// 1 when the file exists and its format name contains "aln" (resp. "seq").
int is_aln(const char *file);
int is_seq(const char *file);
// Kind letter of *item; a valid prefix letter is skipped by moving *item.
char identify_format(char **item);
// New accounted string: the kind letter followed by the name.
char *name2type_name(const char *name);
// In place: each of the n names becomes its kind letter followed by the
// plain name (entries need room for one more character); unknown names are
// reported and left unchanged. Returns list.
char **identify_list_format(char **list, int n);
// 0: first character not '>' (white space before it and a byte-order mark
// are read past); 1 FASTA sequences, 2 FASTA alignment (two records or more
// and a gap '-', '.', '#' or '~': a '*', a stop codon or the close of a PIR
// record, is no sign of an alignment), 3 PIR sequences, 4 PIR alignment
// (every header a PIR name and every record closed by '*'; else the file is
// FASTA). Records are counted as the FASTA reader opens them: at each '>'
// outside a header line (formats/fasta_headers.h). LF, CR LF and lone CR end
// lines. One pass over the file's text.
int fast_format_determination(const char *file);
// The same for a file's text.
int fast_format_determination_text(std::string_view text);
// The names (as written after '>') of the records that lack the closing '*'
// in a text whose headers are all PIR names and some of whose records have
// it (identified as FASTA; its readers refuse it: such a record is cut
// short); empty otherwise.
// at (when given) receives the positions of their '>'.
std::vector<std::string> pir_records_without_star(std::string_view text, std::vector<size_t> *at = nullptr);

int is_lib(const char *file);
int is_lib_01(const char *file);
int is_lib_02(const char *file);
int is_lib_list(const char *file);
int is_method(const char *name);

int format_is_kelda(const char *file);
int format_is_conc_aln(const char *file);
int is_similarity_matrix_file(const char *file);
int is_distance_matrix_file(const char *file);
int is_simple_pdb_file(const char *file);
int is_pdb_file(const char *file);
int is_sap_file(const char *file);
int format_is_msf(const char *file);
int is_stockholm_aln(const char *file);
int is_nexus(const char *file);
// A word of the text's first 10 lines begins with "#NEXUS", in any case.
bool is_nexus_text(std::string_view text);
int format_is_swissprot(const char *file);
int is_treelist(const char *file);
int is_single_seq_weight_file(const char *file);
// 100 for an XML report, 101 for a text report, else 0.
int is_blast_file(const char *file);
