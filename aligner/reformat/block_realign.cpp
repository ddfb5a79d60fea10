// Realigning a block of columns.
#include "reformat/block_realign.h"

#include <string>
#include <vector>

#include "alnutil/aln_concat.h"
#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnfiles/program_runs.h"
#include "formats/aln_readers.h"
#include "formats/seq_writers.h"
#include "records/alignment.h"
#include "records/sequence.h"
#include "system/tmp_files.h"

namespace {

// The columns [start, end[ of a copy of A (1-based; none when empty).
Alignment *columns(Alignment *A, int start, int end)
{
  Alignment *B = copy_aln(A, nullptr);
  std::vector<int> keep((size_t)A->len_aln + 1, 0);
  // Columns count from 1 and flags from 0: start 3 and end 5 set flags 2 and 3.
  for (int c = start; c < end; c++) keep[(size_t)c - 1] = 1;
  keep_flagged_columns(B, keep.data());
  return B;
}

}  // namespace

// On success A is rewritten in place and returned. Null means that the program was not found, its
// run failed or its output could not be read; A then keeps its old columns.
Alignment *realign_block(Alignment *A, int start, int end, const char *program)
{
  if (!A) return nullptr;
  if (start < 1) start = 1;
  // end is exclusive, so len_aln + 1 takes in the last column.
  if (end <= 0 || end > A->len_aln + 1) end = A->len_aln + 1;
  if (start >= end) return A;
  const std::string path = program && program[0] ? resolve_program(program) : running_executable();
  if (path.empty()) return nullptr;
  // With 10 columns, start 4 and end 7, the parts are columns 1-3, 4-6 and 7-10.
  Alignment *left = columns(A, 1, start), *middle = columns(A, start, end), *right = columns(A, end, A->len_aln + 1);
  const std::string in = vtmpnam(nullptr), out = vtmpnam(nullptr);
  output_fasta_seq(in.c_str(), middle);
  const int status = run_program_quietly(path, {"-infile=" + in, "-outfile=" + out});
  Alignment *R = status == 0 ? main_read_aln(out.c_str(), nullptr) : nullptr;
  Alignment *result = nullptr;
  if (R) {
    std::vector<char *> names;
    for (int i = 0; i < left->nseq; i++) names.push_back(left->name[i]);
    // The program may write its rows in another order, so they are put back in the order of A
    // before joining.
    reorder_aln(R, names.data(), (int)names.size());
    Alignment *LM = concatenate_aln(left, R, nullptr);
    Alignment *LMR = concatenate_aln(LM, right, nullptr);
    Sequence *link = A->S;
    // The copy also replaces the set pointer of A, so it is saved before and restored after.
    copy_aln(LMR, A);
    A->S = link;
    free_aln(LM);
    free_aln(LMR);
    free_sequence(free_aln(R), -1);
    result = A;
  }
  free_aln(left);
  free_aln(middle);
  free_aln(right);
  return result;
}
