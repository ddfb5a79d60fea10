// Generated quorix inputs.
#include "gen.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

namespace quorix::gen {

namespace {

// Makes repeatable test input: a random taxonomy, its two dump files, and a table with one taxon
// per tool for each read. Every random choice comes from this generator, so the same seed and
// sizes give the same output, and adding or moving a draw changes everything after it.
// make_taxonomy has to run first, because write_ensemble picks from its species, parents and
// strains and relies on the nodes being sorted by id. Both write functions go through Writer and
// return false if the output could not be written completely.
struct Rng {
  uint64_t s;
  uint64_t next() {  // splitmix64
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must not be zero, since it is the divisor.
  size_t below(size_t n) { return size_t(next() % n); }
  // Keeps the top 53 bits and scales them by 2^-53, which a double holds exactly. The result can
  // be 0 but never reaches 1.
  double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
};

// Collects text in memory and writes it in large blocks. A failed write is only remembered in ok_,
// so callers learn of it from close().
class Writer {
 public:
  explicit Writer(const std::string &path) : f_(std::fopen(path.c_str(), "w")) { buf_.reserve(1 << 20); }
  ~Writer() { close(); }
  bool ok() const { return f_ && ok_; }
  void put(const char *s) { buf_.append(s); }
  void put(uint32_t v) {
    char b[16];
    auto r = std::to_chars(b, b + sizeof b, v);
    buf_.append(b, size_t(r.ptr - b));
  }
  void end_line() {
    buf_ += '\n';
    // Flushes 256 bytes before the reserved size, so a following line of up to 256 bytes fits
    // without growing the buffer.
    if (buf_.size() >= (1 << 20) - 256) flush();
  }
  // Returns false for a file that never opened or is already closed, so the result counts on the
  // first call only. The destructor's later call then does nothing.
  bool close() {
    if (!f_) return false;
    flush();
    if (std::fclose(f_) != 0) ok_ = false;
    f_ = nullptr;
    return ok_;
  }

