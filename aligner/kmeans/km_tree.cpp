// Hierarchical k-means of k-mer count vectors.
#include "kmeans/km_tree.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/output_open.h"

namespace {

// Flushes stdout first, so that output written earlier appears before the error. fmt must hold
// exactly one %s. The function never returns, so callers need no check after it.
[[noreturn]] void km_fatal(const char *fmt, const char *what) {
  fflush(stdout);
  fprintf(stderr, fmt, what);
  exit(1);
}

// All fields start at zero. With no dimensions one cell is still allocated, so data is never null.
Vector *new_vector(unsigned long dim) {
  Vector *v = (Vector *)my_calloc(1, sizeof(Vector));
  v->data = (double *)my_calloc(dim ? dim : 1, sizeof(double));
  return v;
}

// The set owns its vectors, and delVecSet releases both. All coordinates start at 0, which the
// counting in seqset2vecs_kmer relies on.
VectorSet *new_vector_set(unsigned long size, unsigned long dim) {
  VectorSet *set = (VectorSet *)my_calloc(1, sizeof(VectorSet));
  set->vecs = (Vector **)my_calloc(size ? size : 1, sizeof(Vector *));
  set->size = size;
  set->dim = dim;
  for (unsigned long i = 0; i < size; i++) set->vecs[i] = new_vector(dim);
  return set;
}

// Only the coordinates are copied; id, seq_len and assignment of the target stay as they are. Both
// vectors must have dim cells.
void copy_coordinates(const Vector *from, Vector *to, unsigned long dim) {
  memcpy(to->data, from->data, dim * sizeof(double));
}

// k centroids copied from the range vectors at the given offsets.
VectorSet *centroids_from(const VectorSet *vectors, const std::vector<unsigned long> &picks, unsigned long start) {
  // The centroids are copies because kmeans_sub overwrites them in each round and must leave the
  // input vectors alone. An offset may be picked twice, which gives two equal centroids.
  VectorSet *c = new_vector_set(picks.size(), vectors->dim);
  for (size_t i = 0; i < picks.size(); i++) copy_coordinates(vectors->vecs[start + picks[i]], c->vecs[i], vectors->dim);
  return c;
}

// The offset clamped into a range of n vectors.
unsigned long inside(unsigned long t, unsigned long n) { return t < n ? t : n - 1; }

// One whole line without its line end; false at the end of the file.
bool read_whole_line(FILE *fp, std::string *line) {
  line->clear();
  // A line longer than the buffer arrives in pieces, which are joined until one ends in a newline.
  char buf[512];
  bool any = false;
  while (fgets(buf, sizeof buf, fp)) {
    any = true;
    line->append(buf);
    if (!line->empty() && line->back() == '\n') break;
  }
  while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
  // An empty line returns true with an empty text, so it is not taken for the end of the file.
  return any;
}

}  // namespace

// A size of 0 is raised to 1, so a null pointer can only mean that memory ran out.
void *my_malloc(size_t size) {
  void *p = malloc(size ? size : 1);
  if (!p) {
    fprintf(stderr, "ERROR: Could not allocate space of size %li\n", (long)size);
    exit(1);
  }
  return p;
}

void *my_calloc(size_t count, size_t size) {
  void *p = calloc(count ? count : 1, size ? size : 1);
  if (!p) {
    fprintf(stderr, "ERROR: Could not allocate space of size %li\n", (long)(count * size));
    exit(1);
  }
  return p;
}

// A null block is allowed and works as a first allocation, which read_fasta uses for its list of
// sequences. The old pointer may be invalid afterwards, so callers must store the result.
void *my_realloc(void *block, size_t size) {
  void *p = realloc(block, size ? size : 1);
  if (!p) {
    fprintf(stderr, "ERROR: Could not allocate space of size %li\n", (long)size);
    exit(1);
  }
  return p;
}

