#include "base/memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/program_info.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_ASAN 1
#endif
#endif
#ifdef ZV_ASAN
#include <sanitizer/asan_interface.h>
// Headers inside row blocks are poisoned; only this layer reads them.
#define ZV_HEADER_ACCESS __attribute__((no_sanitize_address))
#define ZV_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ZV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ZV_HEADER_ACCESS
#define ZV_POISON(p, n) ((void)(p), (void)(n))
#define ZV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#ifdef ZV_ASAN
// Allocation failures come back to this layer instead of ending the process
// inside the sanitizer.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

struct Row_block;

// The 80 bytes in front of a block of its own. Every kind of block keeps
// its kind in the byte just before the user area.
struct Header {
  uint64_t size;
  uint64_t elsize;
  char tag[3];
  char unused1[5];
  Row_block *rows;  // the row block that a pointer table carves its rows from
  char unused2[47];
  uint8_t kind;
};
static_assert(sizeof(Header) == ZV_MEM_HEADER, "header size");

enum : uint8_t { OWN_BLOCK = 0, BLOCK_ROW = 1, SHARED_EMPTY = 2 };

// The 24 bytes in front of a row carved from a row block, and of the shared
// empty text.
struct Row_header {
  Row_block *block;
  uint32_t size;
  uint32_t elsize;
  uint32_t room;  // bytes the row may use in place
  char tag[3];
  uint8_t kind;
};
static_assert(sizeof(Row_header) == 24, "row header size");

// A row block: one accounted block whose rows are released one by one. It
// goes with its last row, or with its table when that is later.
struct Row_block {
  uint64_t live;  // rows in use, plus one while a table carves from it
  uint64_t used;  // bytes handed out after this record
  uint64_t room;  // bytes after this record
};
static_assert(sizeof(Row_block) % 8 == 0, "row block alignment");

const size_t ROW_ALIGN = 8;
const size_t SMALLEST_ROW_BLOCK = 4096;
const size_t LARGEST_ROW_BLOCK = 1 << 20;

struct Shared_empty {
  Row_header header;
  char text[8];
};
Shared_empty shared_empty = {{nullptr, 1, 1, 1, {'d', 'y', '\0'}, SHARED_EMPTY}, {0}};

double alloc_mem = 0;
double tot_mem = 0;
double max_mem = 0;
int flushed = 0;
void *memlast = nullptr;  // never filled; walked by vfree_all
int assert_warning = 0;

inline Header *header_of(const void *user) {
  return reinterpret_cast<Header *>(const_cast<char *>(static_cast<const char *>(user)) - ZV_MEM_HEADER);
}

inline Row_header *row_header_of(const void *user) {
  return reinterpret_cast<Row_header *>(const_cast<char *>(static_cast<const char *>(user)) - sizeof(Row_header));
}

ZV_HEADER_ACCESS inline uint8_t kind_of(const void *user) { return static_cast<const uint8_t *>(user)[-1]; }

size_t round_up(size_t n) { return (n + ROW_ALIGN - 1) / ROW_ALIGN * ROW_ALIGN; }

inline void account(double change) {
  alloc_mem += change;
  if (alloc_mem > tot_mem) tot_mem = alloc_mem;
  if (max_mem != 0 && alloc_mem > max_mem && flushed == 0) {
    flushed = 1;
    fprintf(stderr, "\nERROR: Current Memory usage of %d Mb exceeds allowed maximum (%d Mb). [FATAL:%s]\n",
            (int)(alloc_mem / 1048576), (int)(max_mem / 1048576), PROGRAM);
    myexit(1);
  }
}

// Room kept for the report of a failed allocation: the message, the error
// file and the exit handler allocate too.
void *memory_reserve = malloc(4 << 20);

void release_memory_reserve() {
  free(memory_reserve);
  memory_reserve = nullptr;
}

void vmalloc_failed() {
  release_memory_reserve();
  printf_exit(1, stderr, "\nFAILED TO ALLOCATE REQUIRED MEMORY (vmalloc)\n");
}

void failed_allocation(const char *message) {
  release_memory_reserve();
  crash(message);
}

// A C++ allocation that fails (containers included) ends the run like one
// of this layer, never with an uncaught exception; a failure while that
// report is made ends the process at once.
void new_failed() {
  static volatile int entered = 0;
  const char *message = "\nFAILED TO ALLOCATE REQUIRED MEMORY (new)\n";
  if (entered++) {
    if (write(STDERR_FILENO, message, strlen(message)) < 0) _exit(1);
    _exit(1);
  }
  release_memory_reserve();
  printf_exit(1, stderr, "%s", message);
  _exit(1);
}

const std::new_handler installed_new_handler = std::set_new_handler(new_failed);

