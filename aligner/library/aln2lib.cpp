// Alignments into a library.
#include "library/aln2lib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_similarity.h"
#include "alnutil/reconcile.h"
#include "alphabet/dinucleotides.h"
#include "formats/aln_readers.h"
#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"

// Turns the aligned residue pairs of an alignment into library entries. The generic builder maps
// rows to the library's sequences, gets a weight for a row pair from seqpair2weight, and adds an
// entry where both rows hold a mapped residue; then it goes on to the chained alignment. The
// weight array from the first call is handed back for later pairs, so W[0] is set to UNDEFINED
// again at the start, and modes that weigh by column overwrite it. Modes are matched by substring
// in a fixed order: winsim must be tested before sim, which it contains.
int *seqpair2weight(int i, int j, Alignment *A, Constraint_list *, const char *mode, int *W)
{
  // Two cells at least, because W[0] and W[1] are written even for an alignment of one column.
  int n = std::max(A->len_aln, 2);
  if (!W) W = (int *)vcalloc(n, sizeof(int));
  W[0] = UNDEFINED;
  const char *s1 = A->seq_al[i], *s2 = A->seq_al[j];
  const char *p;
  if (!mode || strcmp(mode, "no") == 0) {
    W[1] = 1;
  } else if (is_number(mode)) {
    W[1] = atoi(mode);
  } else if (strstr(mode, "cons")) {
    W[1] = 1000;
  } else if ((p = strstr(mode, "OW"))) {
    W[1] = atoi(p + 2) * get_seq_sim(s1, s2, "-", nullptr);
  } else if (strstr(mode, "len")) {
    W[1] = A->len_aln;
  } else if (strstr(mode, "winsim")) {
    // Rows of one alignment: the per-column vector is always written.
    if (!get_seq_winsim(s1, s2, "-", strlen(mode) > 6 ? mode + 6 : "", W)) W[1] = 0;
  } else if ((p = strstr(mode, "sim"))) {
    W[1] = get_seq_sim(s1, s2, "-", p + 3);
    // A similarity of 0 is raised to 1, since the builder skips weight 0 and the pair would leave
    // no entry.
    if (W[1] == 0) W[1] = 1;
  } else if (strstr(mode, "default")) {
    W[1] = get_seq_sim(s1, s2, "-", nullptr);
    if (W[1] == 0) W[1] = 1;
  } else if (strstr(mode, "subset")) {
    W[1] = get_seq_sim(s1, s2, "-", nullptr);
  } else if (strstr(mode, "cdna")) {
    int s = get_seq_sim(s1, s2, "-", strlen(mode) > 4 ? mode + 4 : "");
    for (int c = 0; c < A->len_aln; c++) W[c] = A->cdna_cache ? s * A->cdna_cache[0][c] : s;
  } else if (strstr(mode, "overaln")) {
    printf_exit(EXIT_FAILURE, stderr, "ERROR: mode overaln not currently supported [FATAL:%s]", PROGRAM);
  } else {
    fprintf_error(stderr, "\nERROR: Weight Mode %s is unknown [FATAL:%s]", mode, PROGRAM);
    crash("");
  }
  return W;
}

Constraint_list *aln2constraint_list(Alignment *A, Constraint_list *CL, const char *mode)
{
  return aln2constraint_list_generic(A, CL, mode, 1);
}

Constraint_list *aln2constraint_list_full(Alignment *A, Constraint_list *CL, const char *mode)
{
  return aln2constraint_list_generic(A, CL, mode, 0);
}

