// Translating, colouring, structure and RNA fold outputs of the dispatcher.
#include "reformat/special_outputs.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "alnutil/aln_convert.h"
#include "alnutil/gene_exons.h"
#include "alnutil/templates.h"
#include "structure/qarex_report.h"
#include "alphabet/dna_codons.h"
#include "alphabet/residue_codes.h"
#include "formats/aln_writers.h"
#include "cdna/cdna_operations.h"
#include "formats/color_outputs.h"
#include "dna/dna_translation.h"
#include "reformat/format_table.h"
#include "reformat/output_dispatch.h"
#include "formats/seq_writers.h"
#include "library/constraint_list.h"
#include "library/lib_file.h"
#include "library/rna_structure.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

// These two are printf formats, and the single %s in each takes PROGRAM from the caller.
const char *const kNeedEval = "\n[You Need an evaluation File: Change the output format][FATAL:%s]\n";
const char *const kNeedEvalPlus =
    "\n[You Need an evaluation File: Change the output format or use +evaluate][FATAL:%s]\n";

// The match is exact and case sensitive.
bool is_one_of(const char *name, std::initializer_list<const char *> words)
{
  for (const char *w : words)
    if (strcmp(name, w) == 0) return true;
  return false;
}

void need_score_aln(Sequence_data_struc *score, const char *message)
{
  // The message is itself the format, so it must hold exactly one %s for PROGRAM. Callers read
  // score->A right after this check and rely on the run ending here when it is absent.
  if (!score || !score->A) printf_exit(1, stderr, message, PROGRAM);
}

// The first data set's sequences: its own set, the alignment's, or (kept
// in the data set) the ungapped rows of A.
Sequence *first_sequences(Sequence_data_struc *first, Alignment *A)
{
  // Only the last fallback stores its result in the data set, so a later call returns that same
  // set instead of building another. A set found through the alignment is returned without being
  // recorded in first->S.
  if (first->S) return first->S;
  if (first->A && first->A->S) return first->A->S;
  first->S = aln2seq(A);
  return first->S;
}

// Secondary-structure (_E_) or transmembrane (_T_) templates as colour
// classes of the rows whose sequence has one.
void write_template_colours(Sequence_data_struc *first, Alignment *A, bool tm, const char *file)
{
  // The flag goes on A, not on the copy: A supplies the residues shown by output_color_html, while
  // C carries only the colour classes.
  if (tm) A->output_tm = 1;
  Alignment *C = copy_aln(A, nullptr);
  Sequence *S = A->S ? A->S : first->S;
  int counted = 0;
  // Without a sequence set the loop does not run at all, and the warning below is given.
  for (int i = 0; i < C->nseq && S; i++) {
    const int k = name_is_in_list(C->name[i], S->name, S->nseq, -1);
    if (k < 0) continue;
    const char *t = tm ? seq2T_template_string(S, k) : seq2E_template_string(S, k);
    if (!t) continue;
    counted++;
    // The template string has no gaps, so p moves on residues only while c moves on every column.
    // Row "A-C" with template "he" gives column 0 the class of h and column 2 the class of e. A
    // template shorter than the row leaves the remaining cells as they were.
    for (int c = 0, p = 0; c < C->len_aln && C->seq_al[i][c] && t[p]; c++) {
      char &cell = C->seq_al[i][c];
      if (is_gap(cell)) continue;
      const char x = (char)tolower((unsigned char)t[p++]);
      // A letter outside the three known ones keeps the residue already in the cell.
      if (tm) cell = x == 'o' ? '0' : x == 'h' ? '9' : x == 'i' ? '5' : cell;
      else cell = x == 'e' ? '0' : x == 'h' ? '9' : x == 'c' ? '5' : cell;
    }
  }
  // This is a warning only: the page is still written, with no cell turned into a class.
  if (!counted)
    add_warning(stderr, "%s",
                tm ? "Cannot output tm_html:_T_ template file (trans. Memb. ) is required for this output "
                   : "Cannot output tm_html:_E_ template file (sec. struc.) is required for this output ");
  output_color_html(A, C, file);
  free_aln(C);
}

