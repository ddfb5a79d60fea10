// quorix taxonomy: reading the prepared nodes and names files into the maps.
#include "taxonomy.h"

#include <err.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

#include "team.h"
#include "textfile.h"

namespace quorix {

namespace {

const char *const kStandardRanks[] = {"superkingdom", "kingdom", "phylum", "class",
                                      "order",        "family",  "genus",  "species"};

inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline const char *skip_space(const char *p, const char *lim) {
  while (p < lim && is_space(*p)) ++p;
  return p;
}

// "\t|\t%s" from p: the separator, then one word into *word.
bool scan_word_field(const char *p, const char *lim, std::string_view *word) {
  p = skip_space(p, lim);
  if (p == lim || *p != '|') return false;
  p = skip_space(p + 1, lim);
  const char *w = p;
  while (p < lim && !is_space(*p)) ++p;
  if (p == w) return false;
  *word = std::string_view(w, size_t(p - w));
  return true;
}

// A taxon id field: white space, an optional sign and decimal digits. False
// when no digit follows; *in_range tells whether the number is one from 0 to
// 4294967295, *field is its text and *end lies past its digits.
bool scan_taxon_id(const char *p, const char *lim, uint32_t *id, bool *in_range, std::string_view *field,
                   const char **end) {
  p = skip_space(p, lim);
  const char *const start = p;
  const bool neg = p < lim && *p == '-';
  if (p < lim && (*p == '+' || *p == '-')) ++p;
  if (p == lim || *p < '0' || *p > '9') return false;
  uint64_t v = 0;
  for (; p < lim && *p >= '0' && *p <= '9'; ++p) v = std::min<uint64_t>(v * 10 + uint64_t(*p - '0'), uint64_t(1) << 33);
  *in_range = v <= UINT32_MAX && !(neg && v != 0);
  *id = *in_range ? uint32_t(v) : 0;
  *field = std::string_view(start, size_t(p - start));
  *end = p;
  return true;
}

// How much of "%d\t|\t%d\t|\t%s" a nodes line matches. A tab of the pattern
// matches any run of white space. kBadId: both numbers are there, but one of
// them (*bad) is no taxon id.
enum NodeMatch { kNoMatch, kBadId, kParent, kParentAndRank };

NodeMatch scan_node(const char *p, const char *lim, uint32_t *id, uint32_t *parent, std::string_view *rank,
                    std::string_view *bad) {
  bool id_ok, parent_ok;
  std::string_view id_text, parent_text;
  if (!scan_taxon_id(p, lim, id, &id_ok, &id_text, &p)) return kNoMatch;
  p = skip_space(p, lim);
  if (p == lim || *p != '|') return kNoMatch;
  if (!scan_taxon_id(p + 1, lim, parent, &parent_ok, &parent_text, &p)) return kNoMatch;
  if (!id_ok || !parent_ok) {
    *bad = id_ok ? parent_text : id_text;
    return kBadId;
  }
  return scan_word_field(p, lim, rank) ? kParentAndRank : kParent;
}

// One nodes line as parsed: rank is 1 + an index into its piece's words, or 0
// when the line has no rank word; line is counted from 0 in the piece.
struct NodeLine {
  uint32_t id, parent, rank, line;
};

// The lines of one piece of a block, parsed by one thread.
struct NodePiece {
  const char *from = nullptr, *to = nullptr;
  std::vector<NodeLine> lines;
  std::vector<std::string_view> words;
  std::unordered_map<std::string_view, uint32_t> index;
  bool stopped = false;  // an empty line ends the file in this piece
  bool more = false;     // and the piece goes on after it
  size_t nlines = 0;     // lines parsed, the empty one included
  size_t first_line = 0;  // the number of the piece's first line in the file
  uint32_t max_id = 0;
  std::vector<uint32_t> global;  // word -> rank index
  std::vector<char> standard;    // word -> is a standard rank
  size_t bars = 0;               // the first line's field separators ("|")
  size_t refused_at = SIZE_MAX;  // a line that cannot be read as it stands
  std::string refused_text;      // and why