#ifdef ZV_ASAN
// Under the address sanitizer a failed allocation is reported as in the
// plain build: malloc returns null to this layer, and a failed new (which
// the sanitizer reports instead of calling the handler) ends the run with
// the program's memory message through the exit handler.
void sanitizer_report(const char *report) {
  static volatile int entered = 0;
  if (!report || entered++) return;
  if (strstr(report, "out of memory") || strstr(report, "allocation-size-too-big") ||
      strstr(report, "requested allocation size"))
    new_failed();
}

int install_sanitizer_report() {
  __asan_set_error_report_callback(sanitizer_report);
  return 1;
}
const int installed_sanitizer_report = install_sanitizer_report();
#endif

void malloced_block_message() {
  fprintf(stderr, "\nERROR in read_array_size: trying to read the size of a malloced block");
}

// Byte size and element size of any kind of block.
ZV_HEADER_ACCESS void block_sizes(const void *user, uint64_t &size, uint64_t &elsize) {
  if (kind_of(user) == OWN_BLOCK) {
    const Header *h = header_of(user);
    size = h->size;
    elsize = h->elsize;
  } else {
    const Row_header *r = row_header_of(user);
    size = r->size;
    elsize = r->elsize;
  }
}

Row_block *new_row_block(size_t room) {
  Row_block *b = static_cast<Row_block *>(vmalloc(sizeof(Row_block) + room));
  b->live = 1;
  b->used = 0;
  b->room = room;
  ZV_POISON(reinterpret_cast<char *>(b + 1), room);
  return b;
}

void release_row_block(Row_block *b) {
  if (b && --b->live == 0) {
    ZV_UNPOISON(reinterpret_cast<char *>(b + 1), b->room);
    vfree(b);
  }
}

ZV_HEADER_ACCESS void release_row(void *user) {
  Row_header *r = row_header_of(user);
  Row_block *b = r->block;
  ZV_POISON(static_cast<char *>(user), r->room);
  release_row_block(b);
}

// A cleared row of n bytes carved from b, which has room for it.
ZV_HEADER_ACCESS void *carve_row(Row_block *b, size_t n, size_t elsize) {
  size_t room = round_up(n);
  char *at = reinterpret_cast<char *>(b + 1) + b->used;
  b->used += sizeof(Row_header) + room;
  b->live++;
  Row_header *r = reinterpret_cast<Row_header *>(at);
  r->block = b;
  r->size = (uint32_t)n;
  r->elsize = (uint32_t)elsize;
  r->room = (uint32_t)room;
  r->tag[0] = 'd';
  r->tag[1] = 'y';
  r->tag[2] = '\0';
  r->kind = BLOCK_ROW;
  char *user = at + sizeof(Row_header);
  ZV_UNPOISON(user, n);
  memset(user, 0, n);
  return user;
}

// The table's row block when it is an own block that may carve rows.
ZV_HEADER_ACCESS Header *carving_table(void *table) {
  if (!table || kind_of(table) != OWN_BLOCK) return nullptr;
  return header_of(table);
}

// Makes the table carve from a new row block of the given room.
ZV_HEADER_ACCESS Row_block *renew_row_block(Header *h, size_t room) {
  Row_block *b = new_row_block(room);
  release_row_block(h->rows);
  h->rows = b;
  return b;
}

}  // namespace

