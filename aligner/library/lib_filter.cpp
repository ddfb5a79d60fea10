// Filtering, shrinking, restriction and pruning of a library.
#include "library/lib_filter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "library/aln2lib.h"
#include "library/constraint_list.h"
#include "library/lib_file.h"
#include "library/residue_pairs.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/sorting.h"
#include "base/strings.h"
#include "base/timing.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

namespace {

// Reduces a library in separate ways that share only the connected engine pointer. Filtering
// compacts each residue's row of entries in place, while shrinking realigns every sequence pair
// through the engine and rebuilds the entries from those alignments. Restriction saves the library
// as text, renumbers its blocks and reads the result back as a new library. Pruning changes no
// library: it ranks sequences on a score table and writes the pairs of a few hubs to a temporary
// file.
Shrink_pair_wise_func shrink_engine = nullptr;

}  // namespace

void connect_shrink_engine(Shrink_pair_wise_func linked_pair_wise) { shrink_engine = linked_pair_wise; }

Constraint_list *filter_constraint_list(Constraint_list *CL, int field, int T)
{
  if (!CL || !CL->residue_index || !CL->S) return CL;
  Sequence *S = CL->S;
  CL->ne = 0;
  for (int s = 0; s < S->nseq; s++)
    for (int r = 1; r <= S->len[s]; r++) {
      int *row = CL->residue_index[s][r];
      if (!row) continue;
      int used = 1;
      // row[0] is the length in use and entries start at 1, so used never passes g and a move
      // overwrites only entries already examined. If the second of three entries fails, the third
      // takes its place and row[0] ends at 1 + 2 * ENTRY_FIELDS. A value equal to T is dropped.
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
        if (row[g + field] <= T) continue;
        if (used != g) memmove(row + used, row + g, ENTRY_FIELDS * sizeof(int));
        used += ENTRY_FIELDS;
      }
      row[0] = used;
      // Resizing may move the row, so its address goes back into the index.
      CL->residue_index[s][r] = row = static_cast<int *>(vrealloc(row, (size_t)used * sizeof(int)));
      CL->ne += (used - 1) / ENTRY_FIELDS;
    }
  return CL;
}

Constraint_list *shrink_constraint_list(Constraint_list *CL)
{
  if (!CL || !CL->S || !CL->residue_index) return CL;
  if (!shrink_engine)
    printf_exit(EXIT_FAILURE, stderr, "\n%s is not available in this build [FATAL:%s]\n",
                "-shrink_lib (library shrinking)", PROGRAM);
  FILE *log = CL->log_stream ? CL->log_stream : stderr;
  fprintf(log, "\n\n\tSHRINK Constraint List [%d element(s)]", CL->ne);
  Sequence *S = CL->S;
  Alignment *A = seq2aln(S, nullptr, 1);
  Alignment *B = seq2aln(S, nullptr, 1);
  Constraint_list *R = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
  int *ns = static_cast<int *>(vcalloc(2, sizeof(int)));
  int **ls = declare_int(2, S->nseq);
  const int n = S->nseq, total = n * (n - 1) / 2;
  int done = 0;
  for (int j = 0; j < n; j++)
    for (int k = j + 1; k < n; k++) {
      output_completion(log, done++, total, 100, "slow_pair");
      // The two rows may still hold gaps from an earlier pair.
      ungap(A->seq_al[j]);
      ungap(A->seq_al[k]);
      ns[0] = ns[1] = 1;
      ls[0][0] = j;
      ls[1][0] = k;
      shrink_engine(A, ns, ls, CL);
      // a two-row view of the pair
      B = realloc_alignment2(B, 2, (int)strlen(A->seq_al[j]) + 1);
      strcpy(B->seq_al[0], A->seq_al[j]);
      strcpy(B->seq_al[1], A->seq_al[k]);
      snprintf(B->name[0], 101, "%s", A->name[j]);
      snprintf(B->name[1], 101, "%s", A->name[k]);
      // B's rows are 0 and 1, so order carries the library numbers j and k.
      B->order[0][0] = j;
      B->order[1][0] = k;
      B->nseq = 2;
      B->len_aln = (int)strlen(A->seq_al[j]);
      aln2constraint_list_generic(B, R, "sim", 1);
    }
  // R's entries become the library's
  int ***index = CL->residue_index;
  // The engine is given CL for each pair, so the exchange waits until the loop is over. R takes
  // the old index and is freed with it.
  CL->residue_index = R->residue_index;
  CL->ne = R->ne;
  R->residue_index = index;
  free_constraint_list(R);
  free_int(ls, -1);
  vfree(ns);
  free_aln(A);
  free_aln(B);
  return CL;
}

