// The sequence input dispatcher.
#include "formats/seq_input.h"

#include <cstdio>
#include <cstring>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/seq_names.h"
#include "alnutil/seq_sets.h"
#include "formats/aln_readers.h"
#include "formats/fallback_reader.h"
#include "formats/format_identify.h"
#include "formats/pdb_struc.h"
#include "formats/seq_readers.h"
#include "records/alignment.h"
#include "formats/text_checks.h"
#include "base/arrays.h"
#include "base/debug_env.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "system/file_text.h"

// Identifies the format, reads with the matching reader, then cleans the set in one place whatever
// the format. Null comes back for an unknown format or a reader that yields no set; damaged files
// can end the run in the checks.
Sequence *main_read_seq(const char *file) {
  Kept_file_text input(file);  // identified and read from one reading
  char *format = identify_seq_format(file);
  if (!format) return nullptr;
  if (getenv4debug("DEBUG_REFORMAT")) fprintf(stderr, "\n\nFormat %s\n", format);
  Sequence *S = nullptr;
  // Exact format names are compared before the searches for "aln" and "zv_lib"; what matches none
  // goes to cw_read_sequences.
  if (strcmp(format, "fasta_seq") == 0) {
    refuse_pir_records_without_star(file);
    check_fasta_end(file);
    S = get_fasta_sequence(file, nullptr);
    warn_headers_within_lines(file);
    warn_inner_stops(file, S);  // the gaps are removed below
  }
  else if (strcmp(format, "pir_seq") == 0) S = get_pir_sequence(file, nullptr);
  else if (strcmp(format, "swissprot_seq") == 0) S = get_swissprot_sequence(file, nullptr);
  else if (strcmp(format, "pdb_struc") == 0) {
    S = get_pdb_chains(file);  // every chain's sequence
    if (!S) printf_exit(1, stderr, "\nERROR: structure file %s holds no chain to read [FATAL:%s]\n", file, PROGRAM);
  }
  else if (strstr(format, "aln")) {
    if (Alignment *A = main_read_aln(file, nullptr)) {
      S = aln2seq(A);
      // free_aln returns a sequence set, which is released too; the set built by aln2seq lives on.
      free_sequence(free_aln(A), -1);
    }
  } else if (strstr(format, "zv_lib")) {
    int n = 0;
    char **seqs = nullptr, **names = nullptr;
    Genomic_info *info = nullptr;
    if (read_seq_in_list(file, &n, &seqs, &names, &info)) S = fill_sequence_struc(n, seqs, names, info);
    // The seg_name strings are separate blocks and go before the array that holds their pointers.
    for (int i = 0; info && i < n; i++) vfree(info[i].seg_name);
    vfree(info);
    free_char(seqs, -1);
    free_char(names, -1);
  }
  else S = cw_read_sequences(file);
  vfree(format);
  if (!S) return nullptr;
  check_names(file, S->nseq, S->name);
  for (int i = 0; i < S->nseq; i++) set_text_row(S->file, i, file, 301);
  ungap_seq(S);
  // Names are made unique after this step, because it can make two alike: "a:1" and "a#1" both
  // become "a_1".
  clean_sequence(S);
  seq2unique_name_seq(S);  // names that agree once cut: unique, with a warning
  return S;
}

Sequence *read_sequences(const char *file) { return main_read_seq(file); }