// The first letter of mode decides: writing and appending go through open_output_stream, the rest
// through plain fopen. The result is never null.
FILE *my_fopen(const char *path, const char *mode) {
  FILE *fp = mode[0] == 'w' || mode[0] == 'a' ? open_output_stream(path, mode) : fopen(path, mode);
  if (!fp) km_fatal("ERROR: Cannot open file %s!\n", path);
  return fp;
}

SeqSet *read_fasta(const char *path) {
  FILE *fp = my_fopen(path, "r");
  SeqSet *set = (SeqSet *)my_calloc(1, sizeof(SeqSet));
  std::string line;
  while (read_whole_line(fp, &line)) {
    // a '>' outside a header line opens a record, at a line start or not:
    // the characters before it (blanks before the '>' aside) are residues
    const size_t gt = line.find('>');
    // In "ACG  >s2" the '>' is at 5 and end moves back to 3, so "ACG" goes to the open record and
    // "s2" names the next one. Without a '>' the whole line counts, trailing blanks included.
    size_t end = gt == std::string::npos ? line.size() : gt;
    if (gt != std::string::npos)
      while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) end--;
    // Residues need an open record. Empty lines before the first header pass, because end is 0 for
    // them.
    if (end > 0 && !set->size) {
      fclose(fp);
      delSeqSet(set);
      km_fatal("ERROR: %s does not begin with a FASTA header!\n", path);
    }
    if (end > 0) {
      Seq *s = set->seqs[set->size - 1];
      // The extra byte is for the terminator. With 90 residues held and 60 to add, 151 bytes are
      // needed and the first 100 are too few.
      if (s->size + end + 1 > s->max_size) {
        s->max_size = s->size + end + 1;
        s->seq = (char *)my_realloc(s->seq, s->max_size);
      }
      memcpy(s->seq + s->size, line.data(), end);
      s->size += end;
      s->seq[s->size] = '\0';
    }
    if (gt == std::string::npos) continue;
    // The list grows by ten slots at a time. It starts as null with no room, so the first record
    // gets here too.
    if (set->size == set->max_size) {
      set->max_size += 10;
      set->seqs = (Seq **)my_realloc(set->seqs, set->max_size * sizeof(Seq *));
    }
    Seq *s = (Seq *)my_calloc(1, sizeof(Seq));
    // The bytes after '>' number line.size() - gt - 1, and the terminator makes up the difference.
    // For ">s1" that is 3 bytes. A further '>' in the line stays in the name.
    s->name = (char *)my_malloc(line.size() - gt);
    memcpy(s->name, line.c_str() + gt + 1, line.size() - gt);
    // The zeroed buffer makes a record without residues a valid empty string.
    s->max_size = 100;
    s->seq = (char *)my_calloc(s->max_size, 1);
    set->seqs[set->size++] = s;
  }
  fclose(fp);
  return set;
}

// Accepts null and also a set that is only partly read, since it goes by size and not by max_size.
void delSeqSet(SeqSet *set) {
  if (!set) return;
  for (unsigned long i = 0; i < set->size; i++) {
    free(set->seqs[i]->name);
    free(set->seqs[i]->seq);
    free(set->seqs[i]);
  }
  free(set->seqs);
  free(set);
}

// The 21 letters get the codes 0 to 20, and B, J, O, X and Z share code 0 with A. Other
// characters, such as gaps, stay at -1 and spoil the windows that contain them. The lower-case
// copy comes last so that it picks up those five as well.
void km_protein_code(short code[256]) {
  for (int c = 0; c < 256; c++) code[c] = -1;
  const char *letters = "ACDEFGHIKLMNPQRSTUVWY";
  for (short i = 0; letters[i]; i++) code[(unsigned char)letters[i]] = i;
  for (char c : {'B', 'J', 'O', 'X', 'Z'}) code[(unsigned char)c] = 0;
  for (int c = 'A'; c <= 'Z'; c++) code[tolower(c)] = code[c];
}

