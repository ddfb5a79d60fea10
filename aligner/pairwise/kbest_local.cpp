#include "pairwise/kbest_local.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alnutil/aln_concat.h"
#include "alnutil/aln_convert.h"
#include "library/constraint_list.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/residues.h"

namespace {

// A candidate: the best score reached from one start cell (one before its
// first aligned pair), where it is reached, and the rows and columns at
// which paths from that start were recorded.
struct Vertex {
  int score, start_i, start_j, end_i, end_j, top, bottom, left, right;
};

// Running values of one sweep: the current cell c, the best value ending in
// a gap along the sweep f, and the diagonal predecessor p, each with the
// start cell of its path.
struct Sweep {
  int c, ci, cj, f, fi, fj, p, pi, pj;
};

// The vectors across a sweep: score, start row and start column of the best
// path (C, R, E) and of the best path ending in a gap across the sweep (D, S, F).
struct Cross {
  int *C, *R, *E, *D, *S, *F;
};

// (s2, i2, j2) replaces (s1, i1, j1) when it scores more; on equal scores the
// start with the larger row, then the larger column, wins.
inline void order(int &s1, int &i1, int &j1, int s2, int i2, int j2) {
  if (s1 < s2) {
    s1 = s2;
    i1 = i2;
    j1 = j2;
  } else if (s1 == s2) {
    if (i1 < i2) {
      i1 = i2;
      j1 = j2;
    } else if (i1 == i2 && j1 < j2) {
      j1 = j2;
    }
  }
}

struct Sim {
  Alignment *W;  // private working copy of the input
  int **pos;
  int *ns, **ls;
  Constraint_list *CL;
  int L1, L2;
  bool self;
  int q, r, qr;

  std::vector<int> CC, RR, EE, DD, SS, FF;  // over the columns of group 2
  std::vector<int> HH, II, JJ, WW, XX, YY;  // over the rows of group 1
  std::vector<std::vector<int>> used;       // per row of group 1: columns already aligned

  std::vector<Vertex> records;
  std::vector<Vertex *> LIST;
  int numnode = 0;
  Vertex *most = nullptr, *low = nullptr;
  int lmin = 0;

  int top = 0, bottom = 0, left = 0, right = 0, rl = 0, cl = 0;
  bool flag = false;

  std::vector<int> script;  // runs: 0 one pair, -k group 1 against gaps, +k group 2 against gaps
  std::vector<int> gCC, gDD, gRR, gSS;  // work vectors of the region alignment

  int score(int i, int j) {
    return CL->get_dp_cost(W, pos, ns[0], ls[0], i - 1, pos, ns[1], ls[1], j - 1, CL);
  }
  bool is_used(int i, int j) const {
    const std::vector<int> &u = used[i];
    return std::find(u.begin(), u.end(), j) != u.end();
  }
  Cross columns() { return {CC.data(), RR.data(), EE.data(), DD.data(), SS.data(), FF.data()}; }
  Cross rows() { return {HH.data(), II.data(), JJ.data(), WW.data(), XX.data(), YY.data()}; }

  // One cell (i, j) of the recurrence, with the cross vectors at index x.
  void cell(Sweep &u, Cross v, int x, int i, int j) {
    u.f -= r;
    order(u.f, u.fi, u.fj, u.c - qr, u.ci, u.cj);
    int d = v.D[x] - r, di = v.S[x], dj = v.F[x];
    order(d, di, dj, v.C[x] - qr, v.R[x], v.E[x]);
    u.c = is_used(i, j) ? 0 : u.p + score(i, j);
    if (u.c <= 0) {
      u.c = 0;
      u.ci = i;
      u.cj = j;
    } else {
      u.ci = u.pi;
      u.cj = u.pj;
    }
    order(u.c, u.ci, u.cj, d, di, dj);
    order(u.c, u.ci, u.cj, u.f, u.fi, u.fj);
    u.p = v.C[x];
    u.pi = v.R[x];
    u.pj = v.E[x];
    v.C[x] = u.c;
    v.R[x] = u.ci;
    v.E[x] = u.cj;
    v.D[x] = d;
    v.S[x] = di;
    v.F[x] = dj;
  }

