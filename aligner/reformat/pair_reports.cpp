// Model path report and the local alignment report of the engines.
#include "reformat/pair_reports.h"

#include <cstdio>
#include <string>

#include "reformat/output_dispatch.h"
#include "library/constraint_list.h"
#include "library/evaluation.h"
#include "pairwise/dp_model.h"
#include "pairwise/sw_pair.h"
#include "records/alignment.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/program_info.h"
#include "base/strings.h"

// Writes the state path kept on an alignment as lettered text, and registers a callback that
// evaluates a local alignment against its library and prints it; neither frees the alignment it is
// given.
int output_model_aln(const char *file, Alignment *A)
{
  Dp_Result *R = A ? static_cast<Dp_Result *>(A->dp_result) : nullptr;
  if (!R) {
    fprintf(stderr, "\nWARNING Could Not Output Model %s [%s]", file, PROGRAM);
    return 0;
  }
  FILE *fp = vfopen(file, "w");
  Dp_Model *M = R->model;
  // A null model or name table skips the legend; the path below is still written.
  for (int i = 0; M && M->state_name && i < M->n_states; i++)
    if (M->state_name[i] && M->state_name[i][0]) fprintf(fp, "#STATE %c: %s\n", 'a' + i, M->state_name[i]);
  fprintf(fp, ">%s\n", file);
  std::string path;
  // State 0 becomes a and state 3 becomes d, the same letters as in the #STATE lines.
  for (int k = 0; k < R->len; k++) path += (char)('a' + R->path[k]);
  output_string_wrap(50, path.c_str(), fp);
  fprintf(fp, "\n");
  vfclose(fp);
  return 1;
}

namespace {

void lalign_report(Alignment *A, Constraint_list *CL)
{
  Alignment *E = fast_zorvak_evaluate_output(A, CL);
  const char *format = CL && CL->out_aln_format && CL->out_aln_format[0] && CL->out_aln_format[0][0]
                           ? CL->out_aln_format[0]
                           : "aln";
  output_format_aln(format, A, E, "stdout");
  // The evaluation may return A itself, which belongs to the caller.
  if (E != A) free_aln(E);
}

}  // namespace

void connect_lalign_report(void) { set_lalign_report(lalign_report); }