VectorSet *seqset2vecs_kmer(const SeqSet *set, short k, short alphabet_size, const short *code) {
  if (k < 1 || alphabet_size < 1) km_fatal("ERROR: %s\n", "the k-mer length and the alphabet size must be positive");
  // The power is taken in double and checked before the cast, so a large k can't overflow. With 21
  // letters k = 6 gives about 85.8 million cells and passes, while k = 7 is refused.
  double cells_d = std::pow((double)alphabet_size, k);
  if (cells_d > 1e8) km_fatal("ERROR: %s\n", "too many k-mer cells");
  const unsigned long cells = (unsigned long)cells_d;
  // k-mer cells of every window of a sequence, -1 for a window with an uncoded character
  auto windows = [&](const Seq *s) {
    std::vector<long> out;
    if (s->size < (unsigned long)k) return out;
    for (unsigned long p = 0; p + k <= s->size; p++) {
      long value = 0;
      for (short j = 0; j < k && value >= 0; j++) {
        const short c = code[(unsigned char)s->seq[p + j]];
        // The window is read as a number in base alphabet_size: with 4 letters, the codes 1, 2, 3
        // give 1, then 6, then 27. A code outside the alphabet sets -1, which also ends the loop.
        value = c < 0 || c >= alphabet_size ? -1 : value * alphabet_size + c;
      }
      out.push_back(value);
    }
    return out;
  };
  // First a mark, then an index: -1 means the k-mer occurs nowhere, 0 that it was seen. Only seen
  // cells become dimensions, which keeps the vectors short.
  std::vector<long> dimension(cells, -1);
  std::vector<std::vector<long>> all(set->size);
  for (unsigned long i = 0; i < set->size; i++) {
    all[i] = windows(set->seqs[i]);
    for (long cell : all[i])
      if (cell >= 0) dimension[cell] = 0;
  }
  unsigned long dim = 0;
  // Seen cells are numbered in rising order: cells 5, 9 and 27 become dimensions 0, 1 and 2. Each
  // cell is visited once, so the 0 given to the first is not mistaken for a mark.
  for (long &d : dimension)
    if (d == 0) d = (long)dim++;
  VectorSet *vectors = new_vector_set(set->size, dim);
  for (unsigned long i = 0; i < set->size; i++) {
    Vector *v = vectors->vecs[i];
    // The id keeps the place in the input, because hierarchical_kmeans later reorders the vectors.
    v->id = i;
    // Counts windows, not residues: 10 residues with k = 3 give 8. Windows with an uncoded
    // character are included, so the counts in data may add up to less.
    v->seq_len = set->seqs[i]->size >= (unsigned long)k ? set->seqs[i]->size - k + 1 : 0;
    for (long cell : all[i])
      if (cell >= 0) v->data[dimension[cell]] += 1;
  }
  return vectors;
}

void delVecSet(VectorSet *vectors) {
  if (!vectors) return;
  for (unsigned long i = 0; i < vectors->size; i++) {
    free(vectors->vecs[i]->data);
    free(vectors->vecs[i]);
  }
  free(vectors->vecs);
  free(vectors);
}

double km_sq_dist(const Vector *a, const Vector *b, unsigned long dim) {
  double d = 0;
  for (unsigned long x = 0; x < dim; x++) d += (a->data[x] - b->data[x]) * (a->data[x] - b->data[x]);
  return d;
}

double l2norm(const Vector *v, unsigned long dim) {
  double s = 0;
  for (unsigned long x = 0; x < dim; x++) s += v->data[x] * v->data[x];
  return std::sqrt(s);
}

// With more clusters than vectors the last vector is repeated: 3 vectors and k = 5 give the
// offsets 0, 1, 2, 2, 2. Like the other initialisers it needs a range that isn't empty, which
// kmeans_sub checks.
VectorSet *first_init(const VectorSet *vectors, unsigned k, unsigned long start, unsigned long end) {
  std::vector<unsigned long> picks;
  for (unsigned i = 0; i < k; i++) picks.push_back(inside(i, end - start));
  return centroids_from(vectors, picks, start);
}