  // True when the path of the last cell, through c, the cross gap or f,
  // starts beyond (rl, cl).
  bool starts_inside(const Sweep &u, Cross v, int x) const {
    return (u.ci > rl && u.cj > cl) || (v.S[x] > rl && v.F[x] > cl) || (u.fi > rl && u.fj > cl);
  }

  // Records the candidate of cell (i, j) reached from start (ci, cj); returns the new lmin.
  int addnode(int c, int ci, int cj, int i, int j, int K, int cost_min) {
    bool found = false;
    if (most && most->start_i == ci && most->start_j == cj) {
      found = true;
    } else {
      for (int d = 0; d < numnode; d++) {
        most = LIST[d];
        if (most->start_i == ci && most->start_j == cj) {
          found = true;
          break;
        }
      }
    }
    if (found) {
      if (most->score < c) {
        most->score = c;
        most->end_i = i;
        most->end_j = j;
      }
      most->top = std::min(most->top, i);
      most->bottom = std::max(most->bottom, i);
      most->left = std::min(most->left, j);
      most->right = std::max(most->right, j);
    } else {
      most = numnode == K ? low : LIST[numnode++];
      *most = {c, ci, cj, i, j, i, i, j, j};
    }
    if (numnode != K) return cost_min;
    if (!low || low == most) {
      low = LIST[0];
      for (int d = 1; d < numnode; d++)
        if (LIST[d]->score < low->score) low = LIST[d];
    }
    return low->score;
  }

  // The candidate with the highest score (the first on ties), taken out of the list.
  Vertex *findmax() {
    int best = 0;
    for (int d = 1; d < numnode; d++)
      if (LIST[d]->score > LIST[best]->score) best = d;
    Vertex *cur = LIST[best];
    std::swap(LIST[best], LIST[numnode - 1]);
    numnode--;
    most = LIST[0];
    if (low == cur) low = LIST[0];
    if (numnode == 0) most = low = nullptr;  // no stale record once the list is empty
    return cur;
  }

  // Rows top + 1 .. bottom and columns left + 1 .. right, forward, recording
  // candidates in a list of K records.
  void compute_box(int K) {
    Cross v = columns();
    for (int j = left + 1; j <= right; j++) {
      CC[j] = 0;
      RR[j] = top;
      EE[j] = j;
      DD[j] = -q;
      SS[j] = top;
      FF[j] = j;
    }
    for (int i = top + 1; i <= bottom; i++) {
      Sweep u;
      u.c = 0;
      u.f = -q;
      int from;
      if (!self || i <= left) {
        u.ci = u.fi = i;
        u.cj = u.fj = left;
        u.p = 0;
        u.pi = i - 1;
        u.pj = left;
        from = left + 1;
      } else {
        u.ci = u.fi = i;
        u.cj = u.fj = i;
        u.p = CC[i];
        u.pi = RR[i];
        u.pj = EE[i];
        from = i + 1;
      }
      for (int j = from; j <= right; j++) {
        cell(u, v, j, i, j);
        if (u.c > lmin) lmin = addnode(u.c, u.ci, u.cj, i, j, K, lmin);
      }
    }
  }

  // A sweep from right to left along row i over columns right .. limit;
  // sets *inside (when given) once a cell's path starts beyond (rl, cl).
  // Returns the running values of the last cell.
  Sweep row_back(int i, int limit, bool *inside) {
    Cross v = columns();
    Sweep u;
    u.c = u.p = 0;
    u.f = -q;
    u.ci = u.fi = i;
    u.cj = u.fj = right + 1;
    u.pi = i + 1;
    u.pj = right + 1;
    for (int j = right; j >= limit; j--) {
      cell(u, v, j, i, j);
      if (u.c > lmin) flag = true;
      if (inside && !*inside && starts_inside(u, v, j)) *inside = true;
    }
    return u;
  }

  static void copy_cross(Cross to, int x, Cross from, int y) {
    to.C[x] = from.C[y];
    to.R[x] = from.R[y];
    to.E[x] = from.E[y];
    to.D[x] = from.D[y];
    to.S[x] = from.S[y];
    to.F[x] = from.F[y];
  }

