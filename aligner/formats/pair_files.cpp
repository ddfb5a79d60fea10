// Pairwise alignment files of an alignment.
#include "formats/pair_files.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "alnutil/aln_ungap.h"
#include "formats/aln_writers.h"
#include "formats/seq_writers.h"
#include "records/alignment.h"

// Lists the pairs with i below j in row order, n(n-1)/2 of them: three rows give 0-1, 0-2 and 1-2.
// write_pairs takes the names by position, so its loops must keep this order.
std::vector<Row_file> pair_files(const char *prefix, const Alignment *A, const char *extension)
{
  const std::string start = std::string(prefix ? prefix : "") + "_";
  std::vector<Row_file> files;
  for (int i = 0; i < A->nseq; i++)
    for (int j = i + 1; j < A->nseq; j++)
      files.push_back({start + safe_name_part(A->name[i]) + "_" + safe_name_part(A->name[j]) + extension, A->name[i],
                       A->name[j]});
  return files;
}

namespace {

int write_pairs(const char *prefix, Alignment *A, const char *extension)
{
  const std::vector<Row_file> names = pair_files(prefix, A, extension);
  size_t files = 0;
  // strcpy below copies whole rows, so the width follows the longest string where one exceeds
  // len_aln.
  size_t width = (size_t)A->len_aln;
  for (int i = 0; i < A->nseq; i++) width = std::max(width, strlen(A->seq_al[i]));
  Alignment *B = declare_aln2(2, (int)width + 1);
  for (int i = 0; i < A->nseq; i++)
    for (int j = i + 1; j < A->nseq; j++) {
      const int rows[2] = {i, j};
      for (int k = 0; k < 2; k++) {
        strcpy(B->name[k], A->name[rows[k]]);
        strcpy(B->seq_al[k], A->seq_al[rows[k]]);
        if (A->order) B->order[k][1] = A->order[rows[k]][1];
      }
      // B is reused from pair to pair, and ungap_aln may have shortened it for the previous one,
      // so these fields are set again before the call.
      B->nseq = 2;
      B->residue_case = A->residue_case;
      B->len_aln = (int)strlen(A->seq_al[i]);
      ungap_aln(B);
      // files counts the pairs written and is also the index into names.
      output_generic_clustal_aln(names[files++].file.c_str(), B, "zv_clustal");
    }
  free_aln(B);
  return (int)files;
}

}  // namespace

int output_lib(const char *prefix, Alignment *A) { return write_pairs(prefix, A, ".lib"); }

int output_pw_lib_kelda_aln(const char *prefix, Alignment *A) { return write_pairs(prefix, A, ".pw_lib_kelda_aln"); }
