// Reformat input by format name: one reader per name, the result turned into
// the data set's alignment, sequences, matrix, tree, library or weights.
#include "reformat/reformat_input.h"

#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/seq_names.h"
#include "alnutil/seq_sets.h"
#include "formats/format_identify.h"
#include "alphabet/matrices.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_text.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"

#include "formats/aln_readers.h"
#include "formats/gotoh_reader.h"
#include "formats/pdb_struc.h"
#include "reformat/format_table.h"
#include "formats/seq_readers.h"
#include "formats/seq_writers.h"
#include "library/constraint_list.h"
#include "library/lib_file.h"
#include "trees/newick_trees.h"
#include "trees/tree_lists.h"

namespace {

bool is(const char *format, std::initializer_list<const char *> names)
{
  for (const char *n : names)
    if (strcmp(format, n) == 0) return true;
  return false;
}

// The data set's alignment from its sequences: 0 as text (rows unpadded),
// 1 as read (padded), -1 by the settings' rm_gap (ungapped, then padded).
void seq2data_aln(Sequence_data_struc *D, int mode)
{
  if (!D->S) return;
  int m = mode == 0 ? '+' : mode == 1 ? 0 : (D->rm_gap ? 1 : 0);
  D->A = seq2aln(D->S, D->A, m);
}

// A plain conversion's data set: the alignment takes over the set's names,
// comments and residue strings (the rows as read, unpadded) instead of
// copying them, and the set, which the output does not read, is released.
// Names are made unique on the set first, as for any data set.
void seq2plain_aln(Sequence_data_struc *D, const char *file)
{
  Sequence *S = D->S;
  Alignment *A = D->A;
  const int n = S->nseq;
  for (int i = 0; i < n; i++) set_text_row(S->file, i, file, 301);
  seq2unique_name_seq(S);
  std::swap(A->name, S->name);
  std::swap(A->seq_comment, S->seq_comment);
  std::swap(A->aln_comment, S->aln_comment);
  std::swap(A->seq_al, S->seq);
  const bool same_file_text = strlen(file) < 300;  // the rows' file text is cut at 299 characters
  if (same_file_text) std::swap(A->file, S->file);
  A = D->A = realloc_alignment2(A, n, 0);
  int longest = 0;
  long narrowest = 1;
  for (int i = 0; i < n; i++) {
    if (!same_file_text) set_text_row(A->file, i, file, 300);
    if (!A->seq_al[i]) A->seq_al[i] = empty_text_row();  // residues left on disk
    const char *row = A->seq_al[i];
    int k = 0, residues = 0;
    for (; row[k]; k++)
      if (!is_gap(row[k])) residues++;
    A->len[i] = residues;
    A->order[i][0] = i;
    A->order[i][1] = 0;
    longest = std::max(longest, k);
    const long size = read_array_size(row, 1);
    narrowest = i == 0 ? size : std::min(narrowest, size);
  }
  A->nseq = n;
  A->max_len = S->max_len;
  A->min_len = S->min_len;
  A->len_aln = longest;
  A->declared_len = (int)narrowest;
  free_sequence(S, -1);
  D->S = nullptr;
}

// The library's sequence header becomes the sequences, the entries a new
// library on them (sequence and residue numbers outside the header end the
// run with the reader's parsing error).
void read_library(Sequence_data_struc *D, const char *file)
{
  int n = 0;
  char **seqs = nullptr, **names = nullptr;
  Genomic_info *info = nullptr;
  read_seq_in_list(file, &n, &seqs, &names, &info);
  if (n < 1)
    printf_exit(1, stderr, "\nERROR: %s: no sequence header in the library file [FATAL:%s]\n", file, PROGRAM);
  D->S = fill_sequence_struc(n, seqs, names, info);
  for (int i = 0; info && i < n; i++) vfree(info[i].seg_name);
  vfree(info);
  free_char(seqs, -1);
  free_char(names, -1);
  D->CL = declare_constraint_list(D->S, nullptr, nullptr, 0, nullptr, nullptr);
  read_constraint_list_file(D->CL, file);
  seq2data_aln(D, -1);
}

// True when a line of a NEXUS file begins with the word tree (in any case):
// the file has trees, which stand outside a Translate block when none is read.
bool file_has_tree_line(const char *file)
{
  File_text input(file);
  std::string t(input.text());
  normalise_line_ends(t);
  size_t b = 0;
  while (b < t.size()) {
    size_t e = t.find('\n', b);
    if (e == std::string::npos) e = t.size();
    size_t w = t.find_first_not_of(" \t", b);
    if (w < e && e - w > 4 && strncasecmp(t.c_str() + w, "tree", 4) == 0 && (t[w + 4] == ' ' || t[w + 4] == '\t'))
      return true;
    b = e + 1;
  }
  return false;
}

}  // namespace

