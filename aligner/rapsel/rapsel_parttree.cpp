// The PartTree guide tree of the fast aligner.
#include "rapsel/rapsel_parttree.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "rapsel/rapsel_common.h"

namespace {

// Letter groups of the reduced alphabets (other letters: group 0).
void fill_groups(int *group, int type_is_dna, int *group_count) {
  for (int c = 0; c < 256; c++) group[c] = 0;
  const char *dna[] = {"Aa", "Gg", "TtUu", "Cc", "NnRrYyDdMmWw"};
  const char *aa[] = {"agjopstAGJOPST", "ilmvILMV", "bdenqzBDENQZ", "hkrHKR", "fwyFWY", "cC"};
  // A group's number is its place in the list, so T, t, U and u all become 2 in DNA.
  const char **groups = type_is_dna ? dna : aa;
  *group_count = type_is_dna ? 5 : 6;
  for (int g = 0; g < *group_count; g++)
    for (const char *p = groups[g]; *p; p++) group[(unsigned char)*p] = g;
}

// The table of one sequence's group indexes: tuples from the second
// character on.
Ktup_table table_of(const std::vector<int> &groups, int k, int group_count, long code_count) {
  std::vector<uint32_t> codes;
  long code = 0;
  const int len = (int)groups.size();
  for (int p = 1; p < len; p++) {
    // The remainder drops the oldest group from the code. With 5 groups, k 2 and groups 1, 2, 3
    // after the first character, the code goes 1, 7, then 38 % 25 = 13, which is 2*5+3.
    code = (code * group_count + groups[p]) % code_count;
    // Codes fit 32 bits because make_partTree limits k to 12 and there are at most 6 groups: 6^12
    // is 2,176,782,336.
    if (p - 1 >= k - 1) codes.push_back((uint32_t)code);
  }
  // Sorting brings equal codes together for counting and leaves the table in ascending order,
  // which euclidean_dist needs for its merge.
  std::sort(codes.begin(), codes.end());
  Ktup_table table;
  for (uint32_t c : codes) {
    if (!table.empty() && table.back().first == c)
      table.back().second++;
    else
      table.emplace_back(c, 1);
  }
  return table;
}

// Distances of a list of sequences.
std::vector<std::vector<uint64_t>> distance_matrix(const PartTree_param *param, const std::vector<int> &seqs) {
  // Rows and columns follow positions in seqs, not sequence numbers. The work grows with the
  // square of the list, so split_slot calls this for at most subset_size sequences.
  const size_t n = seqs.size();
  std::vector<std::vector<uint64_t>> d(n, std::vector<uint64_t>(n, 0));
  for (size_t a = 0; a < n; a++)
    for (size_t b = a + 1; b < n; b++) d[a][b] = d[b][a] = euclidean_dist(param->tables[seqs[a]], param->tables[seqs[b]]);
  return d;
}

// Drops near-duplicate seeds (the shorter of a close pair); returns the
// kept flags.
std::vector<char> filter(const std::vector<int> &seeds, const std::vector<std::vector<uint64_t>> &d,
                         const PartTree_param *param) {
  const size_t w = seeds.size();
  std::vector<char> kept(w, 1);
  for (size_t a = 0; a < w; a++) {
    if (!kept[a]) continue;
    for (size_t b = a + 1; b < w; b++) {
      if (!kept[b]) continue;
      const int la = param->seq_lengths[seeds[a]], lb = param->seq_lengths[seeds[b]];
      // The limit grows with the shorter sequence. Were close_factor 0.5, lengths 100 and 80 would
      // count as close below a distance of 40.
      if (std::min(la, lb) * param->close_factor > (double)d[a][b]) {
        // Of equally long sequences the later one goes. Once a itself is dropped it must not drop
        // others, hence the break.
        if (la < lb) {
          kept[a] = 0;
          break;
        }
        kept[b] = 0;
      }
    }
  }
  return kept;
}

int take_slot(PartTree_param *param) {
  // n sequences joined in pairs need exactly n-1 inner nodes, the size of the slot table.
  if (param->node_total >= (int)param->nodes.size()) rapsel_fatal("\nPartTree: more nodes than sequences\n");
  return param->node_total++;
}

// Turns a UPGMA tree into slots: inner nodes take slots in pre-order (the
// root the given one); a leaf stands for its sequence, or for a new slot
// holding its cluster when that has two or more members.
int tree_process(const std::vector<Upgma_node> &tree, int index, int slot, PartTree_param *param,
                 const std::vector<std::vector<int>> &clusters) {
  // Leaf k is stored as -1 - k, so -1 is cluster 0 and -3 is cluster 2. The value returned is a
  // node number: below seq_count a sequence, otherwise slot + seq_count.
  if (index < 0) {
    const std::vector<int> &members = clusters[-1 - index];
    if (members.size() == 1) return members[0];
    const int s = take_slot(param);
    // The slot stays unfinished: its filled member list tells partTree_r to split it later.
    param->nodes[s].members = members;
    return s + param->seq_count;
  }
  if (slot < 0) slot = take_slot(param);
  Tree_rapsel &node = param->nodes[slot];
  // An empty member list marks the slot as finished.
  node.members.clear();
  node.members.shrink_to_fit();
  const int first = tree_process(tree, tree[index].first, -1, param, clusters);
  const int second = tree_process(tree, tree[index].second, -1, param, clusters);
  param->nodes[slot].first_child = first;
  param->nodes[slot].second_child = second;
  return slot + param->seq_count;
}

void split_slot(PartTree_param *param, int slot) {
  // The list is moved out because tree_process clears the slot's list and stores new clusters in
  // other slots.
  std::vector<int> members = std::move(param->nodes[slot].members);
  param->nodes[slot].members.clear();
  const int m = (int)members.size(), w = param->subset_size;
  std::vector<Upgma_node> tree;
  // A set this small is solved completely: every leaf is one sequence, so no further slot waits
  // for splitting.
  if (m <= w) {
    const int root = upgma_tree(distance_matrix(param, members), &tree);
    std::vector<std::vector<int>> leaves(m);
    for (int k = 0; k < m; k++) leaves[k] = {members[k]};
    tree_process(tree, root, slot, param, leaves);
    return;
  }
  // seeds: the longest, its nearest, then random members
  int longest = 0;
  for (int k = 1; k < m; k++)
    if (param->seq_lengths[members[k]] > param->seq_lengths[members[longest]]) longest = k;
  std::swap(members[0], members[longest]);
  // Here m is above w, which is at least 2, so a second member exists. On equal distances the
  // first one found is taken.
  int nearest = 1;
  uint64_t best = UINT64_MAX;
  for (int k = 1; k < m; k++) {
    const uint64_t d = euclidean_dist(param->tables[members[0]], param->tables[members[k]]);
    if (d < best) {
      best = d;
      nearest = k;
    }
  }
  std::swap(members[1], members[nearest]);
  // A partial shuffle: position t takes a random member from t to the end, so no member is drawn
  // twice.
  for (int t = 2; t < w; t++) {
    const long r = rand();
    // The divisor is rounded up so that the offset stays below m - t. With 4 members left it is
    // 536,870,912, and the largest r, 2,147,483,647, gives 3.
    std::swap(members[t], members[t + r / (2147483647L / (m - t) + 1)]);
  }
  std::vector<int> seeds(members.begin(), members.begin() + w);
  const std::vector<std::vector<uint64_t>> d = distance_matrix(param, seeds);
  std::vector<char> kept = filter(seeds, d, param);
  // The swaps below move members but not the rows of d; order keeps the link so that the distances
  // need no second computation.
  std::vector<int> order(w);  // seed position -> row of d
  for (int k = 0; k < w; k++) order[k] = k;
  int front = 0, back = w - 1;
  // Brings the kept seeds to the front, moving members, order and kept together. Flags 1, 0, 1, 1
  // become 1, 1, 1, 0 and order becomes 0, 3, 2, 1.
  while (front < back) {
    if (kept[front]) {
      front++;
      continue;
    }
    while (back > front && !kept[back]) back--;
    if (back <= front) break;
    std::swap(members[front], members[back]);
    std::swap(order[front], order[back]);
    std::swap(kept[front], kept[back]);
    front++;
    back--;
  }
  int count = 0;
  while (count < w && kept[count]) count++;
  // With a single seed the one cluster would hold the whole set again and splitting would not end.
  // If only one was kept, the dropped seed now at position 1 is used as well.
  if (count < 2) count = 2;
  std::vector<std::vector<uint64_t>> seed_d(count, std::vector<uint64_t>(count));
  for (int a = 0; a < count; a++)
    for (int b = 0; b < count; b++) seed_d[a][b] = d[order[a]][order[b]];
  const int root = upgma_tree(seed_d, &tree);
  std::vector<int> cluster(m);
  // Each seed stays in its own cluster, even if it equals another seed. So no cluster is empty and
  // each is smaller than the set being split.
  for (int k = 0; k < count; k++) cluster[k] = k;
  for (int k = count; k < m; k++) {
    int c = 0;
    uint64_t bd = euclidean_dist(param->tables[members[k]], param->tables[members[0]]);
    for (int s = 1; s < count; s++) {
      const uint64_t x = euclidean_dist(param->tables[members[k]], param->tables[members[s]]);
      if (x < bd) {
        bd = x;
        c = s;
      }
    }
    cluster[k] = c;
  }
  // A counting sort by cluster. Sizes 3, 1, 2 give ends 3, 4, 6 and starts 0, 3, 4.
  std::vector<int> end(count, 0);
  for (int k = 0; k < m; k++) end[cluster[k]]++;
  for (int c = 1; c < count; c++) end[c] += end[c - 1];
  std::vector<int> start(count);
  // The starts must be saved before the placing loop, which counts the ends down.
  for (int c = 0; c < count; c++) start[c] = c ? end[c - 1] : 0;
  std::vector<int> placed(m);
  for (int k = 0; k < m; k++) placed[--end[cluster[k]]] = members[k];
  std::vector<std::vector<int>> clusters(count);
  for (int c = 0; c < count; c++) {
    const int stop = c + 1 < count ? start[c + 1] : m;
    clusters[c].assign(placed.begin() + start[c], placed.begin() + stop);
  }
  // Leaf c of the seed tree is cluster c, because row c of seed_d belongs to the seed at
  // members[c].
  tree_process(tree, root, slot, param, clusters);
}

}  // namespace

