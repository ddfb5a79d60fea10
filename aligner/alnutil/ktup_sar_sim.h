#pragma once
// Two measures that the similarity modes "ktup<k>", "sarmat" and "sarmat2"
// call: the k-tuple similarity of two strings (a word set per call, not the
// hashed word table of the pairwise engines) and the similarities of two
// activity strings, in which every symbol other than 'O' is active.
// The word set of the last first string (and word length) is kept for the
// process, so comparing one string with many others builds it once.

// 100 x (ln(0.1 + f) - ln 0.1) / (ln 1.1 - ln 0.1), truncated, where f is
// the share of the words of s2 (starts 0 .. len2 - k - 1) found among the
// words of s1; 0 when k < 1 or s2 is not longer than k.
int ktup_comparison(const char *s1, const char *s2, int k);

// Over the length of a (b read as inactive beyond its end):
// 100 x shared actives / (shared + actives of one string only); 0 when
// no place is active in both.
float get_sar_sim(const char *a, const char *b);
// evaluate_sar_score1(n, k, K, N) with n the length of a, K and N the
// actives of a and b and k the shared ones; 0 when k is 0.
float get_sar_sim2(const char *a, const char *b);
// -ln(C(K, k) C(n - K, N - k) / C(n, N)) in single precision; 0 when k is 0.
double evaluate_sar_score1(int n, int k, int K, int N);
