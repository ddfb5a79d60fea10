// Fuzz target of the writers: the input, read as FASTA, becomes an alignment
// (rows padded with gaps) that every sequence and alignment writer writes to
// a file of the run.
#include <cstdint>
#include <cstdio>
#include <string>

#include "alnutil/aln_convert.h"
#include "formats/aln_writers.h"
#include "formats/seq_readers.h"
#include "formats/seq_writers.h"
#include "fuzz_support.h"
#include "records/alignment.h"
#include "records/sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (fuzz_skip_structure_input(data, size)) return 0;
  Sequence *S = nullptr;
  fuzz_guard([&] { S = get_fasta_sequence(fuzz_file(data, size), nullptr); });
  if (!S) return 0;
  Alignment *A = nullptr;
  fuzz_guard([&] { A = seq2aln(S, nullptr, 0); });
  const char *out = fuzz_out_file();
  if (A) {
    for (auto writer : {output_clustal_aln, output_strict_clustal_aln, output_msf_aln, old_output_msf_aln,
                        output_fasta_aln, output_mfasta_aln, output_pir_aln, output_phylip_aln, output_rphylip_aln,
                        output_kelda_aln, output_compact_aln, output_conc_aln, output_fasta_seq, output_pir_seq,
                        output_pir_seq1, output_gor_seq, output_gotoh_seq, output_xmfa_aln})
      fuzz_guard([&] { writer(out, A); });
    fuzz_guard([&] { output_stockholm_aln(out, A, nullptr); });
    fuzz_guard([&] { main_output_fasta_seq(out, A, 1); });
    fuzz_guard([&] {
      if (FILE *fp = fopen(out, "w")) {
        output_Alignment(A, fp);
        fclose(fp);
      }
    });
    free_aln(A);
  }
  fuzz_guard([&] { output_fasta_seqS(out, S); });
  remove(out);
  free_sequence(S, -1);
  return 0;
}