// Exon marks of the score alignment ("o", "j", "b") as colour classes.
void write_exon_colours(Alignment *A, Alignment *O, const char *file)
{
  Alignment *C = copy_aln(A, nullptr);
  for (int i = 0; i < A->nseq; i++) {
    const int k = name_is_in_list(A->name[i], O->name, O->nseq, -1);
    if (k < 0) continue;
    // ungap edits in place, so it works on a string of its own and the score alignment keeps its
    // gaps.
    std::string marks = O->seq_al[k];
    ungap(&marks[0]);
    // ungap shortens the C string but not the std::string. Without the resize, marks.size() would
    // still count the old length and the loop below would read leftover characters.
    marks.resize(strlen(marks.c_str()));
    size_t p = 0;
    for (int c = 0; c < A->len_aln && A->seq_al[i][c] && p < marks.size(); c++) {
      if (is_gap(A->seq_al[i][c])) continue;
      // Marks are matched to residues by order, not by column. Row "AC-D" with marks "ob-j",
      // ungapped to "obj", gets '0' in column 0, '2' in column 1 and '1' in column 3.
      const char m = marks[p++];
      if (m == 'o') C->seq_al[i][c] = '0';
      else if (m == 'j') C->seq_al[i][c] = '1';
      else if (m == 'b') C->seq_al[i][c] = '2';
    }
  }
  output_color_html(A, C, file);
  free_aln(C);
}

// Codon positions: columns of the first three phases take the value 2, of
// the next three 9.
void write_codon_colours(Alignment *A, const char *file)
{
  Alignment *C = copy_aln(A, nullptr);
  for (int c = 0; c < A->len_aln; c++) {
    // The phase follows the column number, so gaps use up phases too. Columns 0 to 2 have phases 1
    // to 3, columns 3 to 5 have phases 4 to 6, and column 6 starts again at 1.
    const int phase = c % 6 + 1;
    for (int i = 0; i < C->nseq; i++)
      if (C->seq_al[i][c] && !is_gap(C->seq_al[i][c])) C->seq_al[i][c] = (char)(phase <= 3 ? 2 : 9);
  }
  output_color_html(A, C, file);
  free_aln(C);
}

// Exon strings translated codon by codon.
void write_exon_translation(Alignment *A, FILE *fp)
{
  Alignment *C = copy_aln(A, nullptr);
  // gene2exons rewrites the rows it is given, hence the copy, which leaves A as it was.
  gene2exons(C->seq_al, C->nseq);
  Sequence *S = aln2seq(C);
  for (int i = 0; i < S->nseq; i++) {
    char *s = S->seq[i];
    ungap(s);
    const int len = (int)strlen(s);
    // Each amino acid takes the place of its codon's first base and dashes fill the other two, so
    // the length does not change: "ATGGCT" becomes "M--A--". The bases are copied into codon
    // before s[k] is overwritten. A last codon of one or two bases is filled up with zero bytes,
    // and the length tests keep the dashes from overwriting the end of the string.
    for (int k = 0; k < len; k += 3) {
      char codon[4] = {s[k], k + 1 < len ? s[k + 1] : '\0', k + 2 < len ? s[k + 2] : '\0', '\0'};
      s[k] = translate_dna_codon(codon, 'X');
      if (k + 1 < len) s[k + 1] = '-';
      if (k + 2 < len) s[k + 2] = '-';
    }
  }
  Alignment *T = seq2aln(S, declare_aln(S), 1);
  write_fasta_seq(fp, T);
  free_aln(T);
  free_aln(C);
  free_sequence(S, -1);
}