Constraint_list *constraint_list2sub_constraint_list(Constraint_list *CL, Sequence *S)
{
  if (!CL || !CL->S || !S) return nullptr;
  Sequence *L = CL->S;
  // New number of each library sequence, from 1, with 0 for one left out. If the names in S match
  // indexes 4, 1 and 4, kept is {4, 1} and the block line "#2 5" becomes "#2 1".
  std::vector<int> number(L->nseq, 0);
  std::vector<int> kept;
  for (int i = 0; i < S->nseq; i++) {
    const int k = name_is_in_list(S->name[i], L->name, L->nseq, 100);
    if (k >= 0 && !number[k]) {
      kept.push_back(k);
      number[k] = (int)kept.size();
    }
  }
  const std::string sub = vtmpnam(nullptr), whole = vtmpnam(nullptr);
  FILE *out = vfopen(sub.c_str(), "w");
  fprintf(out, "%d\n", (int)kept.size());
  for (int k : kept) fprintf(out, "%s %d %s\n", L->name[k], L->len[k], L->seq[k]);
  vfclose(save_constraint_list(CL, 0, CL->ne, whole.c_str(), nullptr, "ascii", nullptr));

  FILE *in = vfopen(whole.c_str(), "r");
  // False until a block line is met, so earlier lines not starting with '!' are dropped; the
  // header written above replaces them.
  bool in_kept_block = false;
  char *buffer = nullptr;
  while (char *line = vfgets(buffer, in)) {
    buffer = line;
    if (line[0] == '!') {
      fputs(line, out);
    } else if (line[0] == '#') {
      int a = 0, b = 0;
      in_kept_block = sscanf(line + 1, "%d %d", &a, &b) == 2 && a >= 1 && b >= 1 && a <= L->nseq && b <= L->nseq &&
                      number[a - 1] && number[b - 1];
      if (in_kept_block) fprintf(out, "#%d %d\n", number[a - 1], number[b - 1]);
    } else if (in_kept_block) {
      fputs(line, out);
    }
  }
  vfree(buffer);
  vfclose(in);
  vfclose(out);
  return read_constraint_list_file(nullptr, sub.c_str());
}

char *list2prune_list(Sequence *S, int **table)
{
  const int n = S ? S->nseq : 0;
  int N = n < 4 ? n : 4;
  if (string_variable_isset("prune_lib_mode")) {
    N = atoi(get_string_variable("prune_lib_mode"));
    // 0 selects all sequences and a negative value a percentage: -50 with 10 sequences gives 5.
    if (N == 0)
      N = n;
    else if (N < 0)
      N = n * -N / 100;
    if (N >= n) N = n;
  }
  HERE("NS=%d", N);
  char *file = vtmpnam(nullptr);
  FILE *fp = vfopen(file, "w");
  if (n > 0) {
    std::vector<int> hubs;
    std::vector<char> chosen(n, 0);
    int **rank = declare_int(n, 2);
    for (int i = 0; i < n; i++) {
      rank[i][0] = i;
      for (int j = 0; j < n; j++) rank[i][1] += table[i][j];
    }
    sort_int_inv(rank, 2, 1, 0, n - 1);
    // The first hub has the largest row sum. It is added before N is tested, so N = 0 still yields
    // one hub.
    hubs.push_back(rank[0][0]);
    chosen[rank[0][0]] = 1;
    while ((int)hubs.size() < N) {
      // The next hub is the unchosen sequence with the smallest sum of table values to the hubs so
      // far. In a symmetric table with a zero diagonal and 50 for 0-1, 40 for 0-2 and 10 for 1-2,
      // sequence 0 comes first, then 2.
      for (int j = 0; j < n; j++) {
        rank[j][0] = j;
        rank[j][1] = 0;
        if (chosen[j])
          rank[j][1] = n * 1000;
        else
          for (int h : hubs) rank[j][1] += table[j][h];
      }
      sort_int(rank, 2, 1, 0, n - 1);
      int next = 0;
      while (chosen[rank[next][0]]) next++;  // chosen ones rank last even on huge tables
      hubs.push_back(rank[next][0]);
      chosen[rank[next][0]] = 1;
    }
    free_int(rank, -1);
    for (int c : hubs)
      for (int k = 0; k < n; k++)
        if (k != c) fprintf(fp, "\n2 %d %d", c, k);
  }
  vfclose(fp);
  return file;
}
