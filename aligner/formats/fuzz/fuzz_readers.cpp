// Fuzz target for the FASTA reader and the Clustal block reader: the input
// is written to a file and read as FASTA (plain, raw, numeric), as PIR and
// through the fallback reader (Clustal, MSF, PIR, EMBL layouts). Built with
// libFuzzer under clang (ZV_FUZZ=ON); otherwise a runner over given files.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/fallback_reader.h"
#include "formats/seq_readers.h"
#include "runtime/sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string file;
  if (file.empty()) {
    char pattern[] = "/tmp/zv_fuzz_readers.XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) abort();
    close(fd);
    file = pattern;
    atexit([] { remove(file.c_str()); });
  }
  std::string text(reinterpret_cast<const char *>(data), size);
  // A record made of the word PDB fetches a structure (and may end the run
  // by design when its name cannot be resolved): not this target's business.
  if (text.find("PDB") != std::string::npos) return 0;
  FILE *fp = fopen(file.c_str(), "wb");
  if (!fp) return 0;
  fwrite(data, 1, size, fp);
  fclose(fp);
  free_sequence(get_fasta_sequence(file.c_str(), nullptr), -1);
  free_sequence(get_fasta_sequence_raw(file.c_str(), nullptr), -1);
  free_sequence(get_fasta_sequence_num(file.c_str(), nullptr), -1);
  free_sequence(get_pir_sequence(file.c_str(), nullptr), -1);
  free_sequence(cw_read_sequences(file.c_str()), -1);
  return 0;
}
