#include "msa/pair_dispatch.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "msa/master_pair.h"
#include "msa/outside_profile_pair.h"
#include "pairwise/banded_modes.h"
#include "pairwise/banded_pair.h"
#include "pairwise/collapse_pair.h"
#include "pairwise/domain_pair.h"
#include "pairwise/biphasic_pair.h"
#include "pairwise/gorbel_pair.h"
#include "pairwise/gotoh_pair.h"
#include "pairwise/idscore_pair.h"
#include "pairwise/kbest_local.h"
#include "pairwise/ktup.h"
#include "pairwise/lgp_pair.h"
#include "pairwise/linked_pair.h"
#include "pairwise/myers_miller.h"
#include "pairhmm/pair_hmm_posteriors.h"
#include "pairhmm/pair_viterbi.h"
#include "pairwise/subop_pair.h"
#include "pairwise/sw_pair.h"
#include "pairhmm/viterbi_aligners.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "base/strings.h"

namespace {

struct Row {
  const char *name;
  Pair_wise_func engine;
  int kind;
};

const Row rows[] = {
    {"fasta_cdna_pair_wise", fasta_cdna_pair_wise, 2},
    {"cfasta_cdna_pair_wise", cfasta_cdna_pair_wise, 2},
    {"idscore_pair_wise", idscore_pair_wise, 2},
    {"gotoh_pair_wise", gotoh_pair_wise, 2},
    {"gotoh_pair_wise_lgp", gotoh_pair_wise_lgp, 2},
    {"proba_pair_wise", proba_pair_wise, 2},
    {"biphasic_pair_wise", biphasic_pair_wise, 2},
    {"subop1_pair_wise", subop1_pair_wise, 2},
    {"subop2_pair_wise", subop2_pair_wise, 2},
    {"myers_miller_pair_wise", myers_miller_pair_wise, 2},
    {"test_pair_wise", test_pair_wise, 2},
    {"fasta_pair_wise", fasta_gotoh_pair_wise, 2},
    {"cfasta_pair_wise", cfasta_gotoh_pair_wise, 2},
    {"very_fast_pair_wise", very_fast_gotoh_pair_wise, 2},
    {"gotoh_pair_wise_sw", gotoh_pair_wise_sw, 1},
    {"cfasta_sw_pair_wise", cfasta_gotoh_pair_wise_sw, 1},
    {"gotoh_pair_wise_lalign", gotoh_pair_wise_lalign, 3},
    {"sim_pair_wise_lalign", sim_pair_wise_lalign, 3},
    {"domain_pair_wise", domain_pair_wise, 4},
    {"ssec_pair_wise", gotoh_pair_wise, 2},
    {"ktup_pair_wise", ktup_pair_wise, 1},
    {"precomputed_pair_wise", precomputed_pair_wise, 2},
    {"default", myers_miller_pair_wise, 2},
    {"viterbi_pair_wise", viterbi_pair_wise, 2},
    {"viterbiL_pair_wise", viterbiL_pair_wise, 2},
    {"viterbiD_pair_wise", viterbiD_pair_wise, 2},
    {"seq_viterbi_pair_wise", seq_viterbi_pair_wise, 2},
    {"gorbel_pair_wise", gorbel_pair_wise, 2},
    {"glocal_pair_wise", glocal_pair_wise, 2},
    {"linked_pair_wise", linked_pair_wise, 2},
    {"razurodir_pair_wise", razurodir_pair_wise, 2},
    {"linked_pair_wise_collapse", linked_pair_wise_collapse, 2},
    {"hh_pair_wise", hh_pair_wise, 2},
    {"co_pair_wise", co_pair_wise, 2},
};
const int npw = (int)(sizeof rows / sizeof rows[0]);

void copy_name(char *buffer, const char *name) {
  if (!buffer) return;
  const size_t n = strlen(name);
  memcpy(buffer, name, n + 1);
}

}  // namespace

Pair_wise_func get_pair_wise_function(Pair_wise_func engine, char *dp_mode, int *kind) {
  if (!dp_mode) {
    for (int r = 0; r < npw; r++)
      if (rows[r].engine == engine) {
        if (kind) *kind = rows[r].kind;
        return engine;
      }
  } else {
    for (int r = 0; r < npw; r++) {
      if (vstrcmp(rows[r].name, dp_mode) == 0 || (engine && rows[r].engine == engine)) {
        const bool by_name = vstrcmp(rows[r].name, dp_mode) == 0;
        copy_name(dp_mode, rows[r].name);
        if (kind) *kind = rows[r].kind;
        return by_name ? rows[r].engine : engine;
      }
    }
  }
  fprintf(stderr, "\n[%s] is an unknown mode for dp_mode[FATAL]\n", dp_mode ? dp_mode : "");
  crash("\n");
  return nullptr;
}

int pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  if (read_size_int(ns, sizeof(int)) == 3 && ns[2] != -1) return pair_wise_ms(A, ns, ls, CL);
  update_aln_random_tag(A);
  if (!CL->pw_parameters_set) {
    fprintf(stderr, "\nERROR pw_parameters_set must be set in pair_wise [FATAL]\n");
    crash("");
  }
  int kind = 0;
  Pair_wise_func engine = get_pair_wise_function(CL->pair_wise, CL->dp_mode, &kind);
  if (!CL->get_dp_cost) CL->get_dp_cost = get_dp_cost;
  if (A->seq_al[ls[0][0]][0] && A->seq_al[ls[1][0]][0]) return engine(A, ns, ls, CL);
  return empty_pair_wise(A, ns, ls, CL, kind);
}

int empty_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *, int kind) {
  if (kind == 2) {
    const int l1 = (int)strlen(A->seq_al[ls[0][0]]), l2 = (int)strlen(A->seq_al[ls[1][0]]);
    const int l = l1 > l2 ? l1 : l2;
    if (l == 0) return 0;
    const int g = l1 == 0 ? 0 : 1;
    if (A->declared_len <= l) realloc_aln2(A, A->max_n_seq, l + 1);
    for (int k = 0; k < ns[g]; k++) {
      char *row = A->seq_al[ls[g][k]];
      memset(row, '-', (size_t)l);
      row[l] = '\0';
    }
    A->score = A->score_aln = 0;
    A->len_aln = l;
  } else if (kind == 3) {
    Alignment *B = declare_aln(A->S);
    B->len_aln = B->score = B->score_aln = 0;
    free_aln(A->next);
    A->next = B;
    for (int g = 0; g < 2; g++)
      for (int k = 0; k < ns[g]; k++) A->seq_al[ls[g][k]][0] = '\0';
  }
  return 0;
}

namespace {
int series = 0;
}

Alignment *add_seq2aln(Constraint_list *CL, Alignment *A, Sequence *seqs) {
  if (!seqs || seqs->nseq <= 0) return A;
  const int s = CL && CL->packed_seq_index ? seqs->nseq - 1 : 0;
  const char *seq = seqs->seq[s];
  const int len = (int)strlen(seq);
  if (!A) {
    A = declare_aln2(1, len + 1);
    A->S = seqs;
    snprintf(A->name[0], 101, "%s_%d_1", seqs->name[s], series++);
    snprintf(A->seq_al[0], (size_t)len + 1, "%s", seq);
    A->order[0][0] = s;
    A->order[0][1] = 0;
    A->nseq = 1;
    A->len_aln = len;
    return A;
  }
  const int row = A->nseq;
  A = realloc_aln2(A, row + 1, std::max(A->len_aln, len) + 1);
  snprintf(A->name[row], 101, "%s_%d_%d", seqs->name[s], series, row + 1);
  snprintf(A->seq_al[row], (size_t)len + 1, "%s", seq);
  A->order[row][0] = s;
  A->order[row][1] = 0;
  A->nseq = row + 1;
  int *ns = static_cast<int *>(vcalloc(2, sizeof(int)));
  int **ls = declare_int(2, row + 1);
  ns[0] = row;
  ns[1] = 1;
  for (int i = 0; i < row; i++) ls[0][i] = i;
  ls[1][0] = row;
  pair_wise(A, ns, ls, CL);
  vfree(ns);
  free_int(ls, -1);
  return A;
}

int check_integrity(Alignment *A, Constraint_list *CL) {
  const Sequence *S = CL->S;
  for (int i = 0; S && i < S->nseq && i < A->nseq; i++) {
    std::string row = A->seq_al[i];
    std::string ungapped;
    for (char c : row)
      if (!is_gap(c)) ungapped += c;
    if (ungapped.size() > 100000) ungapped.resize(100000);
    std::string seq = S->seq[i];
    if (seq.size() > 100000) seq.resize(100000);
    if (ungapped != seq) {
      HERE("***** Integrity loss:%s\n%s\n\n%s\n%s *****", A->name[i], ungapped.c_str(), S->name[i], seq.c_str());
      myexit(0);
    }
  }
  return 1;
}