// Readers of the table's rows.

int input_row_library(Sequence_data_struc *D, const char *file, int)
{
  read_library(D, file);
  return 1;
}

int input_row_tree_list(Sequence_data_struc *D, const char *file, int)
{
  const char *f = D->format;
  D->S = is(f, {"fasta_tree"}) ? get_fasta_tree(file, nullptr) : is(f, {"nexus"}) ? get_nexus(file) : get_treelist(file);
  if (is(f, {"nexus"}) && (!D->S || D->S->nseq == 0)) {
    if (file_has_tree_line(file))
      printf_exit(1, stderr, "\nERROR: %s holds no tree after a Translate block: no tree read [FATAL:%s]\n", file,
                  PROGRAM);
    printf_exit(1, stderr,
                "\n%s holds no tree (no TREES block); the alignment of a NEXUS DATA or CHARACTERS block is not "
                "read [FATAL:%s]\n",
                file, PROGRAM);
  }
  seq2data_aln(D, 0);
  return 1;
}

int input_row_newick(Sequence_data_struc *D, const char *file, int)
{
  D->T = main_read_tree(file);
  D->S = tree2seq(D->T, nullptr);
  seq2data_aln(D, 1);
  return 1;
}

int input_row_matrix(Sequence_data_struc *D, const char *file, int)
{
  D->M = read_matrice(file);
  return D->M ? 1 : 0;  // neither a built-in name nor a matrix file
}

int input_row_alignment(Sequence_data_struc *D, const char *file, int)
{
  const char *f = D->format;
  Alignment *A = D->A;
  if (is(f, {"kelda_aln", "clustal_aln"})) A = read_aln(file, A);
  else if (is(f, {"blast_aln"})) A = read_blast_aln(file, A);
  else if (is(f, {"number_aln"})) A = read_number_aln(file, A);
  else if (is(f, {"stockholm_aln"})) A = drop_annotation_rows(read_stockholm_aln(file, A), 1);  // and the fold
  else if (is(f, {"gotoh_aln"})) A = read_gotoh_aln(file, A);
  else if (is(f, {"msf_aln"})) A = read_msf_aln(file, A);
  else A = read_amps_aln(file, A);
  if (!A) return 0;
  D->A = A;
  // The reader's set of converted rows is replaced by the ungapped rows
  // (freed first: the new set takes its memory again).
  free_sequence(A->S, -1);
  D->S = aln2seq(A);
  A->S = D->S;
  return 1;
}

int input_row_weights(Sequence_data_struc *D, const char *file, int)
{
  D->W = get_amps_sd_scores(file);
  return 1;
}

int input_row_alifold(Sequence_data_struc *D, const char *file, int)
{
  D->S = read_alifold(file);
  seq2data_aln(D, 1);
  return 1;
}

int input_row_file_list(Sequence_data_struc *D, const char *file, int)
{
  D->S = get_file_list(file);
  seq2data_aln(D, 1);
  return 1;
}

int input_row_perl(Sequence_data_struc *D, const char *file, int)
{
  const char *f = D->format;
  const char *script = is(f, {"excel_seq"}) ? "excel2fasta.pl" : is(f, {"gorbel_seq"}) ? "gorbel2fasta.pl" : f + 5;
  D->S = perl_reformat2fasta(script, file);
  seq2data_aln(D, -1);
  return 1;
}