VectorSet *distributed_init(const VectorSet *vectors, unsigned k, unsigned long start, unsigned long end) {
  // Whole-number step: 10 vectors and k = 3 give the offsets 0, 3 and 6. With k above the number
  // of vectors the step is 0 and every pick is the first vector.
  const unsigned long step = (end - start) / k;
  std::vector<unsigned long> picks;
  for (unsigned i = 0; i < k; i++) picks.push_back(inside(i * step, end - start));
  return centroids_from(vectors, picks, start);
}

// Starts from the vector with the largest norm, then keeps adding the one whose nearest pick is
// farthest away. Ties go to the earlier vector.
VectorSet *kkz_init(const VectorSet *vectors, unsigned k, unsigned long start, unsigned long end) {
  const unsigned long n = end - start, dim = vectors->dim;
  Vector *const *v = vectors->vecs + start;
  std::vector<unsigned long> picks;
  unsigned long best = 0;
  for (unsigned long t = 1; t < n; t++)
    if (l2norm(v[t], dim) > l2norm(v[best], dim)) best = t;
  picks.push_back(best);
  std::vector<double> nearest(n, DBL_MAX);
  while (picks.size() < k) {
    unsigned long far = 0;
    for (unsigned long t = 0; t < n; t++) {
      // nearest already covers the older picks, so only the latest one has to be compared.
      nearest[t] = std::min(nearest[t], km_sq_dist(v[t], v[picks.back()], dim));
      if (nearest[t] > nearest[far]) far = t;
    }
    picks.push_back(far);
  }
  return centroids_from(vectors, picks, start);
}

VectorSet *spss_like_init(const VectorSet *vectors, unsigned k, unsigned long start, unsigned long end) {
  const unsigned long n = end - start, dim = vectors->dim;
  Vector *const *v = vectors->vecs + start;
  std::vector<double> sum(n, 0.0);
  // Every vector is compared with every other, so the time grows with the square of the range.
  for (unsigned long a = 0; a < n; a++)
    for (unsigned long b = 0; b < n; b++)
      if (a != b) sum[a] += km_sq_dist(v[a], v[b], dim);
  // The smallest sum of distances marks the most central vector, which becomes the first centroid.
  std::vector<unsigned long> picks = {(unsigned long)(std::min_element(sum.begin(), sum.end()) - sum.begin())};
  std::vector<double> key(n, DBL_MAX);
  const unsigned long step = n / k;
  std::vector<unsigned long> window(n);
  for (unsigned long t = 0; t < n; t++) window[t] = t;
  for (unsigned i = 1; i < k; i++) {
    for (unsigned long t : window) key[t] = std::min(key[t], km_sq_dist(v[t], v[picks.back()], dim));
    std::stable_sort(window.begin(), window.end(), [&](unsigned long a, unsigned long b) { return key[a] < key[b]; });
    picks.push_back(window[inside(step, window.size())]);
    // Drops the vectors nearest to the picks so far, but keeps at least one. With 10 vectors and k
    // = 3 the step is 3: the pick is at place 3, three vectors go, and the pick now leads the 7
    // that remain.
    window.erase(window.begin(), window.begin() + std::min<size_t>(step, window.size() - 1));
  }
  return centroids_from(vectors, picks, start);
}

