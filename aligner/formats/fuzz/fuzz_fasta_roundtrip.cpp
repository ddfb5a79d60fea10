// Fuzz target of the FASTA round trip: an input that reads as FASTA is
// written as a FASTA alignment (rows padded with gaps to the longest) and
// read again; the second reading must give the same names and rows (a
// difference aborts: a finding).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alnutil/aln_convert.h"
#include "formats/aln_writers.h"
#include "formats/seq_readers.h"
#include "fuzz_support.h"
#include "records/alignment.h"
#include "records/sequence.h"

namespace {

// A row in upper case: the writers set the case of residues (a setting of
// the process), not the readers.
std::string row(const Sequence *S, int i) {
  std::string r = S->seq[i] ? std::string(S->seq[i]) : std::string();
  for (char &c : r) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (fuzz_skip_structure_input(data, size)) return 0;
  Sequence *S1 = nullptr;
  fuzz_guard([&] { S1 = get_fasta_sequence(fuzz_file(data, size), nullptr); });
  if (!S1) return 0;
  const char *out = fuzz_out_file();
  bool written = false;
  int width = 0;  // rows are padded with gaps to the longest
  fuzz_guard([&] {
    Alignment *A = seq2aln(S1, nullptr, 0);
    width = A->len_aln;
    output_fasta_aln(out, A);
    free_aln(A);
    written = true;
  });
  Sequence *S2 = nullptr;
  if (written) fuzz_guard([&] { S2 = get_fasta_sequence(out, nullptr); });
  if (written) {
    const int n2 = S2 ? S2->nseq : 0;
    if (n2 != S1->nseq) {
      fprintf(stderr, "round trip: %d records read back from %d\n", n2, S1->nseq);
      abort();
    }
    for (int i = 0; i < n2; i++) {
      std::string expected = row(S1, i);
      if ((int)expected.size() < width) expected.append(width - expected.size(), '-');
      if (strcmp(S1->name[i], S2->name[i]) != 0 || expected != row(S2, i)) {
        fprintf(stderr, "round trip: record %d '%s' [%s] read back as '%s' [%s]\n", i, S1->name[i],
                expected.c_str(), S2->name[i], row(S2, i).c_str());
        abort();
      }
    }
  }
  free_sequence(S2, -1);
  free_sequence(S1, -1);
  remove(out);
  return 0;
}
