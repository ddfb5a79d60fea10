/*
 * Measures CPU time, prints the progress line of a loop and draws numbers as rows of stars. CPU
 * readings are clock ticks times 1000, divided by the tick rate only when reported, which gives
 * milliseconds. The progress line uses the wall clock and keeps its state between calls; step 0
 * resets it. All state is static, so callers share one clock, one loop and one text buffer.
 */
#include "base/timing.h"

#include <sys/times.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

long long ref = 0;
bool started = false;
long long child_ref = 0;
int with_children = 0;
long ticks = 0;

int last_pct = 0;
int opened = 0;
// wall-clock start of the current loop (a loop may run on many cores: its
// CPU time is no measure of how long the user waits)
bool loop_started = false;
std::chrono::steady_clock::time_point loop_start;

char plot_buffer[1000];

long ticks_per_second() {
  if (!ticks) ticks = sysconf(_SC_CLK_TCK);
  return ticks > 0 ? ticks : 100;
}

long long clock_value() {
  struct tms t;
  times(&t);
  // Scaling before the division keeps fractions of a second: at 100 ticks per second, 25 ticks
  // give 25000 / 100 = 250 ms.
  long long v = ((long long)t.tms_utime + t.tms_stime) * 1000;
  if (with_children) v += ((long long)t.tms_cutime + t.tms_cstime) * 1000;
  return v;
}

}  // namespace

int get_time(void) {
  long long v = clock_value();
  if (!started) {
    started = true;
    ref = v;
    return 0;
  }
  long long d = (v - ref) / ticks_per_second();
  return d > 0 ? (int)d : 0;
}

int reset_time(void) {
  started = false;
  get_time();
  return 0;
}

int increase_ref_time(int ms) {
  if (!started) get_time();
  // Moving the reference back makes later readings larger by ms.
  ref -= (long long)ms * ticks_per_second();
  return 0;
}

FILE *print_cpu_usage(FILE *stream, const char *label) {
  fprintf(stream, "# %s CPU Usage: %d millisec\n", label ? label : "", get_time());
  return stream;
}

int get_ctime(void) {
  struct tms t;
  times(&t);
  long long v = ((long long)t.tms_cutime + t.tms_cstime) * 1000;
  // The first call sets the baseline and makes get_time include the time of finished child
  // processes from then on.
  if (!with_children) {
    with_children = 1;
    child_ref = v;
    return 0;
  }
  return (int)((v - child_ref) / ticks_per_second());
}

int output_completion(FILE *stream, int current, int total, int, const char *label) {
  if (!label) label = "";
  const auto now = std::chrono::steady_clock::now();
  if (current == 0 || !loop_started) {
    opened = 0;
    last_pct = 0;
    loop_started = true;
    loop_start = now;
  }
  const double t = std::chrono::duration<double>(now - loop_start).count();
  // The opening line needs both conditions: progress lines clear opened, but by then last_pct is
  // above 0, so it cannot appear twice.
  if (last_pct == 0 && !opened) {
    fprintf(stream, "\n!\t\t[%s][TOT=%5d][%3d %%][ ELAPSED  TIME: %4d sec.]", label, total,
            total == 1 ? 100 : last_pct, (int)t);
    opened = 1;
  } else if (current + 1 >= total) {
    fprintf(stream, "\r!\t\t[%s][TOT=%5d][%3d %%][ ELAPSED  TIME: %4d sec.]\n", label, total, 100, (int)t);
  } else {
    // The wide product avoids overflow in long loops.
    const int p = total > 0 ? (int)((long long)(current + 1) * 100 / total) : 100;
    if (p > last_pct) {
      last_pct = p;
      // the steps left at the pace of the steps done so far (the exact
      // share done, not the whole percentage shown)
      const double done = current + 1;
      fprintf(stream, "\r!\t\t[%s][TOT=%5d][%3d %%][REMAINING TIME: %4d sec.]", label, total, p,
              (int)(t * (total - done) / done));
      opened = 0;
    }
  }
  return total;
}

int output_completion4halfmat(FILE *stream, int row, int n, int ignored, const char *label) {
  // Pairs are counted as steps: with n = 3 there are 3, and row 1 leaves 1, so it reports step 3 -
  // 1 = 2, the last.
  int T = n * (n - 1) / 2;
  int R = (n - row - 1) * (n - row) / 2;
  return output_completion(stream, row < 0 ? R : T - R, T, ignored, label);
}

// The result lies in the shared buffer and lasts until the next call.
char *num2plot(int value, int maximum, int width) {
  if (width == -1) width = 30;
  if (value == 0) {
    strcpy(plot_buffer, "|");
    return plot_buffer;
  }
  int n = maximum > 0 ? (int)((double)value / maximum * width) : 0;
  if (n < 0) n = 0;
  // One byte is kept for the terminator.
  if (n > (int)sizeof(plot_buffer) - 1) n = (int)sizeof(plot_buffer) - 1;
  memset(plot_buffer, '*', (size_t)n);
  plot_buffer[n] = '\0';
  return plot_buffer;
}
