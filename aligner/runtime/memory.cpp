/*
 * Wraps malloc, realloc and free so that each block carries a hidden header in front of the
 * pointer the caller sees. The vcalloc functions go through sub_vcalloc to vmalloc, which writes
 * the header, while vrealloc and vfree step back from the user pointer to find it. Allocating,
 * resizing and freeing report their byte changes to one shared counter, which tracks the peak and
 * ends the run above a set limit. The size readers and my_assert depend on the same header, so a
 * block must be released with vfree, not free, and its start address must be kept.
 */
#include "runtime/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/errors.h"
#include "runtime/program_info.h"
#include "runtime/strings.h"

namespace {

// size counts the user's bytes without the header. elsize is 0 for a plain vmalloc block and the
// element size for a vcalloc one.
struct Header {
  uint64_t size;
  uint64_t elsize;
  char tag[3];
};
// User data starts ZV_MEM_HEADER bytes into the raw block, so a larger struct would overlap it.
static_assert(sizeof(Header) <= ZV_MEM_HEADER, "header too large");

double alloc_mem = 0;
// The highest value alloc_mem has reached, not a running sum.
double tot_mem = 0;
// In bytes; 0 means no limit.
double max_mem = 0;
int flushed = 0;
void *memlast = nullptr;  // never filled; walked by vfree_all
int assert_warning = 0;

// Correct only for the start address of a block made here, not for a pointer into its middle.
inline Header *header_of(const void *user) {
  return reinterpret_cast<Header *>(const_cast<char *>(static_cast<const char *>(user)) - ZV_MEM_HEADER);
}

inline void account(double change) {
  alloc_mem += change;
  if (alloc_mem > tot_mem) tot_mem = alloc_mem;
  if (max_mem != 0 && alloc_mem > max_mem && flushed == 0) {
    // Set before the exit, so that memory calls made while the run shuts down do not report the
    // excess again.
    flushed = 1;
    fprintf(stderr, "\nERROR: Current Memory usage of %d Mb exceeds allowed maximum (%d Mb). [FATAL:%s]\n",
            (int)(alloc_mem / 1048576), (int)(max_mem / 1048576), PROGRAM);
    myexit(1);
  }
}

void vmalloc_failed() {
  printf_exit(1, stderr, "\nFAILED TO ALLOCATE REQUIRED MEMORY (vmalloc)\n");
}

void malloced_block_message() {
  fprintf(stderr, "\nERROR in read_array_size: trying to read the size of a malloced block");
}

}  // namespace

void *vmalloc(size_t size) {
  if (size == 0) return nullptr;
  // Adding the header to a larger size would wrap around and allocate too little.
  if (size > SIZE_MAX - ZV_MEM_HEADER) {
    vmalloc_failed();
    return nullptr;
  }
  // Counted before malloc, so a request above the limit ends the run without being made.
  account((double)size + ZV_MEM_HEADER);
  char *raw = static_cast<char *>(malloc(size + ZV_MEM_HEADER));
  if (!raw) {
    vmalloc_failed();
    return nullptr;
  }
  Header *h = reinterpret_cast<Header *>(raw);
  h->size = size;
  h->elsize = 0;
  h->tag[0] = 'd';
  h->tag[1] = 'y';
  h->tag[2] = '\0';
  return raw + ZV_MEM_HEADER;
}

void *sub_vcalloc(size_t count, size_t size, int clear_mode) {
  if (count == 0 || size == 0) return nullptr;
  // Compares by division because count * size could itself overflow; past this test the product
  // plus the header fits in size_t.
  if (count > (SIZE_MAX - ZV_MEM_HEADER) / size) {
    crash("\nFAILED TO ALLOCATE REQUIRED MEMORY (vcalloc)\n");
    return nullptr;
  }
  void *p = vmalloc(count * size);
  if (!p) {
    crash("\nFAILED TO ALLOCATE REQUIRED MEMORY (vcalloc)\n");
    return nullptr;
  }
  header_of(p)->elsize = size;
  // Even without full clearing the first element is zeroed: 100 elements of 4 bytes get 4 zero
  // bytes and 96 unset ones.
  memset(p, 0, clear_mode == 1 ? count * size : size);
  return p;
}

void *vcalloc(size_t count, size_t size) { return sub_vcalloc(count, size, 1); }

void *vcalloc_nomemset(size_t count, size_t size) { return sub_vcalloc(count, size, 0); }

