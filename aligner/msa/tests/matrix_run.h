#pragma once
// The run of the alignment-strategy tests: a set, its ungapped rows (row i
// holds sequence i, linked to the set) and a list that scores columns with
// blosum62mt under a Gotoh engine (gap opening -10, extension -1), its log
// optionally in a file. Frees all of it, the list's distance matrix too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "alphabet/matrices.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "library/distance_matrix.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"
#include "records/tests/test_util.h"
#include "system/tmp_files.h"

namespace zvmsa {

struct Matrix_run {
  Sequence *S;
  Alignment *A;
  Constraint_list *CL;
  std::string log_file;
  FILE *log = nullptr;

  explicit Matrix_run(const zvt::Rows &rows, const char *dp_mode = "gotoh_pair_wise", bool log_in_file = false) {
    S = zvt::make_seq(rows);
    A = zvt::make_aln(rows);
    A->S = S;
    CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, read_matrice("blosum62mt"));
    CL->pw_parameters_set = 1;
    CL->maximise = 1;
    CL->gop = -10;
    CL->gep = -1;
    CL->tg_mode = 1;
    CL->evaluate_residue_pair = evaluate_matrix_score;
    snprintf(CL->dp_mode, sizeof CL->dp_mode, "%s", dp_mode);
    if (log_in_file) {
      log_file = vtmpnam(nullptr);
      log = fopen(log_file.c_str(), "w");
      CL->log_stream = log;
    }
  }
  Matrix_run(const Matrix_run &) = delete;
  Matrix_run &operator=(const Matrix_run &) = delete;
  ~Matrix_run() {
    if (log) fclose(log);
    free_aln(A);
    free_distance_matrix(CL->distance_matrix);
    CL->distance_matrix = nullptr;
    free_constraint_list(CL);
    free_sequence(S, -1);
  }

  std::string log_text() {
    if (log) fflush(log);
    return log ? zvt::slurp(log_file) : std::string();
  }
  // A distance matrix of the given similarity for every pair.
  void set_flat_distances(int sim) {
    const int n = S->nseq;
    Distance_matrix *D = (Distance_matrix *)vcalloc(1, sizeof(Distance_matrix));
    D->nseq = n;
    D->similarity_matrix = declare_int(n, n);
    D->score_matrix = declare_int(n, n);
    D->distance_matrix = declare_int(n, n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        D->similarity_matrix[i][j] = i == j ? 100 : sim;
        D->score_matrix[i][j] = i == j ? 1000 : sim * 10;
        D->distance_matrix[i][j] = 100 - D->similarity_matrix[i][j];
      }
    snprintf(D->mode, sizeof D->mode, "idscore");
    free_distance_matrix(CL->distance_matrix);
    CL->distance_matrix = D;
  }
  // Row i holds sequence i; all rows have the alignment's width.
  void expect_aligned(const zvt::Rows &rows) const {
    ASSERT_EQ(A->nseq, (int)rows.size());
    for (int i = 0; i < A->nseq; i++) {
      EXPECT_EQ((int)strlen(A->seq_al[i]), A->len_aln) << i;
      EXPECT_EQ(zvt::ungapped(A->seq_al[i]), rows[(size_t)i].second) << i;
    }
  }
  // Every row holds the sequence of its name; all rows have one width.
  void expect_alignment_of(const zvt::Rows &rows) const {
    ASSERT_EQ(A->nseq, (int)rows.size());
    for (int i = 0; i < A->nseq; i++) {
      EXPECT_EQ((int)strlen(A->seq_al[i]), A->len_aln) << i;
      const int s = name_is_in_list(A->name[i], S->name, S->nseq, 100);
      ASSERT_GE(s, 0) << A->name[i];
      EXPECT_EQ(zvt::ungapped(A->seq_al[i]), rows[(size_t)s].second) << i;
    }
  }
};

}  // namespace zvmsa
