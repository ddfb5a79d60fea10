// Fuzz target of format identification: the input is identified as a
// sequence and as an alignment file and put to every single-format test,
// PDB layouts included; the identification of its text in memory must agree
// with that of its file. Identification runs in process and never ends the
// run on an existing file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/format_identify.h"
#include "formats/seq_readers.h"
#include "fuzz_support.h"
#include "base/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *file = fuzz_file(data, size);
  fuzz_guard([&] {
    char *format = identify_seq_format(file);
    if (identify_seq_format_text(std::string_view(reinterpret_cast<const char *>(data), size)) != format) abort();
    vfree(format);
    vfree(identify_aln_format(file));
    is_aln(file);
    is_seq(file);
    fast_format_determination(file);
    for (auto test : {is_lib, is_lib_01, is_lib_02, is_lib_list, format_is_kelda, format_is_conc_aln,
                      is_similarity_matrix_file, is_distance_matrix_file, is_simple_pdb_file, is_pdb_file, is_sap_file,
                      format_is_msf, is_stockholm_aln, is_nexus, format_is_swissprot, is_treelist,
                      is_single_seq_weight_file, is_blast_file, format_is_pir, format_is_fasta, format_is_fasta_seq,
                      format_is_pir_seq, format_is_pir_aln})
      test(file);
    format_is_fasta_aln(file, 0);
    format_is_fasta_aln(file, 1);
  });
  return 0;
}