uint64_t euclidean_dist(const Ktup_table &a, const Ktup_table &b) {
  // Merges two tables sorted by code; a code found in one table only counts as zero in the other.
  // No square root is taken. {(1,2),(5,1)} against {(1,1),(7,3)} gives 1 + 1 + 9 = 11.
  uint64_t sum = 0;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
      sum += (uint64_t)a[i].second * a[i].second;
      i++;
    } else if (i == a.size() || b[j].first < a[i].first) {
      sum += (uint64_t)b[j].second * b[j].second;
      j++;
    } else {
      // Signed, because the difference can be negative before it is squared.
      const int64_t x = (int64_t)a[i].second - (int64_t)b[j].second;
      sum += (uint64_t)(x * x);
      i++;
      j++;
    }
  }
  return sum;
}

// The matrix is passed by value because merging overwrites it. Three leaves with 0 and 1 closest
// give the nodes {-1, -2} and {0, -3}, and the root index 1; a single leaf gives no node and
// returns -1.
int upgma_tree(std::vector<std::vector<uint64_t>> d, std::vector<Upgma_node> *nodes) {
  const int n = (int)d.size();
  nodes->clear();
  std::vector<int> node_of(n);  // slot -> tree index (leaves -1 - k)
  std::vector<char> active(n, 1);
  for (int k = 0; k < n; k++) node_of[k] = -1 - k;
  if (n == 1) return -1;
  for (int step = 0; step < n - 1; step++) {
    int ba = -1, bb = -1;
    for (int a = 0; a < n; a++) {
      if (!active[a]) continue;
      for (int b = a + 1; b < n; b++) {
        if (!active[b]) continue;
        // Strictly smaller, so the first pair found wins a tie and the tree does not vary between
        // runs.
        if (ba < 0 || d[a][b] < d[ba][bb]) {
          ba = a;
          bb = b;
        }
      }
    }
    nodes->push_back({node_of[ba], node_of[bb]});
    // The merged cluster lives on in row ba, while bb is retired after the distances are updated.
    node_of[ba] = (int)nodes->size() - 1;
    for (int x = 0; x < n; x++) {
      if (!active[x] || x == ba || x == bb) continue;
      // The plain mean of the two rows, whatever the cluster sizes, rounded down: 4 and 7 give 5.
      d[ba][x] = d[x][ba] = (d[ba][x] + d[bb][x]) / 2;
    }
    active[bb] = 0;
  }
  return (int)nodes->size() - 1;
}