  // A candidate whose paths may cross the box from before (rl, cl): lowers
  // (rl, cl) to its start and sets flag. False when there is one.
  bool no_cross() {
    for (int d = 0; d < numnode; d++) {
      Vertex *cur = LIST[d];
      if (cur->start_i <= bottom && cur->start_j <= right && cur->bottom >= top - 1 && cur->right >= left - 1 &&
          (cur->start_i < rl || cur->start_j < cl)) {
        rl = std::min(rl, cur->start_i);
        cl = std::min(cl, cur->start_j);
        flag = true;
        return false;
      }
    }
    return true;
  }

  // The box to compute again after the pairs of an alignment starting at
  // (rl0, cl0) were excluded; leaves top and left one above and one left of it.
  void locate(int rl0, int cl0) {
    for (int j = right; j >= left; j--) {
      CC[j] = 0;
      EE[j] = j;
      DD[j] = -q;
      FF[j] = j;
      RR[j] = SS[j] = !self || j > bottom ? bottom + 1 : j;
    }
    for (int i = bottom; i >= top; i--) {
      row_back(i, !self || left > i ? left : i + 1, nullptr);
      if (!self || i < left) copy_cross(rows(), i, columns(), left);
    }
    rl = rl0;
    cl = cl0;
    for (;;) {
      bool rflag = true, cflag = true;
      while ((rflag && top > 1) || (cflag && left > 1)) {
        if (rflag && top > 1) {
          rflag = false;
          top--;
          Sweep u = row_back(top, left, &rflag);
          copy_cross(rows(), top, columns(), left);
          if (!cflag && starts_inside(u, columns(), left)) cflag = true;
        }
        if (self && left == top + 1 && !rflag) cflag = false;
        if (cflag && left > 1) {
          cflag = false;
          left--;
          Cross v = rows();
          Sweep u;
          u.c = 0;
          u.f = -q;
          u.cj = u.fj = left;
          int limit;
          if (!self || bottom < left) {
            u.p = 0;
            u.ci = u.fi = u.pi = bottom + 1;
            u.pj = left + 1;
            limit = bottom;
          } else {
            u.p = HH[left];
            u.pi = II[left];
            u.pj = JJ[left];
            u.ci = u.fi = left;
            limit = left - 1;
          }
          int last = limit;
          for (int i = limit; i >= top; i--) {
            cell(u, v, i, i, left);
            if (u.c > lmin) flag = true;
            if (!cflag && starts_inside(u, v, i)) cflag = true;
            last = i;
          }
          copy_cross(columns(), left, rows(), top);
          if (!rflag && limit >= top && starts_inside(u, v, last)) rflag = true;
        }
      }
      if ((top == 1 && left == 1) || no_cross()) break;
    }
    top--;
    left--;
  }

  // Edit script runs; runs of one kind next to each other merge.
  void del(int k) {
    if (!script.empty() && script.back() < 0) script.back() -= k;
    else script.push_back(-k);
  }
  void ins(int k) {
    if (!script.empty() && script.back() > 0) script.back() += k;
    else script.push_back(k);
  }
  int gap(int k) const { return k <= 0 ? 0 : q + r * k; }

