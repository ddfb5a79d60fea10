#include "base/timing.h"

#include <sys/times.h>
#include <unistd.h>

#include <cstring>

namespace {

long long ref = 0;
bool started = false;
long long child_ref = 0;
int with_children = 0;
long ticks = 0;

int last_pct = 0;
int opened = 0;
int start_sec = 0;

char plot_buffer[1000];

long ticks_per_second() {
  if (!ticks) ticks = sysconf(_SC_CLK_TCK);
  return ticks > 0 ? ticks : 100;
}

long long clock_value() {
  struct tms t;
  times(&t);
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
  if (!with_children) {
    with_children = 1;
    child_ref = v;
    return 0;
  }
  return (int)((v - child_ref) / ticks_per_second());
}

int output_completion(FILE *stream, int current, int total, int, const char *label) {
  if (!label) label = "";
  if (current == 0) {
    opened = 0;
    last_pct = 0;
    start_sec = get_time() / 1000;
  }
  int t = get_time() / 1000 - start_sec;
  if (last_pct == 0 && !opened) {
    fprintf(stream, "\n!\t\t[%s][TOT=%5d][%3d %%][ ELAPSED  TIME: %4d sec.]", label, total,
            total == 1 ? 100 : last_pct, t);
    opened = 1;
  } else if (current + 1 >= total) {
    fprintf(stream, "\r!\t\t[%s][TOT=%5d][%3d %%][ ELAPSED  TIME: %4d sec.]\n", label, total, 100, t);
  } else {
    int p = total > 0 ? (current + 1) * 100 / total : 100;
    if (p > last_pct) {
      last_pct = p;
      fprintf(stream, "\r!\t\t[%s][TOT=%5d][%3d %%][REMAINING TIME: %4d sec.]", label, total, p,
              (int)((float)(100 - p) * (float)t / (float)p));
      opened = 0;
    }
  }
  return total;
}

int output_completion4halfmat(FILE *stream, int row, int n, int ignored, const char *label) {
  int T = n * (n - 1) / 2;
  int R = (n - row - 1) * (n - row) / 2;
  return output_completion(stream, row < 0 ? R : T - R, T, ignored, label);
}

char *num2plot(int value, int maximum, int width) {
  if (width == -1) width = 30;
  if (value == 0) {
    strcpy(plot_buffer, "|");
    return plot_buffer;
  }
  int n = maximum > 0 ? (int)((double)value / maximum * width) : 0;
  if (n < 0) n = 0;
  if (n > (int)sizeof(plot_buffer) - 1) n = (int)sizeof(plot_buffer) - 1;
  memset(plot_buffer, '*', (size_t)n);
  plot_buffer[n] = '\0';
  return plot_buffer;
}
