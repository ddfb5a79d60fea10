// Distance matrices of a library's sequences (stand-in: mode "no" only).
#include "library/distance_matrix.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/arrays.h"
#include "library/constraint_list.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/program_info.h"
#include "runtime/sequence.h"
#include "runtime/small_records.h"
#include "runtime/strings.h"

namespace {
const char *const known_modes[] = {"ktup2", "very_fast", "fast",      "idscore", "ktup",     "aln",
                                   "cscore", "geometric", "slow", "clustalw", "no", "random"};

bool is_known_mode(const char *mode) {
  for (const char *m : known_modes)
    if (vstrcmp(m, mode) == 0) return true;
  return false;
}

Distance_matrix *new_distance_matrix(int n) {
  Distance_matrix *D = (Distance_matrix *)vcalloc(1, sizeof(Distance_matrix));
  int size = n > 0 ? n : 1;
  D->nseq = (char)n;
  D->similarity_matrix = declare_int(size, size);
  D->score_matrix = declare_int(size, size);
  D->distance_matrix = declare_int(size, size);
  return D;
}
}  // namespace

Distance_matrix *cl2distance_matrix(Constraint_list *CL, Alignment *A, const char *mode, const char *sim_mode,
                                    int print) {
  if (!CL) return nullptr;
  if (!mode) mode = CL->distance_matrix_mode;
  if (!sim_mode) sim_mode = CL->distance_matrix_sim_mode;
  Distance_matrix *D = CL->distance_matrix;
  if (D && !A && vstrcmp(D->mode, mode) == 0 && vstrcmp(D->sim_mode, sim_mode) == 0) return D;
  return seq2distance_matrix(CL, A, mode, sim_mode, print);
}

Distance_matrix *seq2distance_matrix(Constraint_list *CL, Alignment *, const char *mode, const char *sim_mode,
                                     int print) {
  if (!CL) return nullptr;
  if (!is_known_mode(mode))
    printf_exit(1, stderr, "\nError: %s is an unknown distance_matrix_mode [FATAL:%s]", mode ? mode : "", "ZORVAK");
  if (vstrcmp(mode, "no"))
    printf_exit(1, stderr, "\ndistance_matrix_mode %s is not available in this build [FATAL:%s]\n", mode, PROGRAM);
  print = print < 1 ? 1 : print;

  Sequence *S = CL->S;
  int n = S ? S->nseq : 0;
  Distance_matrix *D = CL->distance_matrix ? CL->distance_matrix : new_distance_matrix(n);
  snprintf(D->mode, sizeof D->mode, "%s", mode);
  snprintf(D->sim_mode, sizeof D->sim_mode, "%s", sim_mode ? sim_mode : "");
  FILE *log = CL->log_stream;
  if (log)
    fprintf(log, "\nCOMPUTE PAIRWISE SIMILARITY [dp_mode: %s] [distance_matrix_mode: %s][Similarity Measure: %s] \n",
            CL->dp_mode, mode, sim_mode ? sim_mode : "");
  for (int i = 0; i < n; i++) {
    if (log) fprintf(log, "\r\tSeq: %5d %20s -- [%3d %%]", i, S->name[i], 100 * i / n);
    for (int j = i; j < n; j++) {
      int sim = 100, score = i == j ? 0 : 1000;
      D->similarity_matrix[i][j] = D->similarity_matrix[j][i] = sim;
      D->score_matrix[i][j] = D->score_matrix[j][i] = score;
      D->distance_matrix[i][j] = D->distance_matrix[j][i] = 100 - sim;
    }
  }
  if (log) fprintf(log, "\n");
  return D;
}
