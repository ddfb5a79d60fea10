// Fuzz target of the readers: the input is read by every sequence and
// alignment reader that runs in process (the Clustal, MSF and Stockholm
// readers included), then identified and read as the program reads an input
// (main_read_seq, main_read_aln). Formats read through a converter script
// (BLAST) or the structure tools are read only with ZV_FUZZ_SCRIPTS=1.
#include <cstdint>
#include <string>

#include "formats/aln_readers.h"
#include "formats/fallback_reader.h"
#include "formats/gotoh_reader.h"
#include "formats/seq_input.h"
#include "formats/seq_readers.h"
#include "fuzz_support.h"
#include "records/alignment.h"
#include "records/sequence.h"

namespace {

void read_set(Sequence *(*reader)(const char *, const char *), const char *file) {
  fuzz_guard([&] { free_sequence(reader(file, nullptr), -1); });
}

void read_set1(Sequence *(*reader)(const char *), const char *file) {
  fuzz_guard([&] { free_sequence(reader(file), -1); });
}

void read_alignment(Alignment *(*reader)(const char *, Alignment *), const char *file) {
  fuzz_guard([&] {
    if (Alignment *A = reader(file, nullptr)) free_sequence(free_aln(A), -1);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (fuzz_skip_structure_input(data, size)) return 0;
  const bool scripts = fuzz_use_scripts();
  const char *file = fuzz_file(data, size);
  for (auto reader : {get_fasta_sequence, get_fasta_sequence_raw, get_fasta_sequence_num, get_sub_fasta_sequence,
                      get_pir_sequence, get_swissprot_sequence, get_gor_sequence})
    read_set(reader, file);
  for (auto reader : {get_dialign_sequence, get_sequence_dali, get_pima_sequence, cw_read_sequences, read_alifold})
    read_set1(reader, file);
  for (auto reader : {read_gotoh_aln, read_number_aln, read_amps_aln, read_aln, read_msf_aln, read_stockholm_aln})
    read_alignment(reader, file);
  fuzz_guard([&] {
    if (Alignment *A = alifold2aln(file)) free_sequence(free_aln(A), -1);
  });
  if (scripts || !fuzz_scripted_format(fuzz_format(file))) {
    read_set1(main_read_seq, file);
    read_alignment(main_read_aln, file);
  }
  if (scripts) read_alignment(read_blast_aln, file);
  return 0;
}
