// quorix read names: fingerprints and the set of those seen.
#include "names.h"

#include <cstring>

namespace quorix {

namespace {

inline uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

inline uint64_t fmix(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdull;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ull;
  return k ^ (k >> 33);
}

// The first n bytes from p (n up to 8), the missing ones as 0. Short tails
// are read in a few overlapping words, never byte by byte.
inline uint64_t load(const char *p, size_t n) {
  if (n >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  if (n >= 4) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    return lo | uint64_t(hi) << (8 * (n - 4));
  }
  if (n == 0) return 0;
  const auto byte = [&](size_t i) { return uint64_t(static_cast<unsigned char>(p[i])) << (8 * i); };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

}  // namespace

// A 128-bit multiply-rotate hash of 16-byte lanes with a final avalanche.
NameFingerprint name_fingerprint(std::string_view name) {
  const uint64_t c1 = 0x87c37b91114253d5ull, c2 = 0x4cf5ad432745937full;
  uint64_t h1 = 0x9e3779b97f4a7c15ull, h2 = h1;
  const char *p = name.data();
  size_t n = name.size();
  for (; n >= 16; p += 16, n -= 16) {
    h1 ^= rotl(load(p, 8) * c1, 31) * c2;
    h1 = (rotl(h1, 27) + h2) * 5 + 0x52dce729;
    h2 ^= rotl(load(p + 8, 8) * c2, 33) * c1;
    h2 = (rotl(h2, 31) + h1) * 5 + 0x38495ab5;
  }
  if (n > 8) h2 ^= rotl(load(p + 8, n - 8) * c2, 33) * c1;
  if (n > 0) h1 ^= rotl(load(p, n) * c1, 31) * c2;
  h1 ^= name.size();
  h2 ^= name.size();
  h1 += h2;
  h2 += h1;
  h1 = fmix(h1);
  h2 = fmix(h2);
  h1 += h2;
  h2 += h1;
  return NameFingerprint{uint16_t(h2 >> 48), h1 != 0 ? h1 : 1};
}

NameSet::NameSet() : tables_(size_t(1) << 16) {}

void NameSet::grow(Table &t) {
  std::vector<uint64_t> old;
  old.swap(t.slots);
  t.shift = t.shift == 64 ? 60 : t.shift - 1;  // 16 slots first, then twice as many
  t.slots.assign(size_t(1) << (64 - t.shift), 0);
  const size_t mask = t.slots.size() - 1;
  for (uint64_t key : old) {
    if (key == 0) continue;
    size_t i = home(t, key);
    while (t.slots[i] != 0) i = (i + 1) & mask;
    t.slots[i] = key;
  }
}

bool NameSet::insert(const NameFingerprint &f) {
  Table &t = tables_[f.table];
  if ((t.used + 1) * 4 > t.slots.size() * 3) grow(t);
  const size_t mask = t.slots.size() - 1;
  for (size_t i = home(t, f.key);; i = (i + 1) & mask) {
    if (t.slots[i] == f.key) return false;
    if (t.slots[i] == 0) {
      t.slots[i] = f.key;
      ++t.used;
      return true;
    }
  }
}

void NameSet::prefetch(const NameFingerprint &f) const {
  const Table &t = tables_[f.table];
  if (!t.slots.empty()) __builtin_prefetch(t.slots.data() + home(t, f.key));
}

}  // namespace quorix