int make_pos_len_index_of_file(const char *seq_file, PartTree_param *param, int type_is_dna) {
  FILE *fp = rapsel_open_input(seq_file);
  if (!fp) rapsel_fatal("FILE NOT FOUND\n");
  int group[256];
  fill_groups(group, type_is_dna, &param->group_count);
  param->code_count = 1;
  for (int t = 0; t < param->ktup; t++) param->code_count *= param->group_count;
  std::vector<int> groups;
  bool started = false;
  // Closes the current sequence. The stored length includes the first character, although table_of
  // starts its tuples at the second.
  auto finish = [&]() {
    param->tables.push_back(table_of(groups, param->ktup, param->group_count, param->code_count));
    param->seq_lengths.push_back((int)groups.size());
    groups.clear();
  };
  std::string line;
  while (rapsel_read_line(fp, &line) > 0) {
    size_t end = 0;
    const bool header = rapsel_record_start(line, &end) < line.size();
    for (size_t k = 0; k < end; k++) groups.push_back(group[(unsigned char)line[k]]);
    if (!header) continue;
    // A sequence is complete only when the next header or the file's end comes. At the first
    // header nothing is closed, so residues before it join the first sequence.
    if (started) finish();
    started = true;
  }
  if (started) finish();
  fclose(fp);
  param->seq_count = (int)param->tables.size();
  return param->seq_count;
}

