/*
 * Aligns two strings or two alignments through the connected pairwise aligner and builds a new
 * result from the aligned rows. Two strings are merged column by column. Two alignments are each
 * reduced to their consensus residues and the column numbers of these; the residue strings are
 * aligned, and the column numbers then lead back to whole columns of the groups.
 */
#include "alnutil/msa_services.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/alnutil_text.h"
#include "alnutil/column_counts.h"
#include "alnutil/pair_services.h"
#include "records/alignment.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// The two rows of an alignment of two strings; the pair is freed.
void take_rows(Alignment *P, std::string &a, std::string &b) {
  // The rows are copied and S is fetched before free_aln, since P cannot be read afterwards.
  a = P->seq_al[0];
  b = P->seq_al[1];
  a.resize((size_t)P->len_aln);
  b.resize((size_t)P->len_aln);
  Sequence *S = P->S;
  free_aln(P);
  free_sequence(S, -1);
}

// Consensus of a group, and the columns of its residue characters.
std::string group_consensus(Alignment *A, std::vector<int> &columns) {
  char *c = sub_aln2cons_seq_mat(A, A->nseq, nullptr, "blosum62mt");
  std::string residues;
  for (int k = 0; c && k < A->len_aln && c[k]; k++)
    if (!is_gap(c[k])) {
      // columns[i] is the column of the i-th residue kept, so the consensus A-C gives AC with
      // columns 0 and 2.
      residues += c[k];
      columns.push_back(k);
    }
  vfree(c);
  return residues;
}

}  // namespace

char *build_consensus(const char *a, const char *b, const char *dp_mode) {
  std::string ra, rb;
  take_rows(align_two_sequences(a ? a : "", b ? b : "", "idmat", 0, 0, dp_mode), ra, rb);
  std::string out;
  for (size_t k = 0; k < ra.size(); k++) {
    bool ga = is_gap(ra[k]), gb = is_gap(rb[k]);
    // AC-G over A-TG gives ACTG; where the letters differ only in case, the one from a is kept.
    if (ga && gb) out += '-';
    else if (ga || gb) out += ga ? rb[k] : ra[k];
    else if (tolower((unsigned char)ra[k]) == tolower((unsigned char)rb[k])) out += ra[k];
    else return nullptr;
  }
  return new_string(out);
}

Alignment *align_two_aln(Alignment *A, Alignment *B, const char *matrix, int gop, int gep, const char *dp_mode) {
  if (!A || !B) return nullptr;
  std::vector<int> ca, cb;
  std::string sa = group_consensus(A, ca), sb = group_consensus(B, cb);
  std::string pa, pb;
  take_rows(align_two_sequences(sa.c_str(), sb.c_str(), matrix, gop, gep, dp_mode), pa, pb);
  // Output columns: (column of A or -1, column of B or -1).
  std::vector<std::pair<int, int>> cols;
  int next_a = 0, next_b = 0;  // next column of each group not yet written
  auto flush_to = [&](int &next, int upto, bool first) {
    for (; next < upto; next++) cols.push_back(first ? std::make_pair(next, -1) : std::make_pair(-1, next));
  };
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k < pa.size(); k++) {
    bool ra = !is_gap(pa[k]), rb = !is_gap(pb[k]);
    // Columns skipped by a consensus go out first, facing gaps, so both groups keep their column
    // order. With ca 0, 2 and cb 0, 1 fully paired, the output is (0,0), (1,-1), (2,1).
    if (ra) flush_to(next_a, ca[ia], true);
    if (rb) flush_to(next_b, cb[ib], false);
    cols.emplace_back(ra ? ca[ia] : -1, rb ? cb[ib] : -1);
    if (ra) next_a = ca[ia++] + 1;
    if (rb) next_b = cb[ib++] + 1;
  }
  // The columns after the last consensus residue, or the whole group when its consensus has none,
  // are still due.
  flush_to(next_a, A->len_aln, true);
  flush_to(next_b, B->len_aln, false);
  int n = A->nseq + B->nseq, len = (int)cols.size();
  Alignment *C = declare_aln2(n, len + 1);
  for (int r = 0; r < n; r++) {
    Alignment *G = r < A->nseq ? A : B;
    int g = r < A->nseq ? r : r - A->nseq;
    std::string row((size_t)len, '-');
    for (int k = 0; k < len; k++) {
      int c = r < A->nseq ? cols[(size_t)k].first : cols[(size_t)k].second;
      if (c >= 0) row[(size_t)k] = G->seq_al[g][c];
    }
    alnutil::set_row(C, r, row.c_str());
    alnutil::copy_text(C->name[r], G->name[g]);
    C->len[r] = 0;
    for (char ch : row) C->len[r] += !is_gap(ch);
    C->order[r][0] = r;
  }
  C->nseq = n;
  C->len_aln = len;
  return C;
}
