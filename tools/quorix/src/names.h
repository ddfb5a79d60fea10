// quorix read names: the set of the names seen so far in an ensemble file,
// which finds a name given twice.
//
// A name is kept as an 80-bit fingerprint of it (16 bits pick one of 65536
// tables, 64 bits are stored in it), about 14 bytes per read; two distinct
// names of a file of a billion reads share one with a chance below 1 in
// 2,000,000. `NameSet` owns its tables; nothing here hands out memory the
// caller must free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorix {

struct NameFingerprint {
  uint16_t table;  // NameSet table
  uint64_t key;    // never 0
};

NameFingerprint name_fingerprint(std::string_view name);

class NameSet {
 public:
  // The tables fall into kGroups groups: insert may run at once on several
  // threads for fingerprints of distinct groups.
  static constexpr size_t kGroups = 256;
  static size_t group_of(const NameFingerprint &f) { return f.table >> 8; }

  NameSet();
  // Adds the fingerprint; false when it was there already.
  bool insert(const NameFingerprint &f);
  // Hint that insert(f) follows soon.
  void prefetch(const NameFingerprint &f) const;

 private:
  // Open addressing with linear probing; 0 marks an empty slot.
  struct Table {
    std::vector<uint64_t> slots;  // a power of two of them, 2^(64 - shift)
    size_t used = 0;
    int shift = 64;
  };
  static size_t home(const Table &t, uint64_t key) { return size_t(key >> t.shift); }
  static void grow(Table &t);

  std::vector<Table> tables_;
};

}  // namespace quorix