  // Stops the piece at its line `nlines`, which cannot be read.
  void refuse(std::string why) {
    refused_at = nlines;
    refused_text = std::move(why);
  }

  // The lines up to the first empty one, or the first that cannot be read
  // as it stands: a NUL byte, no line end after the file's last line (a file
  // cut short), no match of the pattern or no rank, an id that is no taxon
  // id, or another number of field separators than the first line has (a
  // record cut short, or two run together; NCBI's lines all have the same).
  void parse() {
    lines.clear();
    words.clear();
    index.clear();
    stopped = more = false;
    nlines = 0;
    max_id = 0;
    refused_at = SIZE_MAX;
    for (const char *p = from; p < to; ++nlines) {
      const char *e = line_end(p, to);
      if (e == p) {
        stopped = true;
        more = e + 1 < to;
        ++nlines;
        return;
      }
      if (std::memchr(p, '\0', size_t(e - p))) return refuse("a NUL byte");
      if (e == to) return refuse("no line end: the file ends inside this line (cut short? a whole last line needs its line end)");
      uint32_t id, parent;
      std::string_view rank, bad;
      const NodeMatch m = scan_node(p, e, &id, &parent, &rank, &bad);
      if (m == kNoMatch) return refuse("not a nodes line (a taxon id, \"|\", its parent's id, \"|\", its rank)");
      if (m == kBadId) return refuse(shown_field(bad) + " is not a taxon id (a whole number from 0 to 4294967295)");
      if (m == kParent) return refuse("no rank after the parent's id");
      const size_t here = size_t(std::count(p, e, '|'));
      if (here != bars)
        return refuse(std::to_string(here) + " field separators (\"|\"), where the first line has " +
                      std::to_string(bars) + ": a record cut short, or two run together?");
      auto it = index.try_emplace(rank, uint32_t(words.size() + 1)).first;
      if (it->second > words.size()) words.push_back(rank);
      lines.push_back({id, parent, it->second, uint32_t(nlines)});
      max_id = std::max(max_id, id);
      p = e + 1;
    }
  }
};

}  // namespace

bool parse_int32(const char *p, const char *lim, int32_t *value, const char **end) {
  p = skip_space(p, lim);
  bool neg = false;
  if (p < lim && (*p == '+' || *p == '-')) {
    neg = *p == '-';
    ++p;
  }
  if (p == lim || *p < '0' || *p > '9') {
    *end = p;
    return false;
  }
  // Magnitude saturated at the long limits, as strtol does.
  const unsigned long long cap =
      neg ? (unsigned long long)LONG_MAX + 1 : (unsigned long long)LONG_MAX;
  unsigned long long mag = 0;
  for (; p < lim && *p >= '0' && *p <= '9'; ++p) {
    unsigned d = unsigned(*p - '0');
    if (mag > cap) continue;
    mag = mag > (cap - d) / 10 ? cap + 1 : mag * 10 + d;
  }
  if (mag > cap) mag = cap;
  unsigned long long bits = neg ? 0ull - mag : mag;
  *value = int32_t(uint32_t(bits));
  *end = p;
  return true;
}

uint32_t atoi_field(const char *p, const char *lim) {
  int32_t v = 0;
  const char *end;
  if (!parse_int32(p, lim, &v, &end)) return 0;
  return uint32_t(v);
}

bool is_standard_rank(std::string_view word) {
  for (const char *r : kStandardRanks)
    if (word == r) return true;
  return false;
}

RankMap::RankMap() : words_{std::string()}, standard_{0} {}

uint32_t RankMap::intern(std::string_view word) {
  std::string key(word);
  auto it = index_.find(key);
  if (it != index_.end()) return it->second;
  const uint32_t idx = uint32_t(words_.size());
  words_.push_back(key);
  standard_.push_back(key == "root" || is_standard_rank(key));
  index_.emplace(std::move(key), idx);
  return idx;
}

namespace {

const size_t kNodesBlock = size_t(16) << 20;

// The two taxonomy files as the user must make them.
const char *const kNodesFileIs = "NCBI's taxonomy nodes.dmp (taxdump) with every blank replaced by \"_\"";
const char *const kNamesFileIs =
    "the \"scientific name\" lines of NCBI's taxonomy names.dmp (taxdump) with every blank replaced by \"_\"";

// Ends the process with status 66: "error opening" the file and the reason,
// then, when the file does not exist, where it was looked for and what it is.
[[noreturn]] void taxonomy_file_failed(const std::string &path, const LineBlockReader &in, const char *is) {
  warnx("error opening %s: %s", path.c_str(), in.failure_text().c_str());
  if (in.failure() == ReadFailure::kSystem && in.error() == ENOENT) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    warnx("looked in %s, the taxonomy folder (-d, by default the current one): %s is %s",
          folder == "." ? "the current folder" : folder.c_str(), name.c_str(), is);
  }
  std::exit(66);
}

[[noreturn]] void nodes_failed(const std::string &path, const LineBlockReader &in) {
  taxonomy_file_failed(path, in, kNodesFileIs);
}

// The pass over the nodes file, block by block: each block is cut into
// pieces that the team parses while the next block is read on another
// thread. Shared by the team; changed only in single parts.
struct NodesPass {
  NodesPass(Taxonomy &t, int n) : tax(t), threads(n) {}
  Taxonomy &tax;
  int threads;
  LineBlockReader in;
  IdMap<uint32_t> standardParent;  // parent on the last line with a standard rank
  IdMap<uint32_t> lineOf;          // the last line of each id
  std::string path;
  LineWarnings warnings;
  std::string refusal;  // "Line <n> of <path>: <why>" for a line that cannot be read
  std::vector<LineWarnings> range_warnings;  // of each id range
  size_t line = 1;       // the number of the next block's first line
  std::vector<NodePiece> pieces;
  TextBlock blocks[2];
  int c = 0;             // the block being parsed
  size_t npieces = 0;    // its pieces
  size_t used = 0;       // those up to the first empty line
  size_t ranges = 1;     // id ranges set apart
  size_t bars = 0;       // the first line's field separators
  uint32_t max_id = 0;   // the largest id of the pieces used
  bool stopped = false, read_ok = true;
  std::future<bool> next;  // the next block
};

// Cuts the current block into a few pieces per thread for balance, none much
// under 64 KB, and starts reading the next block.
void cut_block(NodesPass &p) {
  TextBlock &cur = p.blocks[p.c], &nxt = p.blocks[1 - p.c];
  p.npieces = std::max<size_t>(1, std::min<size_t>(size_t(p.threads) * 4, cur.lines >> 16));
  if (p.pieces.size() < p.npieces) p.pieces.resize(p.npieces);
  const std::vector<const char *> at = cut_at_lines(cur.text(), cur.lines, p.npieces);
  for (size_t k = 0; k < p.npieces; ++k) {
    p.pieces[k].from = at[k];
    p.pieces[k].to = at[k + 1];
    p.pieces[k].bars = p.bars;
  }
  LineBlockReader &in = p.in;
  p.next = start_task([&in, &nxt] { return in.next(nxt, kNodesBlock); });
}

// The parsed pieces up to the first empty line count: their words get rank
// indexes and the maps room for their ids.
void take_pieces(NodesPass &p, int team_size) {
  Taxonomy &tax = p.tax;
  p.read_ok = p.next.get();
  p.used = 0;
  p.max_id = 0;
  while (p.used < p.npieces && !p.stopped) {
    NodePiece &piece = p.pieces[p.used++];
    piece.first_line = p.line;
    p.line += piece.nlines;
    if (piece.refused_at != SIZE_MAX) {
      p.refusal = "Line " + std::to_string(piece.first_line + piece.refused_at) + " of " + p.path + ": " +
                  piece.refused_text;
      p.stopped = true;
      return;
    }
    piece.global.resize(piece.words.size() + 1);
    piece.standard.assign(piece.words.size() + 1, 0);
    for (size_t w = 0; w < piece.words.size(); ++w) {
      piece.global[w + 1] = tax.rankMap.intern(piece.words[w]);
      piece.standard[w + 1] = is_standard_rank(piece.words[w]);
    }
    p.max_id = std::max(p.max_id, piece.max_id);
    tax.nodeLines += piece.lines.size();
    p.stopped = piece.stopped;
  }
  if (p.stopped) {
    bool more = p.pieces[p.used - 1].more || (p.read_ok && p.blocks[1 - p.c].lines > 0);
    for (size_t k = p.used; k < p.npieces; ++k) more = more || p.pieces[k].from < p.pieces[k].to;
    if (more) p.warnings.add(p.line - 1, "empty line; the lines after it are not read");
  }
  tax.parentMap.reserve(size_t(p.max_id) + 1);
  tax.rankMap.reserve(size_t(p.max_id) + 1);
  p.standardParent.reserve(size_t(p.max_id) + 1);
  p.lineOf.reserve(size_t(p.max_id) + 1);
  p.ranges = size_t(team_size);
  p.range_warnings.assign(p.ranges, LineWarnings());
}

// Saturated: a nodes file has far fewer lines.
uint32_t line_number(size_t line) { return uint32_t(std::min<size_t>(line, UINT32_MAX)); }

std::string given_again(uint32_t id, uint32_t before) {
  return "taxon " + std::to_string(id) + " given again (before on line " + std::to_string(before) +
         "); this line replaces it";
}

// Collective: each member sets the ids of one range of the flat part, in
// file order, so a later line for an id replaces an earlier one.
void put_lines_by_range(Team &team, NodesPass &p) {
  Taxonomy &tax = p.tax;
  const size_t limit = tax.parentMap.reserved_size();
  const size_t share = (limit / p.ranges + 64) / 64 * 64;
  team.for_each(p.ranges, [&](size_t r) {
    const uint32_t lo = uint32_t(std::min(limit, r * share)), hi = uint32_t(std::min(limit, (r + 1) * share));
    LineWarnings &again = p.range_warnings[r];
    for (size_t k = 0; k < p.used; ++k)
      for (const NodeLine &l : p.pieces[k].lines) {
        if (l.id < lo || l.id >= hi) continue;
        const size_t line = p.pieces[k].first_line + l.line;
        if (tax.parentMap.contains(l.id)) again.add_made(line, [&] { return given_again(l.id, p.lineOf.get(l.id)); });
        p.lineOf.put(l.id, line_number(line));
        tax.parentMap.put(l.id, l.parent);
        if (l.rank == 0) continue;
        tax.rankMap.put_index(l.id, p.pieces[k].global[l.rank]);
        if (p.pieces[k].standard[l.rank]) p.standardParent.put(l.id, l.parent);
      }
  });
}

// The ids past the flat part, in file order.
void put_far_lines(NodesPass &p) {
  Taxonomy &tax = p.tax;
  const size_t limit = tax.parentMap.reserved_size();
  for (size_t k = 0; k < p.used && p.max_id >= limit; ++k)
    for (const NodeLine &l : p.pieces[k].lines) {
      if (l.id < limit) continue;
      const size_t line = p.pieces[k].first_line + l.line;
      if (tax.parentMap.contains(l.id)) p.warnings.add(line, given_again(l.id, p.lineOf.get(l.id)));
      p.lineOf.set(l.id, line_number(line));
      tax.parentMap.set(l.id, l.parent);
      if (l.rank == 0) continue;
      tax.rankMap.set_index(l.id, p.pieces[k].global[l.rank]);
      if (p.pieces[k].standard[l.rank]) p.standardParent.set(l.id, l.parent);
    }
}

// Collective: the lines of the nodes file into parentMap, rankMap and
// standardParent, up to the end of the file or its first empty line.
void read_node_lines(Team &team, NodesPass &p) {
  for (bool first = true; !p.stopped && p.blocks[p.c].lines > 0 && !team.failed(); first = false) {
    if (!first) team.single([&] { cut_block(p); });
    team.for_each(p.npieces, [&](size_t k) { p.pieces[k].parse(); });
    team.single([&] { take_pieces(p, team.size()); });
    if (!p.refusal.empty()) break;
    put_lines_by_range(team, p);
    team.single([&] {
      for (const LineWarnings &w : p.range_warnings) p.warnings.merge(w);
      put_far_lines(p);
      if (!p.read_ok) p.stopped = true;
      p.c = 1 - p.c;
    });
  }
}

// The counts of the maps read from the file, and the root's fixed entries.
void close_file_maps(Taxonomy &tax, IdMap<uint32_t> &standardParent) {
  tax.parentMap.recount();
  tax.rankMap.recount();
  standardParent.recount();
  tax.rootLine = tax.parentMap.contains(1);
  tax.parentMap.set(1, 0);
  tax.rankMap.set(1, "root");
}

// Walks along the maps, most of them short: tried on many threads with a
// step limit, the long ones (cycles among them) memoised on one thread.
const int kShortWalk = 64;

// The nearest id of rank "root" or a standard rank from p upwards, within
// the step limit.
bool standard_above(const Taxonomy &tax, uint32_t p, uint32_t *v) {
  for (int steps = 0; steps < kShortWalk; ++steps, p = tax.parentMap.get(p))
    if (p == 0 || tax.rankMap.is_standard_or_root(p)) {
      *v = p;
      return true;
    }
  return false;
}

// How the standard chain from an id ends, for the ids of the flat part.
enum ChainEnd : uint8_t { kLeaf, kAbove, kEnds, kCycles };

// What the team shares while it derives standardMap, normalMap and links
// from the file's maps.
struct Derivation {
  Derivation(Taxonomy &t, const IdMap<uint32_t> &sp)
      : tax(t), standardParent(sp), up(standard_ancestor_walk(t)), top(chain_top_walk(t)) {}
  Taxonomy &tax;
  const IdMap<uint32_t> &standardParent;
  MemoWalk up, top;
  BigArray<uint8_t> chain_end;  // ChainEnd of each id below dense
  size_t dense = 0;
  IdLists later;  // work space of the team
};

// Collective: standardMap from the parents of the standard-rank lines.
void fill_standard_map(Team &team, Derivation &d) {
  const Taxonomy &tax = d.tax;
  d.tax.standardMap.assign_ids(
      team, d.later, d.standardParent,
      [&](uint32_t id, uint32_t *v) { return standard_above(tax, d.standardParent.get(id), v); },
      [&](uint32_t id) { return d.up.find(d.standardParent.get(id)); });
}

// Collective: whether the standard chain from an id ends at 0 rather than
// running in a cycle, worked out for the ids that lie above others (few of
// them); every other id's is read one step up.
void mark_chain_ends(Team &team, Derivation &d) {
  Taxonomy &tax = d.tax;
  const size_t kChunk = 65536;
  team.single([&] {
    tax.standardMap.set(1, 0);
    d.dense = tax.standardMap.reserved_size();
    d.chain_end.grow(d.dense);
    for (std::vector<uint32_t> &ids : d.later) ids.clear();
  });
  const size_t dense = d.dense, chunks = (dense + kChunk - 1) / kChunk;
  team.for_each(chunks, [&](size_t k) {
    for (size_t id = k * kChunk; id < std::min(dense, (k + 1) * kChunk); ++id) {
      const uint32_t next_id = tax.standardMap.get(uint32_t(id));
      if (next_id != 0 && next_id < dense) __atomic_store_n(&d.chain_end[next_id], uint8_t(kAbove), __ATOMIC_RELAXED);
    }
  });
  team.for_each(chunks, [&](size_t k) {
    std::vector<uint32_t> &mine = d.later[size_t(Team::me())];
    for (size_t id = k * kChunk; id < std::min(dense, (k + 1) * kChunk); ++id) {
      if (d.chain_end[id] != kAbove) continue;
      uint32_t t = uint32_t(id);
      int steps = 0;
      for (; steps < kShortWalk && tax.standardMap.get(t) != 0; ++steps) t = tax.standardMap.get(t);
      if (steps < kShortWalk)
        d.chain_end[id] = kEnds;
      else
        mine.push_back(uint32_t(id));
    }
  });
  team.single([&] {
    for (const std::vector<uint32_t> &ids : d.later)
      for (uint32_t id : ids) d.chain_end[id] = d.top.find(id) != 0 ? kEnds : kCycles;
  });
}

// Collective: normalMap, for every id with a rank.
void fill_normal_map(Team &team, Derivation &d) {
  const Taxonomy &tax = d.tax;
  d.tax.normalMap.assign_ids(
      team, d.later, tax.rankMap.ids(),
      [&](uint32_t id, uint32_t *v) {
        uint32_t u = id;
        if (!tax.rankMap.is_standard_or_root(id) && !standard_above(tax, tax.parentMap.get(id), &u)) return false;
        const uint32_t next_id = u == 0 ? 0 : tax.standardMap.get(u);
        if (next_id >= d.dense) return false;
        *v = next_id == 0 || d.chain_end[next_id] == kEnds ? u : 0;
        return true;
      },
      [&](uint32_t id) {
        uint32_t v = tax.rankMap.is_standard_or_root(id) ? id : d.up.find(tax.parentMap.get(id));
        return v != 0 && d.top.find(v) == 0 ? 0 : v;
      });
}

// Collective: links. Every id of standardMap has a rank, so normalMap holds
// them all.
void fill_links(Team &team, Derivation &d) {
  Taxonomy &tax = d.tax;
  tax.links.assign_ids(
      team, d.later, tax.normalMap,
      [&tax](uint32_t id, Taxonomy::Links *l) {
        *l = {tax.normalMap.get(id), tax.standardMap.get(id)};
        return true;
      },
      [&tax](uint32_t id) { return Taxonomy::Links{tax.normalMap.get(id), tax.standardMap.get(id)}; });
}

// "561 -> 562 -> 561": the cycle of parents from `start`, a long one cut short.
std::string cycle_text(const Taxonomy &tax, uint32_t start) {
  const int kShownIds = 8;
  std::string text = std::to_string(start);
  uint32_t t = tax.parentMap.get(start);
  for (int n = 1; n < kShownIds && t != start; ++n, t = tax.parentMap.get(t)) text += " -> " + std::to_string(t);
  return text + (t == start ? " -> " + std::to_string(start) : " -> ...");
}

// Ids whose walk up the parents may never reach the root, as the derived maps
// show them: those without a rank, those voted as no taxon, and those of
// rank "root" or a standard rank (taxon 1 aside) with nothing above them. A
// cycle of parents or a parent without a line lies above one of them.
std::vector<uint32_t> cut_off_candidates(const Taxonomy &tax) {
  std::vector<uint32_t> ids;
  tax.parentMap.for_each([&](uint32_t id, uint32_t) {
    if (id == 1) return;
    if (!tax.rankMap.ids().contains(id) || tax.normalMap.get(id) == 0 ||
        (tax.rankMap.is_standard_or_root(id) && tax.standardMap.get(id) == 0))
      ids.push_back(id);
  });
  return ids;
}

// Taxa whose walk up the parents never reaches the root: those on a cycle
// (each cycle noted once, at the first of its lines) and those whose parent
// has no line (noted once per parent, at the line of the lowest of the
// candidates above which it lies).
void note_cut_off_taxa(const Taxonomy &tax, const IdMap<uint32_t> &lineOf, LineWarnings &warnings) {
  enum : uint8_t { kUnseen, kOnPath, kDone };
  IdMap<uint8_t> state;
  std::vector<uint32_t> path;
  const char *const cut_off = "it and the taxa below it are cut off from the root";
  for (uint32_t id : cut_off_candidates(tax)) {
    path.clear();
    uint32_t t = id;
    for (; t != 1 && t != 0 && tax.parentMap.contains(t) && state.get(t) == kUnseen; t = tax.parentMap.get(t)) {
      state.set(t, kOnPath);
      path.push_back(t);
    }
    if (path.empty()) continue;  // seen from an earlier one
    if (t != 1 && t != 0 && tax.parentMap.contains(t) && state.get(t) == kOnPath) {
      const auto on = std::find(path.begin(), path.end(), t);
      const auto first = std::min_element(on, path.end(), [&](uint32_t a, uint32_t b) {
        return lineOf.get(a) < lineOf.get(b);
      });
      const std::string head = "taxon " + std::to_string(*first);
      const std::string what = path.end() - on == 1
                                   ? " is its own parent: "
                                   : " is on a cycle of parents (" + cycle_text(tax, *first) + "): ";
      warnings.add(lineOf.get(*first), head + what + cut_off);
    } else if (t == 0 || (t != 1 && !tax.parentMap.contains(t) && state.get(t) == kUnseen)) {
      if (t != 0) state.set(t, kDone);  // its other children are not noted again
      warnings.add(lineOf.get(path.back()), "taxon " + std::to_string(path.back()) + " has the parent " +
                                                std::to_string(t) + ", which has no line: " + cut_off);
    }
    for (uint32_t x : path) state.set(x, kDone);
  }
}

}  // namespace

