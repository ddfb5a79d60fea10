// Cost per call of the log-space approximations against the libm forms they
// stand for: LOG_ADD against max + log1p(exp(min - max)), EXP against exp.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/log_space.h"

static double now_ns()
{
  using namespace std::chrono;
  return (double)duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reference for LOG_ADD: with h the larger and s the smaller, log(e^x + e^y) = h + log1p(e^(s-h)).
// For x = y = 0 this is log 2, about 0.693. A smaller term equal to LOG_ZERO adds nothing, so h
// comes back unchanged.
static float libm_log_add(float x, float y)
{
  float h = x > y ? x : y, s = x > y ? y : x;
  if (s == LOG_ZERO) return h;
  return h + (float)std::log1p(std::exp((double)s - h));
}

// Runs body reps times and returns the shortest run divided by n; body must make the n calls
// itself for the figure to be per call.
template <class F>
static double time_per_call(int reps, size_t n, F body)
{
  double best = 1e300;
  for (int r = 0; r < reps; r++) {
    double t0 = now_ns();
    body();
    double t = (now_ns() - t0) / (double)n;
    if (t < best) best = t;
  }
  return best;
}

int main(int argc, char **argv)
{
  size_t n = (argc > 1) ? strtoul(argv[1], nullptr, 10) : 4000000;
  std::vector<float> xf(n), yf(n);
  std::vector<double> xd(n);
  // A fixed seed gives the same inputs on each run with the same C library. The values fall in
  // [-20, 0] for the additions and [-17, 0] for EXP.
  srand(12345);
  for (size_t i = 0; i < n; i++) {
    xf[i] = -20.0f * (float)rand() / RAND_MAX;
    yf[i] = -20.0f * (float)rand() / RAND_MAX;
    xd[i] = -17.0 * (double)rand() / RAND_MAX;
  }
  // Each timed loop stores its total in a volatile, which keeps the compiler from dropping the
  // loop as unused work.
  volatile float sink_f = 0;
  volatile double sink_d = 0;
  double max_err_add = 0, max_err_exp = 0;
  // Errors are sampled at one input in 97, outside the timed loops.
  for (size_t i = 0; i < n; i += 97) {
    max_err_add = std::fmax(max_err_add, std::fabs((double)LOG_ADD(xf[i], yf[i]) - libm_log_add(xf[i], yf[i])));
    max_err_exp = std::fmax(max_err_exp, std::fabs(EXP(xd[i]) - std::exp(xd[i])));
  }

  double t_add = time_per_call(5, n, [&] {
    float acc = 0;
    for (size_t i = 0; i < n; i++) acc += LOG_ADD(xf[i], yf[i]);
    sink_f = acc;
  });
  double t_add_libm = time_per_call(5, n, [&] {
    float acc = 0;
    for (size_t i = 0; i < n; i++) acc += libm_log_add(xf[i], yf[i]);
    sink_f = acc;
  });
  double t_plus = time_per_call(5, n, [&] {
    // Starts from LOG_ZERO, which adds nothing, since this loop accumulates in log space.
    float acc = LOG_ZERO;
    for (size_t i = 0; i < n; i++) LOG_PLUS_EQUALS(&acc, xf[i]);
    sink_f = acc;
  });
  double t_exp = time_per_call(5, n, [&] {
    double acc = 0;
    for (size_t i = 0; i < n; i++) acc += EXP(xd[i]);
    sink_d = acc;
  });
  double t_exp_libm = time_per_call(5, n, [&] {
    double acc = 0;
    for (size_t i = 0; i < n; i++) acc += std::exp(xd[i]);
    sink_d = acc;
  });
  (void)sink_f;
  (void)sink_d;

  printf("calls per run: %zu (best of 5 runs)\n", n);
  printf("LOG_ADD            %7.2f ns/call\n", t_add);
  printf("log1p(exp()) form  %7.2f ns/call   ratio LOG_ADD/libm = %.2f   max |diff| = %.2e\n", t_add_libm,
         t_add / t_add_libm, max_err_add);
  printf("LOG_PLUS_EQUALS    %7.2f ns/call\n", t_plus);
  printf("EXP                %7.2f ns/call\n", t_exp);
  printf("exp()              %7.2f ns/call   ratio EXP/exp = %.2f   max |diff| = %.2e\n", t_exp_libm,
         t_exp / t_exp_libm, max_err_exp);
  return 0;
}
