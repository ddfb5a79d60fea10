// quorix big arrays: zero-filled memory in its own anonymous mapping, on huge
// pages where the system allows them, grown by moving pages instead of copying
// bytes. First touch of fresh memory is the dearest part of filling large
// tables, so the maps and block buffers live here. A `BigArray` owns its
// mapping and unmaps it when destroyed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace quorix {

// Grows the mapping at p (nullptr to make one) from old_bytes to new_bytes;
// the bytes kept stay, the new ones are zero. Throws std::bad_alloc.
void *grow_mapping(void *p, size_t old_bytes, size_t new_bytes);
void free_mapping(void *p, size_t bytes);
// The size of the mapping made for a request of `bytes`.
size_t mapping_size(size_t bytes);

template <class T>
class BigArray {
  static_assert(std::is_trivially_copyable_v<T>, "elements are moved as bytes and start as zero");

 public:
  BigArray() = default;
  ~BigArray() { free_mapping(p_, bytes_); }
  BigArray(const BigArray &) = delete;
  BigArray &operator=(const BigArray &) = delete;
  BigArray(BigArray &&o) noexcept { swap(o); }
  BigArray &operator=(BigArray &&o) noexcept {
    swap(o);
    return *this;
  }
  void swap(BigArray &o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    std::swap(bytes_, o.bytes_);
  }

  size_t size() const { return n_; }
  T *data() { return p_; }
  const T *data() const { return p_; }
  T &operator[](size_t i) { return p_[i]; }
  const T &operator[](size_t i) const { return p_[i]; }

  // Grows to n elements (never shrinks); the new ones are zero.
  void grow(size_t n) {
    if (n <= n_) return;
    if (n * sizeof(T) > bytes_) {
      const size_t want = mapping_size(std::max(n * sizeof(T), bytes_ + bytes_ / 2));
      p_ = static_cast<T *>(grow_mapping(p_, bytes_, want));
      bytes_ = want;
    }
    n_ = n;
  }

 private:
  T *p_ = nullptr;
  size_t n_ = 0;
  size_t bytes_ = 0;
};

}  // namespace quorix
