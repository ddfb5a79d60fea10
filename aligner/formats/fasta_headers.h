#pragma once
// Where the records of a FASTA text begin, for the FASTA readers and the
// FASTA identification alike. Every '>' met outside a header line opens a
// record, whether it begins its line or follows other characters on it
// (blanks, residues): a '>' is never a residue. A header line runs from its
// '>' to the line end (LF, CR LF or a lone CR), and a '>' inside it belongs
// to it. Text before the first '>' belongs to no record.
#include <cstddef>
#include <string_view>

// Position of the first '>' at or after from; the text's size when none.
size_t next_fasta_header(std::string_view text, size_t from);
// Position of the '>' that opens the text's first record (size when none).
inline size_t first_fasta_header(std::string_view text) { return next_fasta_header(text, 0); }
// Position just past the line end of the header line whose '>' is at at
// (the text's size for a last line without a line end).
size_t fasta_header_end(std::string_view text, size_t at);
// True when the '>' at at is the first character of its line (a UTF-8
// byte-order mark before it on the first line aside).
bool fasta_header_begins_line(std::string_view text, size_t at);

// Where the residues of the record whose '>' is at at begin when the file is
// read as FASTA; body is the position just past its header line. After a
// PIR header (the text after '>' is a PIR name: ">P1;name"), a line that
// holds a blank, a comma or a digit is the record's title, and the residues
// begin after it; otherwise (files that put residues there) body.
size_t fasta_residues_begin(std::string_view text, size_t at, size_t body);
// The title line that fasta_residues_begin skips, without its surrounding
// white space (empty when the record has none).
std::string_view fasta_title(std::string_view text, size_t at, size_t body);

// Calls at(p) with the position of each record's '>', in order.
template <typename At>
void each_fasta_header(std::string_view text, At &&at) {
  for (size_t p = first_fasta_header(text); p < text.size(); p = next_fasta_header(text, fasta_header_end(text, p)))
    at(p);
}
