// Accounted allocation against plain malloc/free, and N-dimensional arrays
// against hand-built malloc tables. Prints times and ratios.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/arrays.h"
#include "base/memory.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The allocator under test: run_blocks does the same work through these three pointers for each
// variant, so the cost of the indirect call is in every figure alike.
struct Ops {
  void *(*alloc)(size_t);
  void *(*resize)(void *, size_t);
  void (*release)(void *);
};

void *acc_alloc(size_t n) { return vmalloc(n); }
void *acc_resize(void *p, size_t n) { return vrealloc(p, n); }
void acc_release(void *p) { vfree(p); }
void *sys_resize(void *p, size_t n) { return realloc(p, n); }
// Plain blocks as large as the accounted ones (user area + header).
void *big_alloc(size_t n) { return malloc(n + ZV_MEM_HEADER); }
void *big_resize(void *p, size_t n) { return realloc(p, n + ZV_MEM_HEADER); }

// Each round allocates count blocks, doubles the size of each and releases them in allocation
// order. All of them are live at once, so at least count * size * 2 bytes are held at the peak.
double run_blocks(const Ops &ops, size_t count, size_t size, int rounds) {
  std::vector<void *> blocks(count);
  auto t0 = Clock::now();
  for (int r = 0; r < rounds; r++) {
    for (size_t i = 0; i < count; i++) {
      blocks[i] = ops.alloc(size);
      // Writes a byte so that each new block is used before it is resized.
      static_cast<char *>(blocks[i])[0] = (char)i;
    }
    for (size_t i = 0; i < count; i++) blocks[i] = ops.resize(blocks[i], size * 2);
    for (size_t i = 0; i < count; i++) ops.release(blocks[i]);
  }
  return seconds_since(t0);
}

void compare_blocks(const char *label, size_t count, size_t size, int rounds) {
  Ops acc = {acc_alloc, acc_resize, acc_release};
  Ops sys = {malloc, sys_resize, free};
  Ops big = {big_alloc, big_resize, free};
  run_blocks(sys, count, size, 1);  // warm up the allocator
  // Starts above any real time, so the first run replaces all three; keeping the minimum drops
  // runs slowed by other load.
  double ts = 1e30, tb = 1e30, ta = 1e30;
  for (int k = 0; k < 3; k++) {  // best of three
    double s = run_blocks(sys, count, size, rounds), b = run_blocks(big, count, size, rounds),
           a = run_blocks(acc, count, size, rounds);
    if (s < ts) ts = s;
    if (b < tb) tb = b;
    if (a < ta) ta = a;
  }
  // Each block costs three operations per round (allocate, resize, release): 1000000 blocks over 3
  // rounds make 9000000 operations.
  double ops = 3.0 * (double)count * rounds;
  printf("%-30s plain %8.1f ns/op  plain+80 %8.1f ns/op  accounted %8.1f ns/op  ratio %.2f (vs plain+80 %.2f)\n",
         label, ts / ops * 1e9, tb / ops * 1e9, ta / ops * 1e9, ta / ts, ta / tb);
}

// The plain version makes rows + 1 calloc calls per table, one for the row pointers and one per
// row, to set against a single declare_arrayN call. Both tables are indexed as a[i][j], and each
// has its last cell written once.
void compare_arrays(int rows, int cols, int rounds) {
  auto t0 = Clock::now();
  for (int r = 0; r < rounds; r++) {
    int **a = static_cast<int **>(calloc(rows, sizeof(int *)));
    for (int i = 0; i < rows; i++) a[i] = static_cast<int *>(calloc(cols, sizeof(int)));
    a[rows - 1][cols - 1] = r;
    for (int i = 0; i < rows; i++) free(a[i]);
    free(a);
  }
  double ts = seconds_since(t0);
  t0 = Clock::now();
  for (int r = 0; r < rounds; r++) {
    int **a = static_cast<int **>(declare_arrayN(2, sizeof(int), rows, cols));
    a[rows - 1][cols - 1] = r;
    free_arrayN(a, 2);
  }
  double ta = seconds_since(t0);
  // Seconds over rounds, times 1e6, give microseconds per table; a ratio above 1 means the
  // accounted version is slower.
  printf("declare_arrayN/free_arrayN %4dx%-5d plain %8.1f us/table accounted %8.1f us/table ratio %.2f\n", rows, cols,
         ts / rounds * 1e6, ta / rounds * 1e6, ta / ts);
}

}  // namespace

int main() {
  compare_blocks("small blocks (1e6 x 32 bytes)", 1000000, 32, 3);
  compare_blocks("medium blocks (1e5 x 4 KiB)", 100000, 4096, 3);
  compare_blocks("large blocks (200 x 1 MiB)", 200, 1 << 20, 5);
  compare_arrays(1000, 100, 50);
  compare_arrays(10, 100000, 50);
  print_mem_usage(stdout, "bench");
  return 0;
}