Constraint_list *aln2constraint_list_generic(Alignment *A, Constraint_list *CL, const char *in_mode, int star)
{
  if (!A) return CL;
  std::string mode = !in_mode || strcmp(in_mode, "default") == 0 ? "sim" : in_mode;
  // The rows and both sets carry their context for the call.
  const bool extend = mode.find("extend") != std::string::npos;
  // Null when the alignment shares the library's set, which would otherwise be recoded twice.
  Sequence *own_set = A->S && A->S != CL->S ? A->S : nullptr;
  if (extend) {
    extend_seqaln(nullptr, A);
    extend_seqaln(CL->S, nullptr);
    extend_seqaln(own_set, nullptr);
  }

  int **tr = fix_aln_seq_new(A, CL->S);
  std::string subset;
  // The suffix names the residues to keep: "sim_subset_KR" leaves the mode "sim" and the subset
  // "KR".
  size_t cut = mode.find("_subset_");
  if (cut != std::string::npos) {
    subset = mode.substr(cut + 8);
    mode.resize(cut);
  }
  int len = A->len_aln;
  // State of a column for the star mode: 0 no residue met, 1 residue met, -1 closed. Closing waits
  // for the last row, so with residues in three mapped rows the pairs (0,1) and (0,2) are added
  // and (1,2) is not.
  std::vector<int> flag(std::max(len, 1), 0);
  int *W = nullptr;
  for (int i = 0; tr && i < A->nseq; i++) {
    if (tr[i][0] < 0) continue;
    long li = read_array_size(tr[i], sizeof(int));
    for (int j = i + 1; j < A->nseq; j++) {
      if (tr[j][0] < 0) continue;
      long lj = read_array_size(tr[j], sizeof(int));
      W = seqpair2weight(i, j, A, CL, mode.c_str(), W);
      bool per_pair = W[0] == UNDEFINED;
      const char *a = A->seq_al[i], *b = A->seq_al[j];
      int ri = 0, rj = 0;
      for (int c = 0; c < len; c++) {
        bool gi = is_gap(a[c]), gj = is_gap(b[c]);
        // Both counters move before any column is skipped; otherwise later residues would get the
        // wrong numbers.
        ri += !gi;
        rj += !gj;
        if (star && flag[c] == -1) continue;
        if (!gi) flag[c] = 1;
        if (j == A->nseq - 1 && (!gi || flag[c] != 0)) flag[c] = -1;
        int w = per_pair ? W[1] : W[c];
        if (gi || gj || a[c] == '>' || b[c] == '>' || w == 0) continue;
        if (!subset.empty() && (!strchr(subset.c_str(), a[c]) || !strchr(subset.c_str(), b[c]))) continue;
        // Cell 0 of a map row is the sequence and residues start at 1; a residue past the end of
        // the map counts as unmapped.
        int r1 = ri < li ? tr[i][ri] : -1, r2 = rj < lj ? tr[j][rj] : -1;
        if (r1 < 0 || r2 < 0) continue;
        int e[8] = {tr[j][0], r2, 10 * w, 1, 0, tr[i][0], r1, 0};
        add_entry2list(e, CL);
      }
    }
  }
  vfree(W);
  free_int(tr, -1);
  if (extend) {
    unextend_seqaln(nullptr, A);
    unextend_seqaln(CL->S, nullptr);
    unextend_seqaln(own_set, nullptr);
  }
  // The chained alignment gets in_mode, because mode may have lost its subset suffix above.
  if (A->next) aln2constraint_list_generic(A->next, CL, in_mode, 1);
  return CL;
}

Constraint_list *aln_file2constraint_list(const char *path, Constraint_list *CL, const char *mode)
{
  Alignment *A = main_read_aln(path, nullptr);
  if (!A) return CL;
  aln2constraint_list_generic(A, CL, mode, 1);
  // The set is picked up first, as A can't be read once it is freed.
  Sequence *S = A->S;
  free_aln(A);
  free_sequence(S, -1);
  return CL;
}

Constraint_list *make_test_lib(Constraint_list *CL)
{
  HERE("cncn: making artificial lib");
  fprintf(stderr, "\n");
  Sequence *S = CL->S;
  for (int i = 0; i < S->nseq; i++) {
    fprintf(stderr, "[%d-%d]", i, CL->ne);
    for (int j = i + 1; j < S->nseq; j++) {
      // Pairs equal residue numbers from 1 up to 10 or the shorter length: lengths 8 and 30 give 8
      // entries.
      int n = std::min(10, std::min(S->len[i], S->len[j]));
      for (int k = 1; k <= n; k++) {
        int e[8] = {j, k, 100, 0, 0, i, k, 0};
        add_entry2list(e, CL);
      }
    }
  }
  return CL;
}
