#include <gtest/gtest.h>

#include <new>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/memory.h"
#include "stream_text.h"

TEST(Memory, ZeroSizesGiveNullAndCostNothing) {
  double before = get_alloc_mem();
  EXPECT_EQ(vcalloc(0, 8), nullptr);
  EXPECT_EQ(vcalloc(8, 0), nullptr);
  EXPECT_EQ(vmalloc(0), nullptr);
  EXPECT_EQ(get_alloc_mem(), before);
}

TEST(Memory, AllocationAndReleaseAreAccountedWithHeader) {
  double before = get_alloc_mem();
  void *p = vmalloc(100);
  EXPECT_EQ(get_alloc_mem() - before, 180);
  double peak = get_tot_mem();
  vfree(p);
  EXPECT_EQ(get_alloc_mem(), before);
  EXPECT_EQ(get_tot_mem(), peak);
  EXPECT_TRUE(is_dynamic_memory(p = vmalloc(4)));
  vfree(p);
  EXPECT_FALSE(is_dynamic_memory(nullptr));
}

TEST(Memory, ReallocClearsGrownBytesAndKeepsOldOnes) {
  char *p = static_cast<char *>(vmalloc(10));
  memset(p, 'x', 10);
  double before = get_alloc_mem();
  p = static_cast<char *>(vrealloc(p, 20));
  EXPECT_EQ(get_alloc_mem() - before, 10);
  for (int i = 10; i < 20; i++) EXPECT_EQ(p[i], 0) << i;
  p = static_cast<char *>(vrealloc(p, 10));
  EXPECT_EQ(get_alloc_mem(), before);
  for (int i = 0; i < 10; i++) EXPECT_EQ(p[i], 'x');
  EXPECT_EQ(vrealloc(p, 0), nullptr);  // block kept
  EXPECT_EQ(get_alloc_mem(), before);
  vfree(p);
}

TEST(Memory, SizesAreReadFromTheHeader) {
  unsigned char *p = static_cast<unsigned char *>(vrealloc(nullptr, 16));
  for (int i = 0; i < 16; i++) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(read_array_size(p, 4), 4);
  vfree(p);
  void *q = vcalloc(5, 8);
  EXPECT_EQ(read_array_size(q, 0), 5);
  EXPECT_EQ(read_array_size(q, 4), 10);
  EXPECT_EQ(read_size_int(q, 4), 10);
  EXPECT_EQ(read_array_size_new(q), 5);
  EXPECT_EQ(read_array_size(nullptr, 4), 0);
  vfree(q);
}

TEST(Memory, MallocedBlockHasNoElementCountButDoesNotFail) {
  void *p = vmalloc(12);
  testing::internal::CaptureStderr();
  long n = read_array_size(p, 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("trying to read the size of a malloced block"), std::string::npos);
  EXPECT_GE(n, 0);
  vfree(p);
}

TEST(Memory, ResizeStringMakesExactBlock) {
  char *s = static_cast<char *>(vcalloc(50, 1));
  strcpy(s, "abc");
  s = resize_string(s);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(read_array_size(s, 0), 4);
  vfree(s);
}

TEST(Memory, NomemsetClearsFirstElementOnly) {
  int *p = static_cast<int *>(sub_vcalloc(4, sizeof(int), 0));
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(read_array_size(p, 0), 4);
  vfree(p);
}

namespace {
// The two figures of a "... Current= %f Mb, Max= %f Mb" line that starts
// with head; -1 when there is none.
std::pair<double, double> usage_figures(const std::string &text, const std::string &head) {
  const size_t at = text.find(head);
  double current = -1, max = -1;
  if (at == std::string::npos ||
      sscanf(text.c_str() + at + head.size(), " Current= %lf Mb, Max= %lf Mb", &current, &max) != 2)
    return {-1, -1};
  return {current, max};
}

double own_peak_mb() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024.0;
}

