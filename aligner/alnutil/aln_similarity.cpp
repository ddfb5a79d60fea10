#include "alnutil/aln_similarity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "alnutil/later_standins.h"
#include "alnutil/residue_groups.h"
#include "formats/alphabet/matrices.h"
#include "runtime/alignment.h"
#include "runtime/arrays.h"
#include "runtime/memory.h"

namespace {

int logid(double same, double aligned) {
  if (aligned == 0) return 33;
  float x = (float)(same / aligned);
  if (x > 0.9f) return 100;
  return (int)(-std::log10(1.0 - x) * 100);
}

}  // namespace

int get_seq_sim(const char *s1, const char *s2, const char *gaps, const char *mode) {
  char buffer[100] = "";
  if (mode) {
    while (*mode == '_') mode++;
    strncpy(buffer, mode, sizeof buffer - 1);
  }
  char *formula = strchr(buffer, '_');
  if (formula) *formula++ = '\0';
  std::string head = buffer;
  if (head.find("idscore") != std::string::npos) {
    static int **M = read_matrice("blosum62mt");
    std::string a = s1 ? s1 : "", b = s2 ? s2 : "";
    return idscore_pairseq(&a[0], &b[0], -12, -1, M, head.c_str());
  }
  int r1 = 0, r2 = 0, aligned = 0, same = 0, gapcols = 0;
  int len = s1 ? (int)strlen(s1) : 0;
  int len2 = s2 ? (int)strlen(s2) : 0;
  for (int p = 0; p < len; p++) {
    char a = s1[p], b = p < len2 ? s2[p] : '\0';
    bool ga = gaps && strchr(gaps, a), gb = !b || (gaps && strchr(gaps, b));
    r1 += !ga;
    r2 += !gb;
    if (!ga && !gb) {
      aligned++;
      same += is_in_same_group_aa(a, b, 0, nullptr, head.c_str());
    }
    gapcols += ga != gb;
  }
  if (head.find("cov") != std::string::npos) return aligned + gapcols ? aligned * 100 / (aligned + gapcols) : 0;
  std::string f = formula ? formula : "";
  if (f.empty() || f == "sim1" || f == "sim") return aligned ? same * 100 / aligned : 0;
  if (f == "sim2") return r1 && r2 ? same * 100 / std::min(r1, r2) : 0;
  if (f == "sim3") return r1 && r2 ? same * 100 / std::max(r1, r2) : 0;
  if (f == "gap1") return len ? 100 - gapcols * 100 / len : 0;
  if (f == "logid") return logid(same, aligned);
  return head.find("sim") != std::string::npos && aligned ? same * 100 / aligned : 0;
}

int generic_get_seq_sim(char *s1, char *s2, int *, const char *mode) {
  return get_seq_sim(s1, s2, "-.#*~", mode);
}

int **fast_aln2sim_mat(Alignment *A, const char *mode) {
  if (!A) return nullptr;
  int n = A->nseq;
  int **M = declare_int(n > 0 ? n : 1, n > 0 ? n : 1);
  std::string m = mode ? mode : "";
  const char *kind = "sim1";
  for (const char *k : {"sim1", "sim2", "sim3", "gap1", "cov1", "logid"})
    if (m.find(k) != std::string::npos) {
      kind = k;
      break;
    }
  for (int a = 0; a < n; a++) {
    M[a][a] = 100;
    for (int b = a + 1; b < n; b++) {
      int cols = 0, ra = 0, rb = 0, aligned = 0, gapres = 0, identical = 0;
      for (int c = 0; c < A->len_aln; c++) {
        char x = (char)tolower((unsigned char)A->seq_al[a][c]);
        char y = (char)tolower((unsigned char)A->seq_al[b][c]);
        bool gx = x == '-', gy = y == '-';
        if (gx && gy) continue;
        cols++;
        ra += !gx;
        rb += !gy;
        if (!gx && !gy) {
          aligned++;
          identical += x == y;
        } else {
          gapres++;
        }
      }
      int v = 0;
      if (!strcmp(kind, "sim1"))
        v = aligned ? identical * 100 / aligned : 0;
      else if (!strcmp(kind, "sim2"))
        v = std::min(ra, rb) ? identical * 100 / std::min(ra, rb) : 0;
      else if (!strcmp(kind, "sim3"))
        v = std::max(ra, rb) ? identical * 100 / std::max(ra, rb) : 0;
      else if (!strcmp(kind, "gap1"))
        v = cols ? (cols - gapres) * 100 / cols : 0;
      else if (!strcmp(kind, "cov1"))
        v = cols ? aligned * 100 / cols : 0;
      else
        v = cols ? logid(identical, cols) : 33;
      M[a][b] = M[b][a] = v;
    }
  }
  return M;
}

int sub_aln2sim(Alignment *A, int *ns, int **ls, const char *mode) {
  if (!A) return -1;
  double sum = 0;
  int pairs = 0;
  if (ns && ls) {
    for (int i = 0; i < ns[0]; i++)
      for (int j = 0; j < ns[1]; j++) {
        sum += generic_get_seq_sim(A->seq_al[ls[0][i]], A->seq_al[ls[1][j]], nullptr, mode);
        pairs++;
      }
  } else {
    if (A->nseq < 2) return -1;
    for (int a = 0; a < A->nseq; a++)
      for (int b = a + 1; b < A->nseq; b++) {
        sum += generic_get_seq_sim(A->seq_al[a], A->seq_al[b], nullptr, mode);
        pairs++;
      }
  }
  return pairs ? (int)(sum / pairs) : 0;
}
