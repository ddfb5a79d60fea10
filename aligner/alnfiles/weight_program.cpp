/*
 * Turns an alignment or a sequence set into a table of weights by running an outside program on
 * temporary files. get_weight hands the two distance modes to seq2pwsim; otherwise it picks the
 * program, writes its input, runs it, and checks the exit status and then the output file before
 * read_weights fills the table.
 */
#include "alnfiles/weight_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/derived_similarity.h"
#include "alnfiles/program_runs.h"
#include "formats/aln_writers.h"
#include "formats/seq_writers.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "system/tmp_files.h"

namespace {

// The program's path, or the run stops.
std::string program_path(const char *program) {
  std::string p = resolve_program(program);
  if (p.empty())
    printf_exit(1, stderr, "\nERROR: the sequence weighting program %s could not be found [FATAL:%s]\n", program,
                PROGRAM);
  return p;
}

// Fills at most n rows in file order; the names are skipped, not matched. After '$' and a line
// end, the lines "a 0.5" and "b 1" give {0, 0.5} and {1, 1}. The first line that does not parse
// ends the reading.
void read_weights(const std::string &file, float **table, int n) {
  FILE *fp = fopen(file.c_str(), "r");
  if (!fp) return;
  int c;
  bool dollar = false;
  while ((c = getc(fp)) != EOF)
    if (c == '$') {
      dollar = true;
      getc(fp);
      break;
    }
  // Without a '$' the search has read to the end, so reading restarts at the top.
  if (!dollar) rewind(fp);
  float w;
  for (int i = 0; i < n && fscanf(fp, "%*s %f\n", &w) == 1; i++) {
    table[i][0] = (float)i;
    table[i][1] = w;
  }
  fclose(fp);
}

}  // namespace

float **get_weight(Alignment *A, Sequence *S, const char *mode) {
  std::string m = mode ? mode : "";
  if (m == "pwsim" || m == "pwsim_fragment") return seq2pwsim(A, S, mode);
  if (!A && !S) return nullptr;
  const char *program;
  if (m.empty() || m == "msa") {
    // An empty setting counts as unset.
    program = getenv("SEQ2MSA_WEIGHT");
    if (!program || !program[0]) program = "seq2msa_weight";
  } else {
    program = getenv(m.c_str());
    if (!program) {
      printf_exit(1, stderr, "\nERROR: %s is not a valid mode for weight computation [FATAL:%s]", m.c_str(), PROGRAM);
      return nullptr;
    }
  }
  std::string path = program_path(program);
  std::string f1 = vtmpnam(nullptr), f2 = vtmpnam(nullptr), f3 = vtmpnam(nullptr);
  std::vector<std::string> args;
  if (A) {
    output_clustal_aln(f1.c_str(), A);
    output_fasta_seq(f2.c_str(), A);
    args = {f1, "-i", f2, "-w", f3};
  } else {
    // Mode 1 drops gaps, then pads the rows to equal length. S must outlive T, as nseq is read
    // from it below.
    Alignment *T = seq2aln(S, nullptr, 1);
    output_fasta_seq(f1.c_str(), T);
    free_aln(T);
    args = {f1, "-w", f3};
  }
  int status = run_program(path, args);
  if (status != 0)
    printf_exit(1, stderr, "\nERROR: the sequence weighting program %s failed (status %d) [FATAL:%s]\n", program,
                status, PROGRAM);
  if (!check_file_exists(f3.c_str()))
    printf_exit(1, stderr, "\nERROR: the sequence weighting program %s wrote no weights [FATAL:%s]\n", program,
                PROGRAM);
  int n = S ? S->nseq : A->nseq;
  float **table = declare_float(n + 1, 2);
  read_weights(f3, table, n);
  return table;
}