void *vrealloc(void *block, size_t new_size) {
  // A null block acts as a zeroed allocation, but its elsize stays 0, so the size readers treat it
  // as a plain block.
  if (!block) {
    void *p = vmalloc(new_size);
    if (p) memset(p, 0, new_size);
    return p;
  }
  if (new_size == 0) return nullptr;
  if (new_size > SIZE_MAX - ZV_MEM_HEADER) {
    crash("\nFAILED TO ALLOCATE REQUIRED MEMORY (realloc)\n");
    return nullptr;
  }
  Header *h = header_of(block);
  size_t old_size = h->size;
  // Only the difference counts, since the header was counted when the block was made.
  account((double)new_size - (double)old_size);
  char *raw = static_cast<char *>(realloc(h, new_size + ZV_MEM_HEADER));
  if (!raw) {
    crash("\nFAILED TO ALLOCATE REQUIRED MEMORY (realloc)\n");
    return nullptr;
  }
  h = reinterpret_cast<Header *>(raw);
  h->size = new_size;
  // Growing from 40 to 100 bytes clears bytes 40 to 99. realloc carries the header along, so
  // elsize survives and element counts follow the new size.
  if (new_size > old_size) memset(raw + ZV_MEM_HEADER + old_size, 0, new_size - old_size);
  return raw + ZV_MEM_HEADER;
}

void vfree(void *block) {
  if (!block) return;
  Header *h = header_of(block);
  // The size has to be read before free releases the header that holds it.
  double change = -((double)h->size + ZV_MEM_HEADER);
  free(h);
  account(change);
}

// Trims a string to its length plus terminator: 5 letters in a 100-byte block move to 6 bytes. The
// argument is freed, so callers must use the returned pointer.
char *resize_string(char *text) {
  size_t n = strlen(text) + 1;
  char *p = static_cast<char *>(vcalloc(n, 1));
  memcpy(p, text, n);
  vfree(text);
  return p;
}

// Adjusts the counter without allocating, so the limit applies to this change too.
int verify_memory(long long change) {
  account((double)change);
  return 1;
}

void set_max_mem(int megabytes) { max_mem = (double)megabytes * 1048576.0; }

FILE *print_mem_usage(FILE *stream, const char *label) {
  // "Max" is the peak use so far, not the limit from set_max_mem.
  fprintf(stream, "# %s Memory Usage: Current= %.3f Mb, Max= %.3f Mb\n", label,
          (double)(float)(alloc_mem / 1048576), (double)(float)(tot_mem / 1048576));
  return stream;
}

// Looks at the bytes in front of the address, so these must be readable.
int is_dynamic_memory(const void *address) {
  if (!address) return 0;
  return vstrcmp(header_of(address)->tag, "dy") == 0 ? 1 : 0;
}

long read_array_size(const void *block, size_t elsize) {
  if (!block) return 0;
  const Header *h = header_of(block);
  // A given elsize overrides the stored one: a block of 10 four-byte elements reads as 10 with 0
  // or 4, and as 5 with 8.
  if (elsize == 0) elsize = h->elsize;
  if (elsize == 0) {
    malloced_block_message();
    return (long)h->size;  // a plain block: its byte count
  }
  return (long)(h->size / elsize);
}

long read_size_double(const void *b, size_t e) { return read_array_size(b, e); }
long read_size_float(const void *b, size_t e) { return read_array_size(b, e); }
long read_size_int(const void *b, size_t e) { return read_array_size(b, e); }
long read_size_char(const void *b, size_t e) { return read_array_size(b, e); }
long read_size_short(const void *b, size_t e) { return read_array_size(b, e); }

long read_array_size_new(const void *block) { return read_array_size(block, 0); }

// The write_size functions ignore their arguments, change no header and return 0.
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
  // Returns 1 for whatever it cannot judge: null, an untagged block or one without an element
  // size. For 10 elements, index 9 gives 1 and index 10 gives 0.
  if (!address || !is_dynamic_memory(address)) return 1;
  const Header *h = header_of(address);
  if (h->elsize == 0) {
    malloced_block_message();
    return 1;
  }
  long count = (long)(h->size / h->elsize);
  if (index >= count) {
    fprintf(stderr, "\nFaulty Allocation: Size=%d Access=%d\n", (int)count, index);
    return 0;
  }
  return 1;
}

// In bytes, headers included.
double get_alloc_mem(void) { return alloc_mem; }
double get_tot_mem(void) { return tot_mem; }