VectorSet *plusplus_like_init(const VectorSet *vectors, unsigned k, unsigned long start, unsigned long end) {
  const unsigned long n = end - start, dim = vectors->dim;
  Vector *const *v = vectors->vecs + start;
  // Distances are cut to whole numbers and capped at INT_MAX before the cast, so a huge one can't
  // overflow.
  auto truncated = [&](unsigned long a, unsigned long b) {
    const double d = km_sq_dist(v[a], v[b], dim);
    return d >= (double)INT_MAX ? (long)INT_MAX : (long)d;
  };
  std::vector<long> key(n, INT_MAX);
  for (unsigned long a = 0; a < n; a++)
    for (unsigned long b = 0; b < n; b++)
      if (a != b) key[a] = std::min(key[a], truncated(a, b));
  std::vector<unsigned long> order(n);
  for (unsigned long t = 0; t < n; t++) order[t] = t;
  auto by_key = [&](unsigned long a, unsigned long b) { return key[a] < key[b]; };
  std::vector<unsigned long> sorted = order;
  std::stable_sort(sorted.begin(), sorted.end(), by_key);
  // The key is the distance to the nearest other vector, and the first pick is the middle one in
  // that order, neither the most crowded nor the most remote.
  std::vector<unsigned long> picks = {sorted[n / 2]};
  for (unsigned i = 1; i < k; i++) {
    for (unsigned long t = 0; t < n; t++) key[t] = std::min(key[t], truncated(t, picks.back()));
    // Each round starts again from the input order, so vectors with equal keys are ranked by it.
    // Only places from i on are sorted, and the middle of that part is picked: 10 vectors and i =
    // 2 give 2 + 4 = 6.
    sorted = order;
    const unsigned long from = inside(i, n);
    std::stable_sort(sorted.begin() + from, sorted.end(), by_key);
    picks.push_back(sorted[inside(from + (n - from) / 2, n)]);
  }
  return centroids_from(vectors, picks, start);
}

// The result is left in the assignment field of the vectors from start up to, but not including,
// end. Their order doesn't change, and the centroids are thrown away.
void kmeans_sub(const VectorSet *vectors, unsigned k, const char *init, double tolerance, unsigned long start,
                unsigned long end) {
  if (k < 1 || end <= start) return;
  VectorSet *(*builder)(const VectorSet *, unsigned, unsigned long, unsigned long) = nullptr;
  if (!strcmp(init, "first")) builder = first_init;
  else if (!strcmp(init, "distributed")) builder = distributed_init;
  else if (!strcmp(init, "plusplus")) builder = plusplus_like_init;
  else if (!strcmp(init, "spss")) builder = spss_like_init;
  else if (!strcmp(init, "kkz")) builder = kkz_init;
  if (!builder) {
    fprintf(stderr, "%s\nUnknown initialization value!\n", init);
    exit(1);
  }
  VectorSet *centroids = builder(vectors, k, start, end);
  const unsigned long dim = vectors->dim;
  std::vector<unsigned long> members(k);
  double previous = DBL_MAX;
  for (;;) {
    double total = 0;
    for (unsigned long t = start; t < end; t++) {
      Vector *v = vectors->vecs[t];
      unsigned long best = 0;
      double best_distance = 0;
      for (unsigned c = 0; c < k; c++) {
        const double d = std::sqrt(km_sq_dist(v, centroids->vecs[c], dim));
        // The strict comparison gives a tie to the lower cluster number, so of two equal centroids
        // the later one gets no members.
        if (c == 0 || d < best_distance) {
          best = c;
          best_distance = d;
        }
      }
      v->assignment = best;
      total += best_distance;
    }
    std::fill(members.begin(), members.end(), 0);
    // The centroids can be cleared only now, after the last distance has been taken, since they
    // are reused as sums.
    for (unsigned c = 0; c < k; c++) std::fill(centroids->vecs[c]->data, centroids->vecs[c]->data + dim, 0.0);
    for (unsigned long t = start; t < end; t++) {
      const Vector *v = vectors->vecs[t];
      members[v->assignment]++;
      for (unsigned long x = 0; x < dim; x++) centroids->vecs[v->assignment]->data[x] += v->data[x];
    }
    // A cluster without members is skipped, which avoids a division by zero and leaves its
    // centroid at the origin.
    for (unsigned c = 0; c < k; c++)
      if (members[c])
        for (unsigned long x = 0; x < dim; x++) centroids->vecs[c]->data[x] /= members[c];
    // Stops when the summed distance changes by no more than tolerance. Written as a negation, the
    // test also ends the loop when the sum is not a number.
    if (!(std::fabs(previous - total) > tolerance)) break;
    previous = total;
  }
  delVecSet(centroids);
}

