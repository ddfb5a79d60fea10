/*
 * Routes alignment output and sequence gathering through two file-wide function pointers, which
 * stay null until connect_analysis_services sets them. Output has no substitute and ends in an
 * error; gathering falls back to reading each input here and merging the sets.
 */
#include "structure/analysis_services.h"

#include <cstdio>
#include <cstring>

#include "alnutil/aln_convert.h"
#include "alnutil/seq_sets.h"
#include "formats/aln_readers.h"
#include "formats/seq_input.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "base/program_info.h"
#include "records/sequence.h"

namespace {

Aln_output_func output_service = nullptr;
Seq_gather_func gather_service = nullptr;

Sequence *read_one_input(const char *input) {
  const char *name = input;
  // The name as given wins; the tag letter is dropped only when that file is missing and the rest
  // names a file, so an existing "Sample.fa" keeps its S.
  if (!check_file_exists(name) && (name[0] == 'S' || name[0] == 'A') && check_file_exists(name + 1)) name++;
  if (Alignment *A = main_read_aln(name, nullptr)) {
    Sequence *S = aln2seq(A);
    // free_aln hands back the alignment's own set, which is freed too; S was made from A
    // beforehand.
    free_sequence(free_aln(A), -1);
    return S;
  }
  return main_read_seq(name);
}

}  // namespace

void connect_analysis_services(Aln_output_func output, Seq_gather_func gather) {
  if (output) output_service = output;
  if (gather) gather_service = gather;
}

int analysis_output_aln(const char *format, Alignment *A, Alignment *score, const char *file) {
  if (output_service) return output_service(format, A, score, file);
  printf_exit(1, stderr, "\nERROR: output format %s is not available in this version [FATAL:%s]\n",
              format ? format : "", PROGRAM);
  return 0;
}

Sequence *analysis_read_seq_in_n_list(char **inputs, int n, const char *type, const char *seq_source) {
  if (gather_service) return gather_service(inputs, n, type, seq_source);
  Sequence *S = nullptr;
  for (int i = 0; i < n; i++) {
    if (!inputs[i] || !inputs[i][0]) continue;
    Sequence *N = read_one_input(inputs[i]);
    if (!N) {
      printf_exit(1, stderr, "\nSequence Error in %s [FATAL:%s]\n", inputs[i], PROGRAM);
      return nullptr;
    }
    S = merge_seq(N, S);
    free_sequence(N, -1);
  }
  // The type is cut to 29 characters and a null byte.
  if (S && type && type[0]) snprintf(S->type, 30, "%s", type);
  return S;
}
