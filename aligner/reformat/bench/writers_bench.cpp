// Writes an nseq x len alignment as clustal, msf and fasta into a folder and
// prints, per format, "format seconds bytes".
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reformat/output_dispatch.h"
#include "records/alignment.h"
#include "base/memory.h"

int main(int argc, char **argv)
{
  if (argc < 4) {
    fprintf(stderr, "usage: %s folder nseq len\n", argv[0]);
    return 1;
  }
  std::string dir = argv[1];
  int nseq = atoi(argv[2]), len = atoi(argv[3]);
  Alignment *A = declare_aln2(nseq, len + 1);
  const char *residues = "ACDEFGHIKLMNPQRSTVWY";
  unsigned seed = 7;
  for (int i = 0; i < nseq; i++) {
    snprintf(A->name[i], 101, "sequence_%d", i);
    for (int c = 0; c < len; c++) {
      // Unsigned arithmetic wraps by definition, and the seed is fixed, so the same nseq and len
      // give the same alignment on each run and the timings can be compared.
      seed = seed * 1103515245u + 12345u;
      // Uses the upper bits, since the low bits of such a generator repeat quickly. Values 20 to
      // 24 become gaps, about 5 in 25 cells.
      unsigned r = (seed >> 16) % 25;
      A->seq_al[i][c] = r < 20 ? residues[r] : '-';
    }
    A->seq_al[i][len] = '\0';
  }
  A->nseq = nseq;
  A->len_aln = len;
  A->residue_case = 2;
  Sequence_data_struc *D = declare_sequence_data_struc();
  D->A = A;
  for (const char *format : {"clustal_aln", "msf_aln", "fasta_aln"}) {
    std::string file = dir + "/out." + format;
    // Only the main_output call lies between the two clock readings; building the alignment is not
    // timed.
    auto t0 = std::chrono::steady_clock::now();
    main_output(D, nullptr, nullptr, format, file.c_str());
    auto t1 = std::chrono::steady_clock::now();
    // Zeroed first, so a file that cannot be examined is reported with 0 bytes.
    struct stat st {};
    stat(file.c_str(), &st);
    printf("%s %.3f %lld\n", format, std::chrono::duration<double>(t1 - t0).count(), (long long)st.st_size);
  }
  free_aln(A);
  vfree(D);
  return 0;
}