std::string build_taxonomy_maps(const std::string &nodes_path, Taxonomy &tax, int threads, LineWarnings *warnings,
                                const Owners *owners) {
  NodesPass pass(tax, std::max(1, threads));
  pass.path = nodes_path;
  if (!pass.in.open(nodes_path, owners)) nodes_failed(nodes_path, pass.in);
  if (!pass.in.next(pass.blocks[0], kNodesBlock)) nodes_failed(nodes_path, pass.in);
  const char *first = pass.blocks[0].text();
  pass.bars = size_t(std::count(first, line_end(first, first + pass.blocks[0].lines), '|'));
  cut_block(pass);
  const int team_size = int(std::min<size_t>(size_t(pass.threads), pass.npieces));
  Derivation derive(tax, pass.standardParent);
  Team::run(team_size, [&](Team &team) {
    read_node_lines(team, pass);
    if (!pass.read_ok || !pass.refusal.empty() || team.failed()) return;
    team.single([&] { close_file_maps(tax, pass.standardParent); });
    fill_standard_map(team, derive);
    mark_chain_ends(team, derive);
    fill_normal_map(team, derive);
    fill_links(team, derive);
  });
  if (!pass.read_ok) nodes_failed(nodes_path, pass.in);
  if (!pass.refusal.empty()) return pass.refusal;
  if (warnings) {
    note_cut_off_taxa(tax, pass.lineOf, pass.warnings);
    *warnings = std::move(pass.warnings);
  }
  return std::string();
}