  // Global alignment of rows a + 1 .. a + M against columns b + 1 .. b + N in
  // linear space with boundary gap costs tb and te; appends the edit script,
  // marks every aligned pair as used and returns the score.
  int diff_sim(int a, int b, int M, int N, int tb, int te) {
    if (N <= 0) {
      if (M > 0) del(M);
      return -gap(M);
    }
    if (M <= 0) {
      ins(N);
      return -gap(N);
    }
    if (M == 1) {
      int best = -(q + r * (N + 1) + std::min(tb, te)), best_j = 0;
      for (int j = 1; j <= N; j++) {
        if (is_used(a + 1, b + j)) continue;
        int c = score(a + 1, b + j) - gap(j - 1) - gap(N - j);
        if (c > best) {
          best = c;
          best_j = j;
        }
      }
      if (best_j == 0) {
        ins(N);
        del(1);
      } else {
        if (best_j > 1) ins(best_j - 1);
        script.push_back(0);
        used[a + 1].push_back(b + best_j);
        if (best_j < N) ins(N - best_j);
      }
      return best;
    }
    int mid = M / 2;
    // forward over rows 1 .. mid
    gCC[0] = 0;
    int t = -q;
    for (int j = 1; j <= N; j++) {
      gCC[j] = t = t - r;
      gDD[j] = t - q;
    }
    t = -tb;
    for (int i = 1; i <= mid; i++) {
      int s = gCC[0];
      int c = gCC[0] = t = t - r;
      int e = t - q;
      for (int j = 1; j <= N; j++) {
        if ((c = c - qr) > (e = e - r)) e = c;
        int d;
        if ((c = gCC[j] - qr) > (d = gDD[j] - r)) d = c;
        int diag = is_used(a + i, b + j) ? c : s + score(a + i, b + j);
        c = std::max(diag, std::max(d, e));
        s = gCC[j];
        gCC[j] = c;
        gDD[j] = d;
      }
    }
    gDD[0] = gCC[0];
    // reverse over rows M .. mid + 1
    gRR[N] = 0;
    t = -q;
    for (int j = N - 1; j >= 0; j--) {
      gRR[j] = t = t - r;
      gSS[j] = t - q;
    }
    t = -te;
    for (int i = M - 1; i >= mid; i--) {
      int s = gRR[N];
      int c = gRR[N] = t = t - r;
      int e = t - q;
      for (int j = N - 1; j >= 0; j--) {
        if ((c = c - qr) > (e = e - r)) e = c;
        int d;
        if ((c = gRR[j] - qr) > (d = gSS[j] - r)) d = c;
        int diag = is_used(a + i + 1, b + j + 1) ? c : s + score(a + i + 1, b + j + 1);
        c = std::max(diag, std::max(d, e));
        s = gRR[j];
        gRR[j] = c;
        gSS[j] = d;
      }
    }
    gSS[N] = gRR[N];
    // the crossing of row mid
    int best = gCC[0] + gRR[0], best_j = 0;
    bool through_gap = false;
    for (int j = 0; j <= N; j++) {
      int c = gCC[j] + gRR[j];
      if (c > best || (c == best && gCC[j] != gDD[j] && gRR[j] == gSS[j])) {
        best = c;
        best_j = j;
      }
    }
    for (int j = N; j >= 0; j--) {
      int c = gDD[j] + gSS[j] + q;
      if (c > best) {
        best = c;
        best_j = j;
        through_gap = true;
      }
    }
    if (!through_gap) {
      diff_sim(a, b, mid, best_j, tb, q);
      diff_sim(a + mid, b + best_j, M - mid, N - best_j, q, te);
    } else {
      diff_sim(a, b, mid - 1, best_j, tb, 0);
      del(2);
      diff_sim(a + mid + 1, b + best_j, M - mid - 1, N - best_j, 0, te);
    }
    return best;
  }
};

// The residues of a row before column p (1-based).
int residues_before(const char *row, int p) {
  int n = 0;
  for (int k = 0; k < p - 1 && row[k]; k++) n += !is_gap(row[k]);
  return n;
}

}  // namespace