// A new block of size bytes, every page written (through a volatile
// pointer, which the compiler may not drop); null when there is no room.
char *touched_block(size_t size) {
  char *p = static_cast<char *>(malloc(size));
  volatile char *v = p;
  for (size_t i = 0; p && i < size; i += 4096) v[i] = 1;
  return p;
}
}  // namespace

TEST(Memory, PrintMemUsageLines) {
  std::string text = stream_text([](FILE *f) { print_mem_usage(f, "TEST"); });
  EXPECT_EQ(text.rfind("# TEST Memory Usage: Current= ", 0), 0u);
  EXPECT_NE(text.find("\n# TEST Accounted Memory (the aligner's own blocks): Current= "), std::string::npos);
  EXPECT_GT(usage_figures(text, "Memory Usage:").second, 0);
  EXPECT_GE(usage_figures(text, "Accounted Memory (the aligner's own blocks):").second, 0);
}

// The closing figures are the run's real peak: a child process that used
// 64 MB more than this process ever did (memory this layer never saw)
// raises "Memory Usage ... Max=", while the accounted count stays.
TEST(Memory, MemoryUsageMaxIsThePeakResidentSizeOfTheRunAndItsChildren) {
  const double own_peak = own_peak_mb();
  if (own_peak > 1024) GTEST_SKIP() << "this test process already took " << own_peak << " MB";
  const size_t extra = (size_t)(own_peak + 64) * 1048576;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(touched_block(extra) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const double accounted_peak = get_tot_mem() / 1048576;
  const std::string text = stream_text([](FILE *f) { print_mem_usage(f, "TEST"); });
  EXPECT_GE(usage_figures(text, "Memory Usage:").second, own_peak + 60) << text;
  EXPECT_NEAR(usage_figures(text, "Accounted Memory (the aligner's own blocks):").second, accounted_peak, 0.01) << text;
}

// Just after the process grew past its former peak the system's peak
// count may trail the resident size it gives: Max is never below Current.
// The lag is what the system has not added up yet, a few pages or none:
// the process grows in several steps of uneven sizes.
TEST(Memory, MemoryUsageMaxIsNeverBelowCurrent) {
  const double own_peak = own_peak_mb();
  if (own_peak > 1024) GTEST_SKIP() << "this test process already took " << own_peak << " MB";
  std::vector<char *> grown = {touched_block((size_t)own_peak * 1048576)};
  for (size_t step = 1; step <= 12 && grown.back(); step++) {
    grown.push_back(touched_block(4 * 1048576 + step * 7 * 4096));
    const std::string text = stream_text([](FILE *f) { print_mem_usage(f, "TEST"); });
    const std::pair<double, double> usage = usage_figures(text, "Memory Usage:");
    EXPECT_GE(usage.first, own_peak) << text;
    EXPECT_GE(usage.second, usage.first) << "step " << step << ": " << text;
  }
  EXPECT_NE(grown.back(), nullptr);
  for (char *p : grown) free(p);
}

TEST(Memory, FreeNullAndFreeAllChangeNothing) {
  double before = get_alloc_mem();
  vfree(nullptr);
  vfree_all(nullptr);
  EXPECT_EQ(get_alloc_mem(), before);
}

TEST(Memory, RetiredWriteSizeOnlyWarns) {
  testing::internal::CaptureStderr();
  write_size_int(1, nullptr, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nwrite_size is a deprecated function [Warning:ZORVAK]\n");
}

TEST(Memory, MyAssertChecksBounds) {
  int *p = static_cast<int *>(vcalloc(3, sizeof(int)));
  testing::internal::CaptureStderr();
  EXPECT_EQ(my_assert(p, 2), 1);
  EXPECT_EQ(my_assert(p, 3), 0);
  EXPECT_EQ(my_assert(nullptr, 3), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Faulty Allocation: Size=3 Access=3"), std::string::npos);
  vfree(p);
}

TEST(Memory, CarvedRowsWorkAsBlocksAndGoWithTheirLastUser) {
  double before = get_alloc_mem();
  void **table = static_cast<void **>(vcalloc(3, sizeof(void *)));
  double with_table = get_alloc_mem();
  char *a = static_cast<char *>(vcalloc_row(table, 5, 1));
  double with_block = get_alloc_mem();
  EXPECT_GT(with_block, with_table);
  int *b = static_cast<int *>(vcalloc_row(table, 3, sizeof(int)));
  EXPECT_EQ(get_alloc_mem(), with_block);  // carved from the same block
  EXPECT_EQ(read_array_size(a, 0), 5);
  EXPECT_EQ(read_array_size(b, 0), 3);
  EXPECT_EQ(read_array_size(b, 1), 12);
  EXPECT_TRUE(is_dynamic_memory(a));
  for (int i = 0; i < 3; i++) EXPECT_EQ(b[i], 0);

  memcpy(a, "abcd", 5);
  char *grown = static_cast<char *>(vrealloc(a, 8));  // within the row's room
  EXPECT_EQ(grown, a);
  EXPECT_STREQ(grown, "abcd");
  EXPECT_EQ(grown[7], 0);
  EXPECT_EQ(read_array_size(grown, 1), 8);
  char *moved = static_cast<char *>(vrealloc(grown, 100));  // to a block of its own
  EXPECT_NE(moved, grown);
  EXPECT_STREQ(moved, "abcd");
  EXPECT_EQ(moved[99], 0);
  EXPECT_EQ(read_array_size(moved, 0), 100);

  vfree(table);  // the rows keep the block
  b[2] = 7;
  EXPECT_EQ(read_array_size(b, 0), 3);
  vfree(b);
  vfree(moved);
  EXPECT_EQ(get_alloc_mem(), before);
}

TEST(Memory, RowsOutsideRowBlocksAreOwnBlocks) {
  double before = get_alloc_mem();
  void *table = vcalloc(1, sizeof(void *));
  double with_table = get_alloc_mem();
  void *big = vcalloc_row(table, 5000, 1);
  EXPECT_EQ(get_alloc_mem() - with_table, 5000 + ZV_MEM_HEADER);
  void *loose = vcalloc_row(nullptr, 10, 1);
  EXPECT_EQ(read_array_size(loose, 0), 10);
  EXPECT_EQ(vcalloc_row(table, 0, 1), nullptr);
  vfree(big);
  vfree(loose);
  vfree(table);
  EXPECT_EQ(get_alloc_mem(), before);
}

TEST(Memory, ReservedRowsShareOneBlock) {
  double before = get_alloc_mem();
  void **table = static_cast<void **>(vcalloc(100, sizeof(void *)));
  reserve_rows(table, 100, 100 * 101);
  double reserved = get_alloc_mem();
  for (int i = 0; i < 100; i++) table[i] = vcalloc_row(table, 101, 1);
  EXPECT_EQ(get_alloc_mem(), reserved);
  for (int i = 0; i < 100; i++) vfree(table[i]);
  EXPECT_GT(get_alloc_mem(), before);  // the table still carves from it
  vfree(table);
  EXPECT_EQ(get_alloc_mem(), before);
}

TEST(Memory, SharedEmptyTextIsNeverFreedAndMovesOnGrowth) {
  double before = get_alloc_mem();
  char *e = empty_text_row();
  EXPECT_STREQ(e, "");
  EXPECT_EQ(read_array_size(e, 1), 1);
  EXPECT_TRUE(is_dynamic_memory(e));
  vfree(e);
  EXPECT_EQ(get_alloc_mem(), before);
  char *p = static_cast<char *>(vrealloc(e, 6));
  EXPECT_NE(p, e);
  for (int i = 0; i < 6; i++) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(read_array_size(p, 0), 6);
  vfree(p);
  EXPECT_STREQ(empty_text_row(), "");
  EXPECT_EQ(get_alloc_mem(), before);
}

static void fill_to_one_mb_then_allocate(int ceiling) {
  set_max_mem(ceiling);
  void *fill = vmalloc((size_t)(1048576 - get_alloc_mem() - 80));
  void *p = vmalloc(1);
  vfree(p);
  vfree(fill);
  set_max_mem(0);
  exit(0);
}

TEST(MemoryDeathTest, CeilingEndsTheRun) {
  EXPECT_EXIT(fill_to_one_mb_then_allocate(1), testing::ExitedWithCode(1),
              "\nERROR: Current Memory usage of 1 Mb exceeds allowed maximum \\(1 Mb\\). \\[FATAL:ZORVAK\\]\n");
  EXPECT_EXIT(fill_to_one_mb_then_allocate(0), testing::ExitedWithCode(0), "");
}

TEST(MemoryDeathTest, OverflowingSizesFailWithTheAllocationMessage) {
  EXPECT_EXIT(vcalloc(SIZE_MAX / 2, 4), testing::ExitedWithCode(1), "FAILED TO ALLOCATE REQUIRED MEMORY \\(vcalloc\\)");
  EXPECT_EXIT(vmalloc(SIZE_MAX - 10), testing::ExitedWithCode(1), "FAILED TO ALLOCATE REQUIRED MEMORY \\(vmalloc\\)");
  EXPECT_EXIT(
      {
        void *p = vmalloc(8);
        vrealloc(p, SIZE_MAX - 10);
      },
      testing::ExitedWithCode(1), "FAILED TO ALLOCATE REQUIRED MEMORY \\(realloc\\)");
}

// A failed C++ allocation (a container growing, any new) goes to the
// layer's handler: the program's memory message and status 1, not an
// uncaught exception.
TEST(MemoryDeathTest, FailedNewEndsWithTheMemoryMessage) {
  std::new_handler handler = std::get_new_handler();
  ASSERT_NE(handler, nullptr);
  EXPECT_EXIT(handler(), testing::ExitedWithCode(1), "FAILED TO ALLOCATE REQUIRED MEMORY \\(new\\)");
}

// A request that the system refuses ends the run with the program's memory
// message, under the address sanitizer too (which would otherwise end the
// process with a report of its own and leave no message of the program).
char *volatile kept_block;

TEST(MemoryDeathTest, RefusedRequestsEndWithTheMemoryMessage) {
  const size_t huge = (size_t)1 << 45;
  EXPECT_EXIT(kept_block = static_cast<char *>(vmalloc(huge)), testing::ExitedWithCode(1),
              "FAILED TO ALLOCATE REQUIRED MEMORY \\(vmalloc\\)");
  EXPECT_EXIT(
      {
        kept_block = new char[huge];
        kept_block[0] = 1;
      },
      testing::ExitedWithCode(1), "FAILED TO ALLOCATE REQUIRED MEMORY \\(new\\)");
}

// A ceiling above 2^31 bytes holds: blocks below it are accounted, and the
// first request beyond it ends the run (before anything is allocated).
TEST(MemoryDeathTest, LargeCeilingValue) {
  EXPECT_EXIT(
      {
        set_max_mem(4096);
        void *p = vmalloc(1000);
        vfree(p);
        vmalloc((size_t)4097 * 1048576);
        exit(0);
      },
      testing::ExitedWithCode(1),
      "Current Memory usage of 4097 Mb exceeds allowed maximum \\(4096 Mb\\)");
}

#if defined(__SANITIZE_ADDRESS__)
// Carved rows keep the sanitizer's bounds checks: their headers, the bytes
// past their size and freed rows are poisoned.
TEST(MemoryDeathTest, SanitizerSeesPastCarvedRowsAndFreedRows) {
  auto past_end = [] {
    void *t = vcalloc(2, sizeof(void *));
    volatile char *r = static_cast<char *>(vcalloc_row(t, 5, 1));
    vcalloc_row(t, 5, 1);
    r[5] = 'x';
  };
  auto after_free = [] {
    void *t = vcalloc(2, sizeof(void *));
    volatile char *r = static_cast<char *>(vcalloc_row(t, 16, 1));
    vfree(const_cast<char *>(r));
    r[0] = 'x';
  };
  EXPECT_DEATH(past_end(), "AddressSanitizer");
  EXPECT_DEATH(after_free(), "AddressSanitizer");
}
#endif