void partTree_r(PartTree_param *param) {
  const int n = param->seq_count;
  // Needs at least two sequences, which make_partTree checks.
  param->nodes.assign(n - 1, Tree_rapsel());
  for (int s = 0; s < n - 1; s++) param->nodes[s].node_number = s + n;
  // Slot 0 is the root and already taken, so take_slot hands out slots from 1.
  param->node_total = 1;
  for (int s = 0; s < n; s++) param->nodes[0].members.push_back(s);
  // One forward pass is enough: new slots are numbered above all earlier ones, so a cluster stored
  // while splitting is still ahead. Slots with no members are already linked and are skipped.
  for (int slot = 0; slot < n - 1; slot++)
    if (!param->nodes[slot].members.empty()) split_slot(param, slot);
}

void print_rapsel_tree(const std::vector<Tree_rapsel> &nodes, int slot, FILE *fp, int nseq) {
  // children first, without recursion: (slot, children done)
  std::vector<std::pair<int, bool>> stack{{slot, false}};
  while (!stack.empty()) {
    // A copy, since the entry is removed from the stack on the next line.
    auto [s, done] = stack.back();
    stack.pop_back();
    const Tree_rapsel &node = nodes[s];
    if (done) {
      fprintf(fp, "%i %i %i\n", node.first_child, node.second_child, s + nseq);
      continue;
    }
    stack.push_back({s, true});
    // The second child is pushed first so that the first child's subtree is printed first.
    // Children below nseq are sequences and have no line. The root's number is nseq, the lowest
    // inner one, yet its line comes last.
    if (node.second_child >= nseq) stack.push_back({node.second_child - nseq, false});
    if (node.first_child >= nseq) stack.push_back({node.first_child - nseq, false});
  }
}

void make_partTree(const char *seq_file, const char *tree_file, int ktup, int subset_size, int type_is_dna, int) {
  if (ktup < 1 || ktup > 12) rapsel_fatal("\nThe k-tuple length %d is not between 1 and 12\n", ktup);
  // split_slot needs at least two seeds, the longest sequence and its nearest.
  if (subset_size < 2) rapsel_fatal("\nThe subset size %d is below 2\n", subset_size);
  PartTree_param param;
  param.ktup = ktup;
  param.subset_size = subset_size;
  const int n = make_pos_len_index_of_file(seq_file, &param, type_is_dna);
  FILE *fp = rapsel_open(tree_file, "w");
  // With fewer than two sequences there is nothing to join, and the tree file is written empty.
  if (n >= 2) {
    partTree_r(&param);
    print_rapsel_tree(param.nodes, 0, fp, n);
  }
  rapsel_close_written(fp, tree_file);
}
