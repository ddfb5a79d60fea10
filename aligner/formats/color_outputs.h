#pragma once
// Coloured, reliability and score outputs: an alignment whose residues carry
// a score class 0 (bad) to 9 (good), drawn by one layout engine on four
// back-ends: text (the class digit replaces the residue), HTML (coloured
// spans), PostScript (filled boxes) and PDF (PostScript converted by
// ps2pdf). Also the raw score listing, the compressed PostScript overview
// and the hit matrix outputs.
//
// Ownership: a FILE_format comes from a vfopen_* back-end and is released by
// its vfclose_*; the alignments passed in stay the caller's (the layouts
// work on copies). Process-wide state: the colour table (built on first use
// from COLOR_4_ZORVAK or a "seq_reformat.color" file). The pen of the
// compressed overview belongs to its file: every overview starts at the top.
#include <cstdio>

struct Alignment;

struct Color {
  float r, g, b;
  char html[30];
  char class_name[30];
  int ascii;
};

struct FILE_format {
  int in_block;
  FILE *fp;
  int font_size;
  int x0, y0;
  int x, y;
  int n_pages;
  int lines_per_page;
  int line;
  int line_width;
  int page_break;
  int in_span;
  char css_class[13];
  int pen_x, pen_y;    // the stroke pen of print_ps_line: each file starts at 0 0
  int pen_width_set;   // the line width is set once a file
};

// The five back-end operations of a layout.
typedef FILE_format *(*Color_open)(const char *file);
typedef FILE_format *(*Color_print_string)(const char *s, Color *box, Color *ink, FILE_format *f);
typedef FILE_format *(*Color_print_char)(int c, Color *box, Color *ink, FILE_format *f);
typedef void (*Color_get)(int value, Color *c);
typedef int (*Color_close)(FILE_format *f);

// The layouts.
int output_color_format(Alignment *A, Alignment *S, const char *file, Color_open open, Color_print_string string,
                        Color_print_char character, Color_get color, Color_close close);
int output_reliability_format(Alignment *A, Alignment *S, const char *file, Color_open open,
                              Color_print_string string, Color_print_char character, Color_get color,
                              Color_close close);
int output_reliability_format_fasta(Alignment *A, Alignment *S, const char *file, Color_open open,
                                    Color_print_string string, Color_print_char character, Color_get color,
                                    Color_close close);
int output_hit_color_format(Alignment *A, float **hits, int n, const char *file, Color_open open,
                            Color_print_string string, Color_print_char character, Color_get color,
                            Color_close close);

// Colour outputs of A coloured by the score alignment S (rows matched by name).
int output_color_ascii(Alignment *A, Alignment *S, const char *file);
int output_color_html(Alignment *A, Alignment *S, const char *file);
int output_color_ps(Alignment *A, Alignment *S, const char *file);
int output_color_pdf(Alignment *A, Alignment *S, const char *file);
// Reliability outputs: S holds A's rows in A's order (digits), a spare row
// nseq of column scores and the per-row and overall scores.
int output_reliability_ascii(Alignment *A, Alignment *S, const char *file);
int output_reliability_html(Alignment *A, Alignment *S, const char *file);
int output_reliability_ps(Alignment *A, Alignment *S, const char *file);
int output_reliability_pdf(Alignment *A, Alignment *S, const char *file);
int output_reliability_fasta(Alignment *A, Alignment *S, const char *file);
int output_seq_reliability_ascii(Alignment *A, Alignment *S, const char *file);
int output_raw_score(Alignment *A, Alignment *S, const char *file);  // S may be null; 0 when A is null
int aln2compressed_ps(Alignment *A, const char *file);
int aln2compressed_pdf(Alignment *A, const char *file);
int output_hit_color_html(Alignment *A, float **hits, int n, const char *file);
int output_hit_matrix(const char *file, float **hits, int n);

// Colours of a class (0-9 levels, -1 plain, -2 gap, -3 ink).
void get_rgb_values(int value, Color *c);
void get_rgb_values_ascii(int value, Color *c);
void get_rgb_values_html(int value, Color *c);
void get_rgb_values_ps(int value, Color *c);

// Back-ends.
FILE_format *vfopen_ascii(const char *file);
FILE_format *vfopen_html(const char *file);
FILE_format *vfopen_ps(const char *file);
FILE_format *print_ascii_char(int c, Color *box, Color *ink, FILE_format *f);
FILE_format *print_html_char(int c, Color *box, Color *ink, FILE_format *f);
FILE_format *print_ps_char(int c, Color *box, Color *ink, FILE_format *f);
FILE_format *print_ascii_string(const char *s, Color *box, Color *ink, FILE_format *f);
FILE_format *print_html_string(const char *s, Color *box, Color *ink, FILE_format *f);
FILE_format *print_ps_string(const char *s, Color *box, Color *ink, FILE_format *f);
int vfclose_ascii(FILE_format *f);
int vfclose_html(FILE_format *f);
int vfclose_ps(FILE_format *f);
FILE_format *print_ps_line(int n, Color *c, FILE_format *f);

// PostScript file ps converted to PDF file pdf by ps2pdf (run from an
// argument vector); returns 1. A conversion that fails ends the run
// ("CANNOT WRITE <pdf>") and leaves an existing file pdf as it was.
int ps2pdf_file(const char *ps, const char *pdf);
