// Files rewritten with their rows or sequences reversed.
#include "alnfiles/file_inversion.h"

#include "alnutil/aln_ungap.h"
#include "formats/aln_readers.h"
#include "formats/aln_writers.h"
#include "formats/seq_input.h"
#include "formats/seq_writers.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "base/program_info.h"
#include "records/sequence.h"

// The whole file is read into memory and reversed there before FASTA goes to the same path, so a
// failed read ends the run while the file is still as it was.
int invert_aln_file(const char *file)
{
  Alignment *A = main_read_aln(file, nullptr);
  if (!A) printf_exit(1, stderr, "\nERROR: %s is not an alignment file [FATAL:%s]\n", file, PROGRAM);
  invert_aln(A);
  output_fasta_aln(file, A);
  // free_aln hands back a sequence set, which is released here as well.
  free_sequence(free_aln(A), -1);
  return 1;
}

int invert_seq_file(const char *file)
{
  Sequence *S = main_read_seq(file);
  if (!S) printf_exit(1, stderr, "\nERROR: %s is not a sequence file [FATAL:%s]\n", file, PROGRAM);
  invert_seq2(S);
  output_fasta_seqS(file, S);
  free_sequence(S, -1);
  return 1;
}
