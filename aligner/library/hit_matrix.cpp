// Column-pair hit matrix.
#include "library/hit_matrix.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_similarity.h"
#include "alphabet/matrices.h"
#include "formats/color_outputs.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/param_strings.h"
#include "base/program_info.h"
#include "base/residues.h"

namespace {

// Cuts at the last dot, so "data.v2.aln" gives "data.v2". Without rows or a file name the result
// is empty and the outputs are named by their suffixes alone.
std::string base_name(Alignment *A)
{
  std::string f = A->nseq > 0 && A->file && A->file[0] ? A->file[0] : "";
  const size_t dot = f.rfind('.');
  return dot == std::string::npos ? f : f.substr(0, dot);
}

// The matrix is indexed by distance from 'A'. Characters outside the table score 0, which the
// caller does not count as a hit.
int matrix_value(int **M, int b, int a)
{
  const int x = b - 'A', y = a - 'A';
  if (x < 0 || y < 0 || x >= ZV_MATRIX_SIZE || y >= ZV_MATRIX_SIZE) return 0;
  return M[x][y];
}

}  // namespace

void aln2hitMat_help(void)
{
  fprintf(stdout, "\n+aln2hitMat| _MODE_    : how to compare the two positions of the alignment (default:id)");
  fprintf(stdout, "\n.................id    : the sequence identity of those two positions");
  fprintf(stdout, "\n.............pairscore : the pairwise score of the residues of those two positions");
  fprintf(stdout, "\n+aln2hitMat| _MATRIX_  : matrix used for the comparison (idmat, blosum62mt, pam250mt.. "
                  "default:blosum62mt)\n");
  myexit(0);
}

// Fills the upper half of the column comparison, since i <= j, and hands it to the text and HTML
// writers.
void aln2hitMat(Alignment *A, const char *parameters)
{
  const char *p = parameters ? parameters : "";
  // The word is searched for anywhere in the parameters, and the help call does not return.
  if (strstr(p, "help")) aln2hitMat_help();
  char mode[ZV_SCAN_WORD_MAX + 1] = "", matrix[ZV_SCAN_WORD_MAX + 1] = "";
  strget_param(p, "_MODE_", "id", "%s", mode);
  strget_param(p, "_MATRIX_", "blosum62mt", "%s", matrix);
  const bool id = strcmp(mode, "id") == 0, pairscore = strcmp(mode, "pairscore") == 0;
  if (!id && !pairscore) aln2hitMat_help();
  fprintf(stdout, "[START] aln to hit matrix\n");
  fprintf(stdout, "\t   Mode:%s\n", mode);
  fprintf(stdout, "\t   Matrix:%s\n", matrix);
  int **M = read_matrice(matrix);
  if (!M) printf_exit(1, stderr, "\nERROR: %s is not a matrix [FATAL:%s]\n", matrix, PROGRAM);
  fprintf(stdout, "Process positions\n");
  const int n = A->len_aln;
  // Row i is indexed by distance, not by column: columns 3 and 7 meet in H[3][4]. An empty
  // alignment still gets a 1 by 1 array.
  float **H = declare_float(n > 0 ? n : 1, n > 0 ? n : 1);
  int *frame = A->cdna_cache ? A->cdna_cache[0] : nullptr;
  for (int i = 0; i < n; i++) {
    fprintf(stdout, "%d, ", i);
    // One string per outer column serves the whole inner loop and is freed after it.
    char *ci = aln_column2string(A, i);
    for (int j = i; j < n; j++) {
      if (id) {
        char *cj = aln_column2string(A, j);
        H[i][j - i] = (float)generic_get_seq_sim(ci, cj, frame, matrix);
        vfree(cj);
        continue;
      }
      int pairs = 0, hits = 0;
      for (int a = 0; a < A->nseq; a++) {
        const int x = tolower((unsigned char)A->seq_al[a][i]);
        if (is_gap((char)x)) continue;
        // Rows are crossed in full, including each row with itself, so three gapless rows give 9
        // pairs.
        for (int b = 0; b < A->nseq; b++) {
          const int y = tolower((unsigned char)A->seq_al[b][j]);
          if (is_gap((char)y)) continue;
          pairs++;
          // Only strictly positive matrix values are hits; zero is not.
          hits += matrix_value(M, y, x) > 0;
        }
      }
      // Two columns that share no pair of residues score 0.
      H[i][j - i] = pairs ? (float)((100 * hits) / pairs) : 0.f;
    }
    vfree(ci);
  }
  fprintf(stdout, "\n");
  const std::string base = base_name(A);
  output_hit_matrix((base + "_aln.hit_matrix").c_str(), H, n);
  output_hit_color_html(A, H, n, (base + ".alnhit_html").c_str());
  fprintf(stdout, "[END] aln to hit matrix\n");
  free_float(H, -1);
  free_int(M, -1);
}