namespace {

// k child slots are enough, because kmeans_sub hands out at most k different assignments.
KM_node *new_node(unsigned long start, unsigned long end, unsigned long id, unsigned k) {
  KM_node *node = (KM_node *)my_calloc(1, sizeof(KM_node));
  node->start = start;
  node->end = end;
  node->id = id;
  node->children = (KM_node **)my_calloc(k, sizeof(KM_node *));
  return node;
}

}  // namespace

// Nodes hold index ranges into vectors->vecs, and this function reorders that array to make each
// cluster one unbroken range. The tree is only valid as long as the order stays as it is left
// here.
KM_node *hierarchical_kmeans(VectorSet *vectors, unsigned k, unsigned max_leaf, const char *init, double tolerance) {
  if (k < 1) km_fatal("ERROR: %s\n", "the number of clusters must be at least 1");
  KM_node *root = new_node(0, vectors->size, 0, k);
  unsigned long counter = 0;
  Stack *work = Stack_init();
  push(work, root);
  while (KM_node *node = (KM_node *)pop(work)) {
    if (node->end <= node->start) continue;
    kmeans_sub(vectors, k, init, tolerance, node->start, node->end);
    // Sorting stays inside the node's own range, so the ranges of its ancestors and siblings
    // remain true.
    std::stable_sort(vectors->vecs + node->start, vectors->vecs + node->end,
                     [](const Vector *a, const Vector *b) { return a->assignment < b->assignment; });
    // Each run of equal assignments becomes a child: 0, 0, 2, 2, 2 gives one of 2 vectors and one
    // of 3. Empty clusters leave no child.
    unsigned long run = node->start;
    while (run < node->end) {
      unsigned long stop = run + 1;
      while (stop < node->end && vectors->vecs[stop]->assignment == vectors->vecs[run]->assignment) stop++;
      KM_node *child = new_node(run, stop, ++counter, k);
      node->children[node->n_children++] = child;
      // If all vectors fall into one cluster, the child has the same range as its parent.
      // Splitting it again could go on forever, for example with identical vectors, so it stays a
      // leaf even above max_leaf.
      const bool single = run == node->start && stop == node->end;
      if (!single && stop - run > max_leaf) push(work, child);
      run = stop;
    }
  }
  delStack(work);
  return root;
}

// Frees this node alone; del_tree takes care of whole trees.
void delKM_node(KM_node *node) {
  if (!node) return;
  free(node->children);
  free(node);
}

void del_tree(KM_node *root) {
  if (!root) return;
  // post-order: a node is freed once its children are
  Stack *todo = Stack_init();
  // Parents enter the list before their children, so walking it backwards frees the children
  // first. The explicit stack keeps a deep tree from exhausting the call stack.
  std::vector<KM_node *> order;
  push(todo, root);
  while (KM_node *node = (KM_node *)pop(todo)) {
    order.push_back(node);
    for (unsigned long c = 0; c < node->n_children; c++) push(todo, node->children[c]);
  }
  delStack(todo);
  for (auto it = order.rbegin(); it != order.rend(); ++it) delKM_node(*it);
}

Stack *Stack_init() {
  Stack *s = (Stack *)my_calloc(1, sizeof(Stack));
  s->max_size = 16;
  s->stack = (void **)my_calloc(s->max_size, sizeof(void *));
  return s;
}

// The stack stores the pointer and does not own what it points to. A null element must not be
// pushed, as the loops here take a null from pop for an empty stack.
void push(Stack *s, void *element) {
  if (s->size == s->max_size) {
    s->max_size *= 2;
    s->stack = (void **)my_realloc(s->stack, s->max_size * sizeof(void *));
  }
  s->stack[s->size++] = element;
  s->last = element;
}

void *pop(Stack *s) {
  if (!s->size) return nullptr;
  void *top = s->stack[--s->size];
  s->last = s->size ? s->stack[s->size - 1] : nullptr;
  return top;
}

// Releases the stack alone; elements still on it are left to their owner.
void delStack(Stack *s) {
  if (!s) return;
  free(s->stack);
  free(s);
}
