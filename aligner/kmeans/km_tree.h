#pragma once
// Hierarchical k-means of k-mer count vectors, for the fast variant of the
// k-means alignment mode: its own plain FASTA records (Seq, SeqSet), dense
// k-mer count vectors over the cells that occur (Vector, VectorSet), the
// cluster tree (KM_node) built by repeated k-means, and a pointer stack.
// It uses plain malloc wrapped with a fatal message (my_malloc, ...), not the
// aligner's records or accounted memory; its errors print a message and end
// the process with status 1.
//
// Ownership: read_fasta returns a SeqSet the caller frees with delSeqSet;
// seqset2vecs_kmer a VectorSet freed with delVecSet; hierarchical_kmeans a
// tree freed with del_tree (every node after its children); the start
// centroid builders a VectorSet freed with delVecSet; Stack_init a stack
// freed with delStack (the elements stay the caller's).
#include <cstddef>
#include <cstdio>

struct Seq {
  char *name;                  // header line without ">" and line end
  char *seq;                   // residues, terminated
  unsigned long size;          // residues
  unsigned long max_size;      // capacity of seq
};

struct SeqSet {
  Seq **seqs;
  unsigned long size;
  unsigned long max_size;  // grows by 10
};

struct Vector {
  double *data;              // dim coordinates
  unsigned long seq_len;     // k-mers of the sequence (length - k + 1, 0 when shorter)
  unsigned long id;          // index of the sequence in its SeqSet
  unsigned long assignment;  // cluster of the last k-means pass
  unsigned long unused;
};

struct VectorSet {
  Vector **vecs;
  unsigned long size;
  unsigned long dim;
};

struct KM_node {
  unsigned long start, end;  // half-open range of the clustered vector order
  KM_node **children;        // room for k children
  unsigned long id;          // root 0, then 1, 2, ... in order of creation
  unsigned long n_children;  // 0 for a leaf
};

struct Stack {
  size_t size, max_size;
  void **stack;
  void *last;  // top element, null when empty
};

void *my_malloc(size_t size);
void *my_calloc(size_t count, size_t size);
void *my_realloc(void *block, size_t size);
FILE *my_fopen(const char *path, const char *mode);

// Reads a FASTA file (it must begin with a header line): each '>' outside a
// header line opens a record, at a line start or not.
SeqSet *read_fasta(const char *path);
void delSeqSet(SeqSet *set);

// The 21-class protein code: ACDEFGHIKLMNPQRSTUVWY are 0 to 20, B, J, O, X
// and Z are 0, lower case as upper case; any other character is -1 (no code).
void km_protein_code(short code[256]);
// One k-mer count vector per sequence over the cells that occur in the set
// (dense numbers in cell order); windows holding a character without code
// (code -1) are not counted.
VectorSet *seqset2vecs_kmer(const SeqSet *set, short k, short alphabet_size, const short *code);
void delVecSet(VectorSet *vectors);

double km_sq_dist(const Vector *a, const Vector *b, unsigned long dim);
double l2norm(const Vector *v, unsigned long dim);

// Start centroids of the range [start, end): k fresh copies of its vectors.
VectorSet *first_init(const VectorSet *vectors, unsigned k, unsigned long start, unsigned long end);
VectorSet *distributed_init(const VectorSet *vectors, unsigned k, unsigned long start, unsigned long end);
VectorSet *plusplus_like_init(const VectorSet *vectors, unsigned k, unsigned long start, unsigned long end);
VectorSet *spss_like_init(const VectorSet *vectors, unsigned k, unsigned long start, unsigned long end);
VectorSet *kkz_init(const VectorSet *vectors, unsigned k, unsigned long start, unsigned long end);

// One k-means of the range; leaves each vector's cluster in its assignment.
// init names the start builder ("first", "distributed", "plusplus", "spss",
// "kkz"); another word ends the run.
void kmeans_sub(const VectorSet *vectors, unsigned k, const char *init, double tolerance, unsigned long start,
                unsigned long end);
// The cluster tree: every node with more than max_leaf vectors is split by
// k-means into its clusters, except the single child of a node whose
// vectors fell into one cluster. Reorders the vector array so that every
// node's range is contiguous. k must be at least 1.
KM_node *hierarchical_kmeans(VectorSet *vectors, unsigned k, unsigned max_leaf, const char *init, double tolerance);
void delKM_node(KM_node *node);
void del_tree(KM_node *root);

Stack *Stack_init();
void push(Stack *stack, void *element);
void *pop(Stack *stack);  // null when empty
void delStack(Stack *stack);
