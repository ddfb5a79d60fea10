// quorix big arrays.
#include "bigarray.h"

#include <sys/mman.h>

#include <new>

namespace quorix {

namespace {
// Gets zero-filled memory from mmap and enlarges it with mremap, which may move it, so callers
// must take the returned pointer and later pass the mapped size, not the requested one.
constexpr size_t kHugePage = size_t(2) << 20;
}

size_t mapping_size(size_t bytes) {
  // Small arrays in plain pages, large ones in whole huge pages.
  const size_t unit = bytes < kHugePage ? 4096 : kHugePage;
  // Rounds up: 5000 bytes become 8192, and 3 MiB become 4 MiB.
  return (bytes + unit - 1) / unit * unit;
}

void *grow_mapping(void *p, size_t old_bytes, size_t new_bytes) {
  new_bytes = mapping_size(new_bytes);
  if (p && new_bytes <= old_bytes) return p;
  void *q = p ? mremap(p, old_bytes, new_bytes, MREMAP_MAYMOVE)
              : mmap(nullptr, new_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (q == MAP_FAILED) throw std::bad_alloc();
  if (new_bytes >= kHugePage) madvise(q, new_bytes, MADV_HUGEPAGE);
  return q;
}

void free_mapping(void *p, size_t bytes) {
  if (p) munmap(p, bytes);
}

}  // namespace quorix
