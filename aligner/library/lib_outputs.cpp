// Alignments saved as library files.
#include "library/lib_outputs.h"

#include <cstring>
#include <string>

#include "alnutil/aln_convert.h"
#include "library/aln2lib.h"
#include "library/constraint_list.h"
#include "library/lib_file.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/program_info.h"
#include "records/sequence.h"

namespace {

// Writes an alignment as library text, on an open stream or to a named file. One route saves the
// attached library, whole, extended or for two named sequences, and builds a temporary library
// from the alignment when none is attached or the mode is "pdb". The other route scores the
// residue pairs aligned in each column with the library's evaluation function, which must
// therefore be present.
void check_aln_library(Alignment *A)
{
  if (!A->CL || !A->CL->evaluate_residue_pair)
    printf_exit(1, stderr, "\nERROR: aln2lib needs an alignment with a library [FATAL:%s]\n", PROGRAM);
}

}  // namespace

int output_constraints(const char *file, char *mode, Alignment *A)
{
  FILE *fp = vfopen(file, "w");
  write_constraints(fp, mode, A);
  vfclose(fp);
  return 1;
}

void write_constraints(FILE *fp, char *mode, Alignment *A)
{
  Constraint_list *CL = A->CL;
  if (CL && strcmp(mode, "pdb") != 0) {
    // "extended_pair_a_b_c" gives the names a and b. The names are copied out before mode is cut
    // at position 13, so mode must be writable and does not keep them for a second call.
    if (strncmp(mode, "extended_pair", 13) == 0) {
      // Names holding '_' cannot be told apart: the first two pieces are taken.
      std::string rest = strlen(mode) > 14 ? mode + 14 : "";
      mode[13] = '\0';
      const size_t cut = rest.find('_');
      std::string n1 = rest.substr(0, cut);
      std::string n2 = cut == std::string::npos ? "" : rest.substr(cut + 1);
      n2 = n2.substr(0, n2.find('_'));
      char *names[2] = {&n1[0], &n2[0]};
      save_sub_list_header(fp, 2, names, CL);
      save_extended_constraint_list_pair(CL, "pair", n1.c_str(), n2.c_str(), fp);
      save_list_footer(fp, CL);
    } else if (strcmp(mode, "extended_lib") == 0 || strcmp(mode, "extended_cosmetic") == 0) {
      // Skipping the 9 characters of "extended_" leaves "lib" or "cosmetic".
      save_extended_constraint_list(CL, mode + 9, fp);
    } else {
      write_constraint_list(fp, CL, A->S);
    }
    return;
  }
  Sequence *own = nullptr;
  Sequence *S = A->S;
  if (!S) S = own = aln2seq(A);
  Constraint_list *L = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
  L = aln2constraint_list(A, L, mode);
  write_constraint_list(fp, L, S);
  // L was declared on S, so it is freed before the sequences, which are freed only when made here.
  free_constraint_list(L);
  if (own) free_sequence(own, -1);
}

int output_aln_library(const char *file, Alignment *A)
{
  // Checked before opening, so a failed check leaves an existing output file untouched.
  check_aln_library(A);
  FILE *fp = vfopen(file, "w");
  write_aln_library(fp, A);
  vfclose(fp);
  return 1;
}

void write_aln_library(FILE *fp, Alignment *A)
{
  check_aln_library(A);
  Constraint_list *CL = A->CL;
  int **pos = aln2pos_simple(A, A->nseq);
  save_list_header(fp, CL);
  for (int i = 0; i < A->nseq; i++)
    for (int j = i + 1; j < A->nseq; j++) {
      const int s1 = A->order[i][0], s2 = A->order[j][0];
      // Sequence numbers count from 1 in the file. A self pair skipped below still leaves its
      // block line.
      fprintf(fp, "#%d %d\n", s1 + 1, s2 + 1);
      if (s1 == s2 && !CL->do_self) continue;
      for (int c = 0; c < A->len_aln; c++) {
        const int r1 = pos[i][c], r2 = pos[j][c];
        if (r1 <= 0 || r2 <= 0) continue;
        // The lower-numbered sequence is passed first, whatever the row order. For rows holding
        // sequences 3 and 1 the call gets 1 first, while the printed residues keep the row order.
        int score = s1 < s2 ? CL->evaluate_residue_pair(CL, s1, r1, s2, r2)
                            : CL->evaluate_residue_pair(CL, s2, r2, s1, r1);
        // The pair is still written, with score 0.
        if (score == UNDEFINED) score = 0;
        fprintf(fp, "\t%5d %5d %5d \n", r1, r2, score);
      }
    }
  save_list_footer(fp, CL);
  free_int(pos, -1);
}