int sim_pair_wise_lalign(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  int K = CL->lalign_n_top, threshold = 0;
  if (K == 999) K = 998;
  if (K < 0) {
    threshold = -K;
    K = 999;
  }
  Alignment *chain = A->next;  // the links of an earlier call, reused below
  A->next = nullptr;
  Alignment **tail = &A->next;

  Sim s;
  s.W = copy_aln(A, nullptr);
  s.ns = ns;
  s.ls = ls;
  s.CL = CL;
  s.L1 = (int)strlen(A->seq_al[ls[0][0]]);
  s.L2 = (int)strlen(A->seq_al[ls[1][0]]);
  s.self = ls[0][0] == ls[1][0];
  s.q = 10 * std::abs(CL->gop);
  s.r = 10 * std::abs(CL->gep);
  s.qr = s.q + s.r;
  s.pos = aln2pos_simple(s.W, -1, ns, ls);

  if (K > 0 && s.L1 > 0 && s.L2 > 0) {
    for (std::vector<int> *v : {&s.CC, &s.RR, &s.EE, &s.DD, &s.SS, &s.FF, &s.gCC, &s.gDD, &s.gRR, &s.gSS})
      v->assign(s.L2 + 2, 0);
    for (std::vector<int> *v : {&s.HH, &s.II, &s.JJ, &s.WW, &s.XX, &s.YY}) v->assign(s.L1 + 2, 0);
    s.used.assign(s.L1 + 2, std::vector<int>());
    if (s.self)
      for (int i = 1; i <= s.L1; i++) s.used[i].push_back(i);
    s.records.assign(K, Vertex{});
    for (Vertex &v : s.records) s.LIST.push_back(&v);

    s.top = 0;
    s.left = 0;
    s.bottom = s.L1;
    s.right = s.L2;
    s.compute_box(K);

    for (int count = K - 1; count >= 0; count--) {
      if (s.numnode == 0) break;
      Vertex cur = *s.findmax();
      if (threshold && cur.score < threshold) break;
      int stari = cur.start_i + 1, starj = cur.start_j + 1;
      s.top = cur.top;
      s.bottom = cur.bottom;
      s.left = cur.left;
      s.right = cur.right;
      s.script.clear();
      s.diff_sim(stari - 1, starj - 1, cur.end_i - stari + 1, cur.end_j - starj + 1, s.q, s.q);

      // the columns: position in each group (0 for a gap), and the identical ones
      std::vector<std::pair<int, int>> cols;
      int identical = 0;
      for (int i = stari, j = starj, k = 0; k < (int)s.script.size(); k++) {
        int op = s.script[k];
        if (op == 0) {
          int same = 0, pairs = 0;
          for (int x = 0; x < ns[0]; x++)
            for (int y = 0; y < ns[1]; y++) {
              char c1 = s.W->seq_al[ls[0][x]][i - 1], c2 = s.W->seq_al[ls[1][y]][j - 1];
              if (!is_gap(c1) && c1 == c2) same++;
              if (!is_gap(c1) && !is_gap(c2)) pairs++;
            }
          identical += pairs ? same / pairs : 0;
          cols.emplace_back(i++, j++);
        }
        for (int n = 0; n < -op; n++) cols.emplace_back(i++, 0);
        for (int n = 0; n < op; n++) cols.emplace_back(0, j++);
      }

      Alignment *link = chain;
      if (link) {
        chain = link->next;
        link->next = nullptr;
        link = copy_aln(s.W, link);
      } else {
        link = copy_aln(s.W, nullptr);
      }
      int n = (int)cols.size();
      link = realloc_aln2(link, ns[0] + ns[1], n + 1);
      *tail = link;
      tail = &link->next;
      int row = 0;
      for (int g = 0; g < 2; g++)
        for (int x = 0; x < ns[g]; x++, row++) {
          int src = ls[g][x];
          const char *from = s.W->seq_al[src];
          strcpy(link->name[row], s.W->name[src]);
          for (int f = 0; f < 5; f++) link->order[row][f] = s.W->order[src][f];
          link->order[row][1] += residues_before(from, g == 0 ? stari : starj);
          int residues = 0;
          for (int c = 0; c < n; c++) {
            int p = g == 0 ? cols[c].first : cols[c].second;
            link->seq_al[row][c] = p ? from[p - 1] : '-';
            residues += p && !is_gap(from[p - 1]);
          }
          link->seq_al[row][n] = '\0';
          link->len[row] = residues;
        }
      link->nseq = ns[0] + ns[1];
      link->len_aln = n;
      link->score_aln = cur.score;
      link->score = n ? (int)(100.0 * identical / n) : 0;

      if (count == 0) break;
      s.flag = false;
      s.locate(stari, starj);
      if (s.flag) s.compute_box(count);
    }
  }
  free_aln(chain);  // links an earlier call left and this one did not need
  free_int(s.pos, -1);
  free_aln(s.W);
  padd_aln(A);
  return 1;
}
