#pragma once
// Byte checks shared by the file readers, so that no reader drops or invents
// data silently: a control byte anywhere in a text input, a residue that is
// not printable, or a sequence without a name ends the run with a message
// naming the file and the line.
// Line ends: LF, CR LF and a lone CR each end one line; a UTF-8 byte-order
// mark at the start of a text is read past. File_text
// (system/file_text.h) holds the bytes of an input file; nothing here
// allocates memory the caller frees.
#include <string>
#include <string_view>

#include "system/file_text.h"

// True for a byte that no text input may hold: the C0 controls other than
// tab, LF and CR, and DEL.
inline bool is_control_byte(int c) { return (c >= 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F; }
// True for a byte that may stand in a residue string (blank included, for
// the raw readers): printable ASCII.
inline bool is_printable_residue(int c) { return c >= 0x20 && c < 0x7F; }

// Ends the run: the file's line holds the control byte c.
[[noreturn]] void control_byte_error(const char *file, long line, int c);
// Ends the run: a residue of the named sequence is the byte c.
[[noreturn]] void residue_byte_error(const char *file, long line, const char *name, int c);
// Ends the run: a sequence of the file has no name (the header line, when
// known, else 0 and the sequence's number from 1).
[[noreturn]] void nameless_sequence_error(const char *file, long line, int number);
// Ends the run when one of the n names is empty (number from 1).
void check_names(const char *file, int n, char *const *names);
// Ends the run when the file holds a control byte (a missing file passes).
void check_text_file(const char *file);
// The same check on a text read whole from the file.
void check_text(const char *file, std::string_view text);
// Ends the run when a row holds a byte that is not a printable residue; the
// line named is the first line of the file that holds that byte.
void check_printable_rows(const char *file, int n, char *const *names, char *const *rows);
// Line number (from 1) of position pos of the text, counting every line end.
long line_of(std::string_view text, size_t pos);
// Length of the UTF-8 byte-order mark that opens the text (3 or 0); the
// readers and identification read past it.
size_t byte_order_mark_size(std::string_view text);
// The text without its byte-order mark.
inline std::string_view skip_byte_order_mark(std::string_view text) {
  return text.substr(byte_order_mark_size(text));
}