// A pseudo C-alpha trace of the first row, tidied by the PDB extractor.
void write_pseudo_structure(Alignment *A, const char *file)
{
  if (A->nseq < 1) printf_exit(1, stderr, "\nERROR: seq2struc needs a sequence [FATAL:%s]\n", PROGRAM);
  // This removes the gaps from A's own first row, so each character read below is a residue.
  ungap(A->seq_al[0]);
  const std::string raw = vtmpnam(nullptr), tidy = vtmpnam(nullptr);
  FILE *fp = vfopen(raw.c_str(), "w");
  double x = 0, y = 0;
  const char *row = A->seq_al[0];
  for (int k = 1; row[k - 1]; k++) {
    const char aa = row[k - 1];
    const double h = aa2property(aa, "doolittle"), v = aa2property(aa, "volume");
    const double slope = v != 0 ? h / v : 0;  // an unknown residue has no volume
    // Solving step * step * (1 + slope * slope) = 14.398907 keeps neighbouring points about 3.795
    // apart whatever the slope. With slope 0, x grows by 3.795 and y stays; with slope 1, both
    // grow by about 2.683.
    const double step = std::sqrt(14.398907 / (1 + slope * slope));
    x += step;
    y += step * slope;
    // k serves as both atom and residue number, counted from 1, and z stays 0, so the whole trace
    // lies in one plane.
    fprintf(fp, "ATOM%7d   CA %s A%4d%12.3f%8.3f%8.3f  1.00   5.30\n", k, oneletaa2threeletaa(aa), k, x, y, 0.0);
  }
  // The file must be closed before the command below reads it, or buffered lines could be missing.
  vfclose(fp);
  const std::string command = "extract_from_pdb -infile " + shell_quote_text(raw.c_str()) + " -force > " +
                              shell_quote_text(tidy.c_str());
  // A failed command ends the run before the output file is opened.
  if (my_system(command.c_str()) != 0)
    printf_exit(1, stderr, "\nERROR: the PDB extractor could not tidy the pseudo structure [FATAL:%s]\n", PROGRAM);
  FILE *in = vfopen(tidy.c_str(), "r");
  FILE *out = vfopen(file, "w");
  for (int c; (c = fgetc(in)) != EOF;) fputc(c, out);
  vfclose(in);
  vfclose(out);
}

// Fold libraries and "_F_" template lists of the first data set's
// sequences from the folds of the second.
void write_fold_library(Sequence_data_struc *first, Sequence_data_struc *second, Alignment *A, const char *name,
                        const char *file)
{
  if (!second || !second->S)
    printf_exit(1, stderr, "\nERROR: output %s needs the folds as a second input (-in2) [FATAL:%s]\n", name,
                PROGRAM);
  Sequence *S = first_sequences(first, A);
  // The template list is written straight to the file and leaves the data set's library alone.
  if (strcmp(name, "vienna2template") == 0) {
    vienna2template_file(file, S, second->S);
    return;
  }
  // An empty name counts as standard output, like "stdout", and goes on to the library branch
  // below.
  if (file[0] && strcmp(file, "stdout") != 0) {
    vienna2zv_lib(file, S, second->S);
    return;
  }
  // The new library is built before the old one is freed. The data set then owns it, so it must
  // not be freed here after saving.
  Constraint_list *CL = vienna2zv_lib(nullptr, S, second->S);
  if (first->CL) free_constraint_list(first->CL);
  first->CL = CL;
  save_contact_constraint_list(CL, file);
}

// Whether the rows of A are still the records of a sequence file: D was
// read in a format that is not an alignment's and no row has a gap before
// one of its residues (a row ends in padding at most).
bool rows_are_records(const Sequence_data_struc *D, const Alignment *A)
{
  const char *format = D ? D->format : nullptr;
  const size_t n = format ? strlen(format) : 0;
  // An unknown format counts as an alignment. The length test keeps the pointer to the last four
  // characters inside the string.
  if (n == 0 || (n >= 4 && strcmp(format + n - 4, "_aln") == 0)) return false;
  for (int i = 0; A && i < A->nseq; i++) {
    const char *row = A->seq_al[i];
    const char *gap = row;
    while (*gap && !is_gap(*gap)) gap++;
    // From the first gap on, only gaps may follow: "ACG--" passes, while "AC-G" fails on its G.
    for (const char *p = gap; *p; p++)
      if (!is_gap(*p)) return false;
  }
  return true;
}

}  // namespace

Alignment *translate_data_dna(const Sequence_data_struc *D, Alignment *A, int mode)
{
  return rows_are_records(D, A) ? translate_dna_records(A, mode) : translate_dna_aln(A, mode);
}

int output_row_template_colours(Output_call *c)
{
  // Every name other than these two selects the secondary-structure templates.
  write_template_colours(c->first, c->A, is_one_of(c->name, {"tm_html", "_T_html"}), c->file);
  return 0;
}