void check_names_file(const std::string &names_path, const Owners *owners) {
  LineBlockReader in;
  TextBlock first;
  if (!in.open(names_path, owners) || !in.next(first, 1)) taxonomy_file_failed(names_path, in, kNamesFileIs);
}

void load_taxonomy(const std::string &nodes_path, const std::string &names_path, Taxonomy &tax, int threads, FILE *warn,
                   const Owners *owners) {
  LineWarnings warnings;
  const std::string refused = build_taxonomy_maps(nodes_path, tax, threads, &warnings, owners);
  if (!refused.empty()) errx(65, "%s", refused.c_str());
  if (tax.nodeLines == 0) errx(65, "no taxonomy node in %s", nodes_path.c_str());
  if (!tax.rootLine) errx(65, "no root node (taxon 1) in %s", nodes_path.c_str());
  check_names_file(names_path, owners);
  if (warn) warnings.print(warn, nodes_path);
}

uint32_t MemoWalk::find(uint32_t t) {
  enum : uint8_t { kUnseen, kOnPath, kDone };
  path_.clear();
  uint32_t result = 0;
  for (;;) {
    if (t == 0) break;
    uint8_t st = state_.get(t);
    if (st == kDone) {
      result = result_.get(t);
      break;
    }
    if (st == kOnPath) break;  // a cycle that never meets a stop
    if (stop_(t)) {
      result = t;
      break;
    }
    state_.set(t, kOnPath);
    path_.push_back(t);
    t = next_.get(t);
  }
  for (uint32_t x : path_) {
    state_.set(x, kDone);
    result_.set(x, result);
  }
  return result;
}

MemoWalk standard_ancestor_walk(const Taxonomy &tax) {
  return MemoWalk(tax.parentMap, [&tax](uint32_t t) { return tax.rankMap.is_standard_or_root(t); });
}

MemoWalk chain_top_walk(const Taxonomy &tax) {
  return MemoWalk(tax.standardMap, [&tax](uint32_t t) { return tax.standardMap.get(t) == 0; });
}

}  // namespace quorix
