// Master-sequence libraries.
#include "library/master_lib.h"

#include <cstdio>
#include <string>
#include <vector>

#include "alnfiles/program_runs.h"
#include "library/constraint_list.h"
#include "library/lib_file.h"
#include "library/residue_pairs.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "records/sequence.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

namespace {

// The sequence file of the child runs, written once per sequence set.
struct {
  const Sequence *set = nullptr;
  int nseq = 0;
  std::string file;
} all_seqs;

const std::string &sequence_file(Sequence *S)
{
  // The file is reused while the set's address and its sequence count both match; names and
  // residues are not compared.
  if (all_seqs.file.empty() || all_seqs.set != S || all_seqs.nseq != S->nseq) {
    all_seqs.file = vtmpnam(nullptr);
    all_seqs.set = S;
    all_seqs.nseq = S->nseq;
    FILE *fp = vfopen(all_seqs.file.c_str(), "w");
    for (int i = 0; i < S->nseq; i++) fprintf(fp, ">%s\n%s\n", S->name[i], S->seq[i]);
    vfclose(fp);
  }
  return all_seqs.file;
}

}  // namespace

// Starts with sequence 0 and lets the growing library choose each next master. N_4_PLIB = 4 allows
// three masters, and 0 counts as unset.
Constraint_list *plib_msa(Constraint_list *CL)
{
  if (!CL || !CL->S || CL->S->nseq < 1) return CL;
  const int k = get_int_variable("N_4_PLIB");
  int m = 9;
  if (k) {
    if (k < 2) return CL;
    m = k - 1;
  }
  std::vector<int> used;
  int master = 0;
  for (;;) {
    used.push_back(master);
    // The new library has to be merged before the next choice, which ranks sequences by the
    // support gathered so far.
    add_seq2cl(master, CL);
    const int c = cl2worst_seq(CL, used.data(), (int)used.size());
    // Every sequence has served as master, so the loop ends before reaching m.
    if (c == -1) break;
    fprintf(stderr, "\n\tMaster Sequence: %s", CL->S->name[c]);
    if ((int)used.size() >= m) break;
    master = c;
  }
  return CL;
}

Constraint_list *add_seq2cl(int i, Constraint_list *CL)
{
  Sequence *S = CL->S;
  const std::string seqs = sequence_file(S);
  const std::string master = vtmpnam(nullptr), lib = vtmpnam(nullptr);
  FILE *fp = vfopen(master.c_str(), "w");
  fprintf(fp, ">%s\n", S->name[i]);
  vfclose(fp);
  // Empties the output buffers before the child starts, so text already printed here is not held
  // back behind the child's.
  fflush(nullptr);
  run_program(running_executable(), {"-seq", seqs, "-master", master, "-out_lib", lib, "-lib_only", "-quiet"});
  read_constraint_list_file(CL, lib.c_str());
  return CL;
}

// Each entry's weight is credited to both of its sequences, then divided by length in whole
// numbers: 950 over 100 residues gives 9, and ties with 955. Without a residue index all totals
// are 0 and the first unused sequence wins.
int cl2worst_seq(Constraint_list *CL, const int *used, int n)
{
  Sequence *S = CL->S;
  std::vector<long> total(S->nseq, 0);
  for (int s = 0; s < S->nseq && CL->residue_index; s++)
    for (int r = 1; r <= S->len[s]; r++) {
      const int *row = CL->residue_index[s][r];
      for (int g = 1; row && g < row[0]; g += ENTRY_FIELDS) {
        total[s] += row[g + WE];
        if (row[g + SEQ2] >= 0 && row[g + SEQ2] < S->nseq) total[row[g + SEQ2]] += row[g + WE];
      }
    }
  std::vector<char> excluded(S->nseq, 0);
  for (int k = 0; k < n; k++)
    if (used[k] >= 0 && used[k] < S->nseq) excluded[used[k]] = 1;
  int best = -1;
  long best_total = 0;
  for (int s = 0; s < S->nseq; s++) {
    if (excluded[s]) continue;
    const int len = (int)S->len[s];
    // An empty sequence has support 0, which avoids a division by zero.
    const long t = len > 0 ? total[s] / len : 0;
    if (best == -1 || t < best_total) best = s, best_total = t;
  }
  return best;
}
