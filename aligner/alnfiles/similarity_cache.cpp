/*
 * Gives the pairwise score matrix of a sequence set, from a cache file when one exists. The
 * scoring matrix is loaded first because its cells are hashed with the names, residues and measure
 * into the file name, so changed input leads to another file. On a miss each pair is scored once,
 * mirrored and written to the cache. The caller owns the matrix in both cases.
 */
#include "alnfiles/similarity_cache.h"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "alnutil/aln_convert.h"
#include "alnutil/idscore.h"
#include "formats/aln_reports.h"
#include "alphabet/matrices.h"
#include "formats/similarity_files.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/file_access.h"
#include "base/memory.h"
#include "system/output_open.h"
#include "system/output_report.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/timing.h"

namespace {

// Each byte is xored in before the multiplication, which wraps at 64 bits. Changing a constant or
// the order of the add calls changes the keys, and existing cache files are then no longer found.
struct Fnv64 {
  uint64_t h = 1469598103934665603ULL;
  void add(const void *data, size_t n) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ULL;
  }
  // The closing zero byte is hashed as well, so "ab", "c" and "a", "bc" give different keys. Null
  // hashes like an empty text.
  void add_text(const char *s) { add(s ? s : "", (s ? strlen(s) : 0) + 1); }
};

// Names and residues as the scores see them (gaps out, case ignored), and
// the letter cells of the matrix.
std::string content_key(Sequence *S, int **M, const char *measure) {
  Fnv64 f;
  for (int i = 0; i < S->nseq; i++) {
    f.add_text(S->name[i]);
    std::string r;
    for (const char *p = S->seq[i]; p && *p; p++)
      if (!is_gap(*p)) r += (char)tolower((unsigned char)*p);
    f.add_text(r.c_str());
  }
  for (int x = 0; M && x < 58; x++)
    for (int y = 0; y < 58; y++) f.add(&M[x][y], sizeof(int));
  f.add_text(measure);
  char hex[17];
  snprintf(hex, sizeof hex, "%016llx", (unsigned long long)f.h);
  return hex;
}

// A file-name word: path separators and blanks become '_'.
std::string name_word(const char *s) {
  std::string w = s ? s : "";
  for (char &c : w)
    if (c == '/' || isspace((unsigned char)c)) c = '_';
  return w;
}

std::string cache_file(Sequence *S, int **M, const char *matrix, const char *measure) {
  const char *dir = get_cache_dir();
  return std::string(dir ? dir : "") + content_key(S, M, measure) + "." + name_word(matrix) + "." +
         name_word(measure) + "_file";
}

// Written under a private name and moved into place, so a reader never
// sees half a file.
void write_cache(const std::string &file, Alignment *A, int **sim) {
  refuse_foreign_link(file.c_str());  // the move would replace another user's link
  // The process id keeps two runs from writing the same temporary file, and staying in the same
  // directory lets rename replace the target in one step.
  std::string tmp = file + "." + std::to_string((long)getpid()) + ".tmp";
  FILE *probe = open_output_stream(tmp.c_str(), "w");
  if (probe) {
    fclose(probe);
    output_similarities(tmp.c_str(), A, "_memory_", sim);
    if (rename(tmp.c_str(), file.c_str()) != 0) remove(tmp.c_str());
  }
  display_output_filename(stderr, "SIMILARITY_MATRIX", "SIMILARITY_MATRIX_FORMAT_01", file.c_str(), 0);
  fprintf(stderr, "\n");
}

}  // namespace

int **seq2comp_mat(Sequence *S, const char *matrix, const char *measure) {
  if (!S) return nullptr;
  int **M = read_matrice(matrix);
  std::string file = cache_file(S, M, matrix, measure);
  Alignment *A = seq2aln(S, nullptr, 1);
  int **sim = check_file_exists(file.c_str()) ? input_similarities(file.c_str(), A, nullptr) : nullptr;
  if (sim) {
    display_input_filename(stderr, "SIMILARITY_MATRIX", "SIMILARITY_MATRIX_FORMAT_01", file.c_str(), 0);
    fprintf(stderr, "\n");
  } else {
    int n = S->nseq;
    sim = declare_int(n > 0 ? n : 1, n > 0 ? n : 1);
    // All rows must be ungapped before the pair loop starts, since its first pass already reads
    // the last row.
    for (int i = 0; i < n; i++) {
      ungap(S->seq[i]);
      sim[i][i] = 100;
    }
    for (int i = 0; i < n; i++) {
      output_completion4halfmat(stderr, i, n, 100, "Similarity Matrix Computation: ");
      // Only the upper half is scored: 4 sequences take 6 calls, not 16.
      for (int j = i + 1; j < n; j++)
        sim[i][j] = sim[j][i] = idscore_pairseq(S->seq[i], S->seq[j], -12, -1, M, measure);
    }
    write_cache(file, A, sim);
  }
  free_aln(A);
  if (M) free_int(M, -1);
  return sim;
}

int **seq2sim_mat(Sequence *S, const char *matrix) { return seq2comp_mat(S, matrix, "sim"); }

int **seq2cov_mat(Sequence *S, const char *matrix) { return seq2comp_mat(S, matrix, "cov"); }