 private:
  void flush() {
    if (f_ && !buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) ok_ = false;
    buf_.clear();
  }
  FILE *f_;
  bool ok_ = true;
  std::string buf_;
};

}  // namespace

GenTaxonomy make_taxonomy(size_t count, uint64_t seed) {
  Rng rng{seed};
  // Leaves room for the fixed minimum of each rank: at 64 the root, the cellular node and the six
  // levels take 2+3+3+4+5+6+8 = 31 nodes, before any clades.
  count = std::max<size_t>(count, 64);
  // Ids are drawn without repeats from 2 .. 1.25 x count, as in the NCBI dump.
  std::vector<uint32_t> pool(count + count / 4);
  // Starts at 2 because 1 is the root and write_ensemble uses 0 for a read without a taxon. A
  // count of 64 gives 80 ids, 2 to 81.
  for (size_t i = 0; i < pool.size(); ++i) pool[i] = uint32_t(i + 2);
  for (size_t i = pool.size() - 1; i > 0; --i) std::swap(pool[i], pool[rng.below(i + 1)]);
  size_t used = 0;
  auto fresh = [&] { return pool[used++]; };

  GenTaxonomy t;
  t.nodes.push_back({1, 1, "no_rank"});
  const uint32_t cellular = fresh();
  t.nodes.push_back({cellular, 1, "no_rank"});
  std::vector<uint32_t> level{cellular};
  // Adds one rank below the current level and then makes the new nodes the current level, so calls
  // must go from the top rank down. Clades in between are not passed on, so each has a single
  // child.
  auto add_level = [&](size_t n, const char *rank, double clade_rate) {
    std::vector<uint32_t> next;
    n = std::max<size_t>(n, 2);
    for (size_t i = 0; i < n; ++i) {
      uint32_t parent = level[rng.below(level.size())];
      if (rng.unit() < clade_rate) {  // a no_rank clade in between
        uint32_t clade = fresh();
        t.nodes.push_back({clade, parent, "no_rank"});
        parent = clade;
      }
      uint32_t id = fresh();
      t.nodes.push_back({id, parent, rank});
      next.push_back(id);
    }
    level.swap(next);
  };
  add_level(3, "superkingdom", 0.0);
  add_level(count / 20000 + 3, "phylum", 0.2);
  add_level(count / 5000 + 4, "class", 0.2);
  add_level(count / 1500 + 5, "order", 0.1);
  add_level(count / 500 + 6, "family", 0.1);
  add_level(count / 80 + 8, "genus", 0.05);
  const std::vector<uint32_t> genera = level;
  // Species, some of them in a species group; then strains for the rest.
  const size_t left = count - std::min(count, t.nodes.size());
  // With 33 nodes left this gives 33*3/4+1 = 25 species. The added one guarantees a species to
  // draw from even when nothing is left.
  const size_t nspecies = left * 3 / 4 + 1;
  std::vector<uint32_t> groups;
  for (size_t i = 0; i < nspecies / 50 + 1; ++i) {
    uint32_t id = fresh();
    t.nodes.push_back({id, genera[rng.below(genera.size())], "species_group"});
    groups.push_back(id);
  }
  for (size_t i = 0; i < nspecies; ++i) {
    uint32_t parent = rng.unit() < 0.05 ? groups[rng.below(groups.size())]
                                        : genera[rng.below(genera.size())];
    uint32_t id = fresh();
    t.nodes.push_back({id, parent, "species"});
    t.species.push_back(id);
    // Runs parallel to species: the same index gives a species and its parent, which may be a
    // species group instead of a genus.
    t.parent_of_species.push_back(parent);
  }
  // Fills up with strains until the count is reached, or earlier if the ids run out.
  while (t.nodes.size() < count && used < pool.size()) {
    uint32_t id = fresh();
    t.nodes.push_back({id, t.species[rng.below(t.species.size())], "no_rank"});
    t.strains.push_back(id);
  }
  std::sort(t.nodes.begin(), t.nodes.end(),
            [](const GenTaxonomy::Node &a, const GenTaxonomy::Node &b) { return a.id < b.id; });
  return t;
}

bool write_taxonomy(const std::string &dir, const GenTaxonomy &tax) {
  Writer nodes(dir + "/nodes_quorix.dmp"), names(dir + "/names_quorix.dmp");
  for (const auto &n : tax.nodes) {
    nodes.put(n.id);
    nodes.put("\t|\t");
    nodes.put(n.parent);
    nodes.put("\t|\t");
    nodes.put(n.rank);
    nodes.put("\t|\t\t|\t0\t|\t1\t|\t11\t|\t1\t|\t0\t|\t1\t|\t0\t|\t0\t|\t\t|");
    nodes.end_line();
    names.put(n.id);
    names.put("\t|\tTaxon_");
    names.put(n.id);
    names.put("\t|\t\t|\tscientific_name\t|");
    names.end_line();
  }
  // Closes both before combining the results, so a failed last flush in either file is seen.
  bool a = nodes.close(), b = names.close();
  return a && b;
}

bool write_ensemble(const std::string &path, const GenTaxonomy &tax, size_t reads, unsigned tools,
                    uint64_t seed, double unknown_rate) {
  // Changes the seed so that a caller using one seed for both steps does not replay the taxonomy's
  // draws here.
  Rng rng{seed ^ 0x5EEDull};
  Writer out(path);
  // The nodes are sorted, so the last id is the highest and this one lies outside the taxonomy.
  const uint32_t missing = tax.nodes.back().id + 1000;
  for (size_t r = 0; r < reads; ++r) {
    // The read's true species, shared by all tools; each tool then strays from it on its own.
    size_t k = rng.below(tax.species.size());
    out.put("read_");
    out.put(uint32_t(r));
    for (unsigned t = 0; t < tools; ++t) {
      // One draw picks the case by bands. With an unknown_rate of 0.05: below 0.05 the missing id,
      // to 0.15 zero, to 0.25 the parent, to 0.30 a random strain, to 0.40 a random species, and
      // otherwise the true one. Without strains their band falls to the random species.
      double u = rng.unit();
      uint32_t id = tax.species[k];
      if (u < unknown_rate) id = missing;
      else if (u < 0.15) id = 0;
      else if (u < 0.25) id = tax.parent_of_species[k];
      else if (u < 0.30 && !tax.strains.empty()) id = tax.strains[rng.below(tax.strains.size())];
      else if (u < 0.40) id = tax.species[rng.below(tax.species.size())];
      out.put(",");
      out.put(id);
    }
    out.end_line();
  }
  return out.close();
}

}  // namespace quorix::gen