// Large blocks are filled whole (row blocks, tables, matrices): backing
// them with huge pages, where the system offers them on request, saves most
// of the page faults of their first touch.
void advise_huge_pages(void *block, size_t size) {
  constexpr uintptr_t huge = uintptr_t(2) << 20;
  if (size < 4 * huge) return;
  const uintptr_t from = ((uintptr_t)block + huge - 1) & ~(huge - 1);
  const uintptr_t to = ((uintptr_t)block + size) & ~(huge - 1);
  if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

void release_pages(void *area, size_t size) {
  const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
  const uintptr_t from = ((uintptr_t)area + page - 1) & ~(page - 1);
  const uintptr_t to = ((uintptr_t)area + size) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
}

void release_free_memory(void) {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// The resident size of the process in bytes, 0 when unknown.
static size_t resident_size() {
  FILE *f = fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long total = 0, resident = 0;
  const int got = fscanf(f, "%lu %lu", &total, &resident);
  fclose(f);
  return got == 2 ? (size_t)resident * (size_t)sysconf(_SC_PAGESIZE) : 0;
}

void release_free_memory_above(size_t bytes) {
  // the resident size after the last release is the mark
  static std::atomic<size_t> mark{0};
  const size_t now = resident_size();
  if (now == 0 || now <= mark.load() + bytes) return;
  release_free_memory();
  mark = resident_size();
}

void *vmalloc(size_t size) {
  if (size == 0) return nullptr;
  if (size > SIZE_MAX - ZV_MEM_HEADER) {
    vmalloc_failed();
    return nullptr;
  }
  account((double)size + ZV_MEM_HEADER);
  char *raw = static_cast<char *>(malloc(size + ZV_MEM_HEADER));
  if (!raw) {
    vmalloc_failed();
    return nullptr;
  }
  advise_huge_pages(raw, size + ZV_MEM_HEADER);
  Header *h = reinterpret_cast<Header *>(raw);
  h->size = size;
  h->elsize = 0;
  h->tag[0] = 'd';
  h->tag[1] = 'y';
  h->tag[2] = '\0';
  h->rows = nullptr;
  h->kind = OWN_BLOCK;
  return raw + ZV_MEM_HEADER;
}

void *sub_vcalloc(size_t count, size_t size, int clear_mode) {
  if (count == 0 || size == 0) return nullptr;
  if (count > (SIZE_MAX - ZV_MEM_HEADER) / size) {
    failed_allocation("\nFAILED TO ALLOCATE REQUIRED MEMORY (vcalloc)\n");
    return nullptr;
  }
  void *p = vmalloc(count * size);
  if (!p) {
    failed_allocation("\nFAILED TO ALLOCATE REQUIRED MEMORY (vcalloc)\n");
    return nullptr;
  }
  header_of(p)->elsize = size;
  memset(p, 0, clear_mode == 1 ? count * size : size);
  return p;
}

void *vcalloc(size_t count, size_t size) { return sub_vcalloc(count, size, 1); }

void *vcalloc_nomemset(size_t count, size_t size) { return sub_vcalloc(count, size, 0); }

ZV_HEADER_ACCESS void *vrealloc(void *block, size_t new_size) {
  if (!block) {
    void *p = vmalloc(new_size);
    if (p) memset(p, 0, new_size);
    return p;
  }
  if (new_size == 0) return nullptr;
  if (kind_of(block) != OWN_BLOCK) {
    // a carved row grows in place within its room, else it moves to a
    // block of its own; the shared empty text always moves
    Row_header *r = row_header_of(block);
    size_t old_size = r->size;
    char *row = static_cast<char *>(block);
    if (r->kind == BLOCK_ROW && new_size <= r->room) {
      r->size = (uint32_t)new_size;
      if (new_size > old_size) {
        ZV_UNPOISON(row, new_size);
        memset(row + old_size, 0, new_size - old_size);
      } else {
        ZV_POISON(row + new_size, r->room - new_size);
      }
      return block;
    }
    char *p = static_cast<char *>(vmalloc(new_size));
    header_of(p)->elsize = r->elsize;
    size_t keep = old_size < new_size ? old_size : new_size;
    memcpy(p, row, keep);
    memset(p + keep, 0, new_size - keep);
    if (r->kind == BLOCK_ROW) release_row(block);
    return p;
  }
  if (new_size > SIZE_MAX - ZV_MEM_HEADER) {
    failed_allocation("\nFAILED TO ALLOCATE REQUIRED MEMORY (realloc)\n");
    return nullptr;
  }
  Header *h = header_of(block);
  size_t old_size = h->size;
  account((double)new_size - (double)old_size);
  char *raw = static_cast<char *>(realloc(h, new_size + ZV_MEM_HEADER));
  if (!raw) {
    failed_allocation("\nFAILED TO ALLOCATE REQUIRED MEMORY (realloc)\n");
    return nullptr;
  }
  h = reinterpret_cast<Header *>(raw);
  h->size = new_size;
  if (new_size > old_size) memset(raw + ZV_MEM_HEADER + old_size, 0, new_size - old_size);
  return raw + ZV_MEM_HEADER;
}

ZV_HEADER_ACCESS void vfree(void *block) {
  if (!block) return;
  uint8_t kind = kind_of(block);
  if (kind == BLOCK_ROW) release_row(block);
  if (kind != OWN_BLOCK) return;
  Header *h = header_of(block);
  Row_block *rows = h->rows;
  double change = -((double)h->size + ZV_MEM_HEADER);
  free(h);
  account(change);
  release_row_block(rows);
}

ZV_HEADER_ACCESS void *vcalloc_row(void *table, size_t count, size_t size) {
  if (count == 0 || size == 0) return nullptr;
  Header *h = carving_table(table);
  if (!h || count > ZV_LARGEST_CARVED_ROW / size) return vcalloc(count, size);
  size_t n = count * size, need = sizeof(Row_header) + round_up(n);
  Row_block *b = h->rows;
  if (!b || b->room - b->used < need) {
    size_t room = b ? 2 * b->room : SMALLEST_ROW_BLOCK;
    if (room > LARGEST_ROW_BLOCK) room = LARGEST_ROW_BLOCK;
    if (room < need) room = need;
    b = renew_row_block(h, room);
  }
  return carve_row(b, n, size);
}

void reserve_rows(void *table, size_t rows, size_t bytes) {
  Header *h = carving_table(table);
  if (!h || rows == 0 || bytes / rows > ZV_LARGEST_CARVED_ROW) return;
  size_t need = bytes + rows * (sizeof(Row_header) + ROW_ALIGN - 1);
  if (!h->rows || h->rows->room - h->rows->used < need) renew_row_block(h, need);
}

char *empty_text_row(void) { return shared_empty.text; }

char *resize_string(char *text) {
  size_t n = strlen(text) + 1;
  char *p = static_cast<char *>(vcalloc(n, 1));
  memcpy(p, text, n);
  vfree(text);
  return p;
}

int verify_memory(long long change) {
  account((double)change);
  return 1;
}

void set_max_mem(int megabytes) { max_mem = (double)megabytes * 1048576.0; }

double get_peak_resident(void) {
  struct rusage self {}, children {};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  double peak = (double)(self.ru_maxrss > children.ru_maxrss ? self.ru_maxrss : children.ru_maxrss);
#ifndef __APPLE__
  peak *= 1024.0;  // kilobytes (bytes on macOS)
#endif
  // the system's peak trails the resident size it reports now
  return std::max(peak, (double)resident_size());
}

FILE *print_mem_usage(FILE *stream, const char *label) {
  // the sizes the system gives the run (the ones a batch scheduler sees),
  // then the count of this layer, which misses the memory of other
  // allocators, of threads' stacks and of the child processes
  const size_t resident = resident_size();
  const double current = resident ? (double)resident : alloc_mem;
  fprintf(stream, "# %s Memory Usage: Current= %.3f Mb, Max= %.3f Mb\n", label,
          (double)(float)(current / 1048576), (double)(float)(std::max(get_peak_resident(), current) / 1048576));
  fprintf(stream, "# %s Accounted Memory (the aligner's own blocks): Current= %.3f Mb, Max= %.3f Mb\n", label,
          (double)(float)(alloc_mem / 1048576), (double)(float)(tot_mem / 1048576));
  return stream;
}

ZV_HEADER_ACCESS int is_dynamic_memory(const void *address) {
  if (!address) return 0;
  const char *tag = kind_of(address) == OWN_BLOCK ? header_of(address)->tag : row_header_of(address)->tag;
  return tag[0] == 'd' && tag[1] == 'y' && tag[2] == '\0' ? 1 : 0;
}

long read_array_size(const void *block, size_t elsize) {
  if (!block) return 0;
  uint64_t size, recorded;
  block_sizes(block, size, recorded);
  if (elsize == 0) elsize = recorded;
  if (elsize == 0) {
    malloced_block_message();
    return (long)size;  // a plain block: its byte count
  }
  return (long)(size / elsize);
}

long read_size_double(const void *b, size_t e) { return read_array_size(b, e); }
long read_size_float(const void *b, size_t e) { return read_array_size(b, e); }
long read_size_int(const void *b, size_t e) { return read_array_size(b, e); }
long read_size_char(const void *b, size_t e) { return read_array_size(b, e); }
long read_size_short(const void *b, size_t e) { return read_array_size(b, e); }

long read_array_size_new(const void *block) { return read_array_size(block, 0); }

static int write_size_retired() {
  fprintf(stderr, "\nwrite_size is a deprecated function [Warning:%s]\n", PROGRAM);
  return 0;
}
int write_size_double(int, double *, int) { return write_size_retired(); }
int write_size_float(int, float *, int) { return write_size_retired(); }
int write_size_int(int, int *, int) { return write_size_retired(); }
int write_size_char(int, char *, int) { return write_size_retired(); }
int write_size_short(int, short *, int) { return write_size_retired(); }

void vfree_all(void *) {
  // The chain is never filled; kept so the end-of-run call has its meaning.
  while (memlast) {
    void *next = *static_cast<void **>(memlast);
    vfree(memlast);
    memlast = next;
  }
}

int my_assert(void *address, int index) {
  if (!assert_warning) {
    assert_warning = 1;
    fprintf(stderr, "\n****************************************************************\n");
    fprintf(stderr, "\n          DEBUG MODE [Rebuild For Better Performances]          \n");
    fprintf(stderr, "\n*****************************************************************\n");
  }
  if (!address || !is_dynamic_memory(address)) return 1;
  uint64_t size, elsize;
  block_sizes(address, size, elsize);
  if (elsize == 0) {
    malloced_block_message();
    return 1;
  }
  long count = (long)(size / elsize);
  if (index >= count) {
    fprintf(stderr, "\nFaulty Allocation: Size=%d Access=%d\n", (int)count, index);
    return 0;
  }
  return 1;
}

double get_alloc_mem(void) { return alloc_mem; }
double get_tot_mem(void) { return tot_mem; }
