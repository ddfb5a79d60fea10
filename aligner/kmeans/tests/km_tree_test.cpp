// Hierarchical k-means of k-mer count vectors: reading, vectors over the
// occupied cells, start centroids, the cluster tree and its errors.
#include "kmeans/km_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/tests/private_dir.h"

namespace {

std::string temp_file(const std::string &text) {
  std::string name = private_test_path("km_tree.XXXXXX");
  const int fd = mkstemp(&name[0]);
  close(fd);
  std::ofstream(name) << text;
  return name;
}

// A vector set of one-coordinate vectors with the given values.
VectorSet *line_of(const std::vector<double> &values) {
  VectorSet *set = (VectorSet *)my_calloc(1, sizeof(VectorSet));
  set->size = values.size();
  set->dim = 1;
  set->vecs = (Vector **)my_calloc(values.size(), sizeof(Vector *));
  for (size_t i = 0; i < values.size(); i++) {
    set->vecs[i] = (Vector *)my_calloc(1, sizeof(Vector));
    set->vecs[i]->data = (double *)my_calloc(1, sizeof(double));
    set->vecs[i]->data[0] = values[i];
    set->vecs[i]->id = i;
  }
  return set;
}

std::vector<double> firsts(const VectorSet *set) {
  std::vector<double> out;
  for (unsigned long i = 0; i < set->size; i++) out.push_back(set->vecs[i]->data[0]);
  return out;
}

TEST(KmTree, ReadsFastaAndCountsDimers) {
  const std::string split = temp_file(">one\nAC\nAC\n>two x\nCCA\n>three\n");
  const std::string whole = temp_file(">one\nACAC\n>two x\nCCA\n>three\n");
  // a '>' after residues or blanks opens a record
  const std::string inside = temp_file(">one\nAC\nAC >two x\nCCA\n\t>three\n");
  short code[256];
  km_protein_code(code);
  EXPECT_EQ(code['a'], 0);
  EXPECT_EQ(code['Z'], 0);
  EXPECT_EQ(code['Y'], 20);
  EXPECT_EQ(code['-'], -1);
  std::vector<std::vector<double>> seen;
  for (const std::string &file : {split, whole, inside}) {
    SeqSet *set = read_fasta(file.c_str());
    ASSERT_EQ(set->size, 3u);
    EXPECT_STREQ(set->seqs[0]->seq, "ACAC");
    EXPECT_STREQ(set->seqs[1]->name, "two x");
    EXPECT_EQ(set->seqs[2]->size, 0u);
    VectorSet *v = seqset2vecs_kmer(set, 2, 21, code);
    // occupied cells in cell order: AC (1), CA (21), CC (22)
    ASSERT_EQ(v->dim, 3u);
    EXPECT_EQ(std::vector<double>(v->vecs[0]->data, v->vecs[0]->data + 3), (std::vector<double>{2, 1, 0}));
    EXPECT_EQ(std::vector<double>(v->vecs[1]->data, v->vecs[1]->data + 3), (std::vector<double>{0, 1, 1}));
    EXPECT_EQ(v->vecs[0]->seq_len, 3u);
    EXPECT_EQ(v->vecs[2]->seq_len, 0u);  // shorter than the k-mer
    EXPECT_EQ(v->vecs[1]->id, 1u);
    delVecSet(v);
    delSeqSet(set);
  }
  remove(split.c_str());
  remove(whole.c_str());
  remove(inside.c_str());
}

TEST(KmTree, StartCentroids) {
  VectorSet *set = line_of({0, 1, 5, 9});
  struct Case {
    VectorSet *(*builder)(const VectorSet *, unsigned, unsigned long, unsigned long);
    std::vector<double> centroids;
  };
  const Case cases[] = {
      {first_init, {0, 1}},
      {distributed_init, {0, 5}},
      {kkz_init, {9, 0}},          // longest, then the farthest
      {spss_like_init, {5, 9}},    // smallest distance sum, then by the window
      {plusplus_like_init, {5, 1}},  // median of the nearest-neighbour keys
  };
  for (const Case &c : cases) {
    VectorSet *centroids = c.builder(set, 2, 0, 4);
    EXPECT_EQ(firsts(centroids), c.centroids);
    delVecSet(centroids);
  }
  // fewer vectors than clusters: every distributed start is the first vector
  VectorSet *few = distributed_init(set, 3, 2, 4);
  EXPECT_EQ(firsts(few), (std::vector<double>{5, 5, 5}));
  delVecSet(few);
  delVecSet(set);
}

TEST(KmTree, ClusterTree) {
  // two groups (starts 100 and 1): the three above the leaf size are split
  // again, the two are not
  VectorSet *set = line_of({100, 0, 1, 101, 2});
  KM_node *root = hierarchical_kmeans(set, 2, 2, "distributed", 0.001);
  EXPECT_EQ(firsts(set), (std::vector<double>{100, 101, 0, 1, 2}));
  ASSERT_EQ(root->n_children, 2u);
  EXPECT_EQ(root->id, 0u);
  const KM_node *two = root->children[0], *three = root->children[1];
  EXPECT_EQ(two->id, 1u);
  EXPECT_EQ(two->end - two->start, 2u);
  EXPECT_EQ(two->n_children, 0u);
  EXPECT_EQ(three->id, 2u);
  EXPECT_EQ(three->start, 2u);
  EXPECT_EQ(three->end, 5u);
  ASSERT_EQ(three->n_children, 2u);
  EXPECT_EQ(three->children[0]->id, 3u);
  EXPECT_EQ(three->children[0]->end - three->children[0]->start, 1u);  // {0}
  EXPECT_EQ(three->children[1]->id, 4u);
  EXPECT_EQ(set->vecs[1]->id, 3u);  // a vector keeps its sequence index
  del_tree(root);
  delVecSet(set);
  // identical vectors fall into one cluster: one child that stays a leaf
  VectorSet *same = line_of({3, 3, 3, 3});
  KM_node *one = hierarchical_kmeans(same, 2, 1, "kkz", 0.001);
  ASSERT_EQ(one->n_children, 1u);
  EXPECT_EQ(one->children[0]->n_children, 0u);
  EXPECT_EQ(one->children[0]->end - one->children[0]->start, 4u);
  del_tree(one);
  delVecSet(same);
}

TEST(KmTreeDeathTest, Errors) {
  VectorSet *set = line_of({0, 1});
  EXPECT_EXIT(kmeans_sub(set, 2, "middle", 0.001, 0, 2), testing::ExitedWithCode(1),
              "middle\nUnknown initialization value!");
  EXPECT_EXIT(read_fasta("/nonexistent/km.fa"), testing::ExitedWithCode(1), "ERROR: Cannot open file /nonexistent/km.fa!");
  const std::string headless = temp_file("ACGT\n>a\nAC\n");
  EXPECT_EXIT(read_fasta(headless.c_str()), testing::ExitedWithCode(1), "does not begin with a FASTA header");
  remove(headless.c_str());
  delVecSet(set);
}

}  // namespace