int input_row_sequences(Sequence_data_struc *D, const char *file, int plain)
{
  const char *f = D->format;
  if (is(f, {"fasta_aln", "fasta_seq"})) refuse_pir_records_without_star(file);
  if (is(f, {"number_fasta", "raw_fasta", "fasta_aln", "fasta_seq"})) check_fasta_end(file);
  if (is(f, {"number_fasta"})) D->S = get_fasta_sequence_num(file, nullptr);
  else if (is(f, {"raw_fasta"})) D->S = get_fasta_sequence_raw(file, nullptr);
  else if (is(f, {"fasta_aln", "fasta_seq"})) {
    D->S = get_fasta_sequence(file, nullptr);
  } else if (is(f, {"pir_seq", "pir_aln"})) D->S = get_pir_sequence(file, nullptr);
  else if (is(f, {"gor_seq"})) D->S = get_gor_sequence(file, nullptr);
  else if (is(f, {"dali_aln", "dali_seq"})) D->S = get_sequence_dali(file);
  else if (is(f, {"pima_aln"})) D->S = get_pima_sequence(file);
  else if (is(f, {"dialign_aln"})) D->S = get_dialign_sequence(file);
  else D->S = get_swissprot_sequence(file, nullptr);
  if (is(f, {"number_fasta", "raw_fasta", "fasta_aln", "fasta_seq"})) warn_headers_within_lines(file);
  if (plain && !D->rm_gap && D->S && D->S->nseq > 0) {
    seq2plain_aln(D, file);
    return 2;
  }
  if (!D->rm_gap && is(f, {"fasta_aln", "pir_aln"})) warn_unequal_rows(file, D->S);  // rows padded below
  seq2data_aln(D, -1);
  return 1;
}

int input_row_pdb(Sequence_data_struc *D, const char *file, int)
{
  D->S = get_pdb_chains(file);  // every chain
  if (!D->S) {
    add_warning(stderr, "FAILED TO find PDB File %s", file);
    myexit(1);
  }
  seq2data_aln(D, -1);
  return 1;
}

int input_row_corlith(Sequence_data_struc *, const char *file, int)
{
  get_corlith_list_zv_seq(file);  // writes its side files; no rows
  return 1;
}

int input_row_gor_struc(Sequence_data_struc *D, const char *file, int)
{
  D->S = get_struc_gor(file);
  seq2data_aln(D, -1);
  return 1;
}

namespace {

// The table's input row of a name; a "perl_" name reads through its script.
const Format_row perl_row = {"perl_", {nullptr}, NAME_PREFIX, FORMAT_IN, nullptr, input_row_perl, nullptr, 0};

const Format_row *input_row(const char *format)
{
  if (!format) return nullptr;
  if (strncmp(format, "perl_", 5) == 0) return &perl_row;
  const Format_row *row = find_format(format);
  return row && (row->kind & FORMAT_IN) ? row : nullptr;
}

}  // namespace

int reformat_input_format_is_known(const char *format) { return input_row(format) ? 1 : 0; }

Sequence_data_struc *read_data_structure(const char *in_format, const char *file, Action_data_struc *settings,
                                         int plain)
{
  if (!file || !file[0]) return nullptr;
  Kept_file_text input(file);  // identified and read from one reading
  std::string format = in_format ? in_format : "";
  if (format.empty()) {
    char *f = identify_seq_format(file);
    format = f ? f : "";
    vfree(f);
    if (format.empty()) return nullptr;
  }
  const Format_row *row = input_row(format.c_str());
  if (!row) return nullptr;

  // A named format reads a file like a detected one: a missing file or a
  // folder ends the run with the detection's message. Matrices may be built-in
  // names and structures go through their own search.
  if (!(row->kind & FORMAT_OWN_SEARCH) && !check_file_exists(file))
    vfree(identify_seq_format(file));  // ends the run

  Sequence_data_struc *D = declare_sequence_data_struc();
  D->A = declare_Alignment(nullptr);
  if (settings && settings->keep_case) D->A->residue_case = 2;
  D->rm_gap = settings ? settings->rm_gap : 0;
  D->format = new_string(format);
  D->file = new_string(file);

  const int read = row->reader(D, file, plain);
  if (read == 0) {
    free_aln(D->A);
    free_sequence_data_struc(D);
    return nullptr;
  }
  if (read == 2) return D;

  for (int i = 0; i < D->A->nseq; i++) set_text_row(D->A->file, i, file, 300);
  if (D->S)
    for (int i = 0; i < D->S->nseq && i < D->A->nseq; i++) set_text_row(D->S->file, i, file, 301);
  // Names that agree once cut at a blank or at 100 characters are made
  // unique, with a warning, in the sequences and the rows alike.
  if (D->S && D->S->nseq == D->A->nseq) {
    seq2unique_name_seq(D->S);
    name_list2unique_name_list(D->A->nseq, D->A->name);
  } else {
    aln2unique_name_aln(D->A);
  }
  return D;
}
