#pragma once
// Files read into memory. A File_text holds the bytes of a file: mapped when
// it is a large regular file, read otherwise ("" when it cannot be opened),
// and released by itself. A mapped file that shrinks while it is read ends
// the run (status 1) with "File <name> was cut short while it was being
// read".
// A regular file that changes while it is read (its size or modification
// time differs after the last read from what they were at the open: rewritten
// in place, cut, emptied) ends the run (status 1) with "File <name> changed
// while it was being read": a copy is checked when it is made, a mapping when
// its last File_text or stream goes, a stream of vfopen when vfclose closes
// it. A pipe is read once as it comes.
// Kept texts: a file named by keep_file_text is read once. Every later
// File_text of it, every name-based search of file_scan.h and every vfopen
// of it for reading shares the kept bytes instead of opening the file again,
// as long as the file is the same (device, inode, size and change times);
// the format name that identification gave its text is kept with it. The
// caller that keeps a file forgets it (forget_file_text, once per keep), or
// forget_file_texts drops them all at the end of a run. A pipe (a FIFO,
// "<(...)", a piped /dev/stdin) gives its bytes only once: it is read whole
// at its first use under any of these routines and kept, under every name
// of it, for the life of the process.
// Nothing here returns memory that the caller frees; a stream of
// open_kept_text is closed with fclose (or vfclose). One that a fatal error
// leaves open holds its bytes to the end of the process, reachable (no leak).
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

struct File_bytes;

class File_text {
 public:
  explicit File_text(const char *file);
  ~File_text();
  File_text(const File_text &) = delete;
  File_text &operator=(const File_text &) = delete;
  bool opened() const { return opened_; }
  std::string_view text() const { return view_; }
  // CR LF and lone CR become LF (a copy is made only when the text holds CR).
  void normalise_line_ends_lf();

 private:
  std::shared_ptr<const File_bytes> bytes_;
  bool opened_ = false;
  std::string own_;
  std::string_view view_;
};

// CR LF and lone CR become LF.
void normalise_line_ends(std::string &text);

// Keeps the text of an existing regular file (read at its first use) or of
// a pipe (read now) and returns 1; 0, and no effect, for any other name.
int keep_file_text(const char *name);
// Undoes one keep_file_text of the file.
void forget_file_text(const char *name);
// Drops every kept text.
void forget_file_texts();
// 1 when the file's text is kept.
int file_text_is_kept(const char *name);
// A stream that reads the kept text of the file from its start; null when
// the file is not kept or is an empty regular file (an empty pipe gives an
// empty stream).
FILE *open_kept_text(const char *name);
// 1 when name is a pipe (a FIFO, "<(...)", a piped /dev/stdin).
int is_pipe(const char *name);
// 1, with *format set, when a format name is kept with the file's text;
// keep_text_format keeps one (nothing happens for a file that is not kept).
int kept_text_format(const char *name, std::string *format);
void keep_text_format(const char *name, const std::string &format);

// Streams of regular files opened for reading outside the kept texts: noted
// at the open, checked and forgotten at the close (vfclose). A stream that
// was never noted is left alone.
void note_read_stream(FILE *fp, const char *name);
void check_read_stream(FILE *fp);
// Test seam: called with the file's name once a file opened for reading has
// been noted, before its first byte is read. Null disconnects.
void set_read_open_hook(void (*hook)(const char *name));

// Keeps a file's text for the life of the record.
class Kept_file_text {
 public:
  explicit Kept_file_text(const char *name);
  ~Kept_file_text();
  Kept_file_text(const Kept_file_text &) = delete;
  Kept_file_text &operator=(const Kept_file_text &) = delete;

 private:
  std::string name_;
  bool kept_;
};
