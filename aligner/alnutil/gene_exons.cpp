// Gene and exon operations.
#include "alnutil/gene_exons.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "records/alignment.h"
#include "base/residues.h"
#include "base/strings.h"

Alignment *gene2prot(Alignment *A) { return A; }

// Each run of upper-case letters counts as one exon, and any other character ends it: "ACgtCCaGG"
// becomes "ac--CC-gg".
char **gene2exons(char **rows, int n)
{
  for (int i = 0; i < n; i++) {
    int exon = 0;
    bool in_exon = false;
    for (char *c = rows[i]; *c; c++) {
      if (!isupper((unsigned char)*c)) {
        *c = '-';
        in_exon = false;
        continue;
      }
      if (!in_exon) exon++, in_exon = true;
      if (exon % 2 == 1) *c = (char)tolower((unsigned char)*c);
    }
  }
  return rows;
}

// Builds the reference residues without markers, sets their case from the markers, then writes
// them over A's residues in order. The letters therefore come from ref too, not just the case.
Alignment *mark_exon_boundaries(Alignment *A, Alignment *ref)
{
  for (int i = 0; i < A->nseq; i++) {
    const int r = name_is_in_list(A->name[i], ref->name, ref->nseq, 100);
    if (r < 0) continue;
    std::string walk;
    for (const char *c = ref->seq_al[r]; *c; c++)
      if (!is_gap(*c)) walk += *c;
    std::string marked;
    // Only lower-case b, j and o are markers; an upper-case B stays a residue.
    for (char c : walk)
      if (c != 'b' && c != 'j' && c != 'o') marked += (char)toupper((unsigned char)c);
    const int n = (int)marked.size();
    auto lower = [&](int at) {
      if (at >= 0 && at < n) marked[at] = (char)tolower((unsigned char)marked[at]);
    };
    // k counts the residues passed, so k - 1 is the last one read. The walk "ACbGT" reaches 'b'
    // with k = 2 and yields "AcGT".
    int k = 0;
    for (char c : walk) {
      if (c == 'b') {
        lower(k - 1);
      } else if (c == 'o') {
        if (k == 0) k++;
        lower(k - 1);
      } else if (c == 'j') {
        if (k < n) lower(k + 1);
      } else {
        k++;
      }
    }
    int next = 0;
    for (char *c = A->seq_al[i]; *c && next < n; c++)
      if (!is_gap(*c)) *c = marked[next++];
  }
  return A;
}

// Column col of the profile advances on residues of pair row 0, and res on residues of pair row 1.
// Row n must already be stored in profile, since its characters are read from there.
Alignment *adjust_est_aln(Alignment *pair, Alignment *profile, int n)
{
  const int len = (int)strlen(pair->seq_al[0]);
  std::vector<std::string> rows((size_t)n + 1);
  int col = 0, res = 0;
  // past the end of a row, a gap
  auto at = [&](int row, int k) { return k < (int)strlen(profile->seq_al[row]) ? profile->seq_al[row][k] : '-'; };
  for (int c = 0; c < len; c++) {
    if (!is_gap(pair->seq_al[0][c])) {
      for (int i = 0; i < n; i++) rows[i] += at(i, col);
      col++;
    } else {
      for (int i = 0; i < n; i++) rows[i] += '-';
    }
    rows[n] += is_gap(pair->seq_al[1][c]) ? '-' : at(n, res++);
  }
  // The new rows are complete by now, because they were read from the rows overwritten here.
  profile = realloc_aln2(profile, n + 1, len + 1);
  for (int i = 0; i <= n; i++) strcpy(profile->seq_al[i], rows[i].c_str());
  profile->len_aln = len;
  profile->nseq = n + 1;
  return profile;
}