int output_row_exon_colours(Output_call *c)
{
  need_score_aln(c->score, "\nYou must provide an obj file via the -struc_in flag [FATAL:%s]");
  write_exon_colours(c->A, c->score->A, c->file);
  return 0;
}

int output_row_codon_colours(Output_call *c)
{
  if (!c->score) printf_exit(1, stderr, kNeedEvalPlus, PROGRAM);
  write_codon_colours(c->A, c->file);
  return 0;
}

int output_row_analyse_pdb(Output_call *c)
{
  need_score_aln(c->score, kNeedEval);
  // The analysis report goes to standard output; c->file receives only the coloured alignment
  // written below.
  if (!analyse_pdb(c->A, c->score->A, "stdout"))
    printf_exit(1, stderr, "\nERROR: output analyse_pdb needs an alignment of structures [FATAL:%s]\n", PROGRAM);
  // The score rows become numbers only after analyse_pdb has received them, and before they are
  // used as reliability values.
  aln2number(c->score->A);
  output_reliability_ps(c->A, c->score->A, c->file);
  return 0;
}

int output_row_tblastx_db(Output_call *c)
{
  // Plain tblastx_db falls through to mode 3, the same as tblastx_db3.
  const int mode = !strcmp(c->name, "tblastx_db1") ? 1 : !strcmp(c->name, "tblastx_db2") ? 2 : 3;
  write_tblastx_db(c->fp, first_sequences(c->first, c->A), mode);
  return 0;
}

int output_row_fold_library(Output_call *c)
{
  write_fold_library(c->first, c->second, c->A, c->name, c->file);
  return 0;
}

int output_row_tdna_fasta_seq1(Output_call *c)
{
  Alignment *T = translate_data_dna(c->first, c->A, 0);
  check_row_files(c, fasta_seq1_files(c->file, T));
  output_fasta_seq1(c->file, T);
  return 0;
}

int output_row_exons(Output_call *c)
{
  // The exon rewriting is done on a copy, so A's rows stay unchanged.
  Alignment *C = copy_aln(c->A, nullptr);
  gene2exons(C->seq_al, C->nseq);
  write_fasta_seq(c->fp, C);
  free_aln(C);
  return 0;
}

int output_row_texons(Output_call *c)
{
  write_exon_translation(c->A, c->fp);
  return 0;
}

int output_row_tdna_aln(Output_call *c)
{
  write_kelda_aln(c->fp, translate_data_dna(c->first, c->A, 0), c->file, c->options);
  return 0;
}

int output_row_cdna_fasta_seq1(Output_call *c)
{
  Alignment *P = gene2prot(c->A);
  check_row_files(c, fasta_seq1_files(c->file, P));
  output_fasta_seq1(c->file, P);
  return 0;
}

int output_row_mutate_cdna(Output_call *c)
{
  Alignment *A = c->A;
  // mutate_cdna_aln can leave A linked to a new sequence set, so the original link is kept to be
  // restored.
  Sequence *before = A->S;
  output_generic_clustal_aln(c->file, mutate_cdna_aln(A), "zv_clustal");
  // The new set is freed only after the alignment has been written, and A is then linked back to
  // the original so that it does not point to freed memory.
  if (A->S != before) free_sequence(A->S, -1);  // the mutated set is ours
  A->S = before;
  return 0;
}

int output_row_tdna_sp_aln(Output_call *c)
{
  need_score_aln(c->score, kNeedEval);
  // The score rows must be numbers before translate_splice_dna_aln receives them.
  aln2number(c->score->A);
  Alignment *T = translate_splice_dna_aln(c->A, c->score->A);
  write_kelda_aln(c->fp, T, c->file, c->options);
  free_aln(T);
  return 0;
}

int output_row_rna_graph(Output_call *c)
{
  // Unlike need_score_aln, this also asks for the score input's sequence set. The rows written are
  // those of the score input, not A's.
  if (!c->score || !c->score->A || !c->score->S) printf_exit(1, stderr, kNeedEval, PROGRAM);
  write_fasta_seq(c->fp, c->score->A);
  return 0;
}

int output_row_seq2struc(Output_call *c)
{
  write_pseudo_structure(c->A, c->file);
  return 0;
}
