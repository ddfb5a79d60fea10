/*
 * Compares strings by shared words of length k, and activity strings by the places active in both.
 * The word set of the first string is cached between calls, while both activity measures start
 * from the same counts.
 */
#include "alnutil/ktup_sar_sim.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/accuracy_stats.h"

namespace {

struct Word_set {
  std::string text;
  int k = 0;
  bool made = false;
  std::unordered_set<std::string_view> words;  // views into text
};

Word_set &word_set_of(const char *s, int k) {
  static Word_set cache;
  if (!cache.made || cache.k != k || cache.text != s) {
    // The words are views into text, so they must be dropped before text is reassigned.
    cache.words.clear();
    cache.text = s;
    cache.k = k;
    cache.made = true;
    std::string_view v(cache.text);
    for (size_t p = 0; p + (size_t)k <= v.size(); p++) cache.words.insert(v.substr(p, (size_t)k));
  }
  return cache;
}

struct Actives {
  int n = 0, a = 0, b = 0, both = 0, one = 0;
};

// For "IOI" and "II" this gives a = 2, b = 2, both = 1 and one = 2, which get_sar_sim turns into
// 33.3.
Actives count_actives(const char *a, const char *b) {
  Actives r;
  if (!a) return r;
  size_t lb = b ? strlen(b) : 0;
  r.n = (int)strlen(a);
  for (int i = 0; i < r.n; i++) {
    bool x = a[i] != 'O', y = (size_t)i < lb && b[i] != 'O';
    r.a += x;
    r.b += y;
    r.both += x && y;
    r.one += x != y;
  }
  return r;
}

}  // namespace

int ktup_comparison(const char *s1, const char *s2, int k) {
  if (!s1 || !s2 || k < 1) return 0;
  int len2 = (int)strlen(s2);
  if (len2 <= k) return 0;
  const Word_set &table = word_set_of(s1, k);
  std::string_view v(s2);
  int found = 0;
  for (int s = 0; s < len2 - k; s++) found += table.words.count(v.substr((size_t)s, (size_t)k)) > 0;
  double f = (double)found / (len2 - k);
  // The logarithm lifts small shares: f = 0 gives 0, f = 0.5 gives 74 and f = 1 gives 100.
  double x = (std::log(0.1 + f) - std::log(0.1)) / (std::log(1.1) - std::log(0.1));
  return (int)(100 * x);
}

float get_sar_sim(const char *a, const char *b) {
  Actives c = count_actives(a, b);
  return c.both ? 100.0f * c.both / (c.both + c.one) : 0.0f;
}

float get_sar_sim2(const char *a, const char *b) {
  Actives c = count_actives(a, b);
  return (float)evaluate_sar_score1(c.n, c.both, c.a, c.b);
}

// Negative log of the hypergeometric chance of exactly k shared actives: n = 10, K = 4, N = 3, k =
// 2 has probability 0.3 and scores about 1.20.
double evaluate_sar_score1(int n, int k, int K, int N) {
  if (k == 0) return 0;
  float l1 = M_chooses_Nlog(k, K);
  float l2 = M_chooses_Nlog(N - k, n - K);
  float l3 = M_chooses_Nlog(N, n);
  return -((double)l1 + (double)l2 - (double)l3);
}
