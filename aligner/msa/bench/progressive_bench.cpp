// The progressive phase alone: tree_aln on simulated protein families of 50,
// 200 and 500 sequences of about 300 residues (or the counts given), with
// the library given (the true homologous residue pairs of each sequence with
// its five next ones, weight 100), linked_pair_wise merges and the true
// guide tree, at 1 and 8 processors ("msa" among the multi-core words).
// Each case runs in a child process of its own; printed: time of the
// progressive phase, peak resident size of the case process and of its
// forked children, the number of children of forked merges (the sparse
// engine also forks one candidate-list child per merge, not counted), and
// whether the rows equal those of the single-processor run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "library/triplet_scores.h"
#include "trees/newick_trees.h"
#include "msa/tree_aln.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/bench/bench_support.h"

namespace {

// A residue and the ancestral residue it descends from.
struct Residue {
  char aa;
  // Equal origins in two leaves mark homologous residues; an inserted residue gets a number of its
  // own.
  int origin;
};
using Chain = std::vector<Residue>;

struct Family {
  std::vector<Chain> leaves;
  std::string newick;
};

const char *aa = "ACDEFGHIKLMNPQRSTVWY";

// One draw from 0 to 999 decides each residue's fate: below 15 it is dropped, from 15 to 29 a new
// residue goes in before it, and from 15 to 109 its letter is drawn anew. A draw of 20 therefore
// gives two residues, the inserted one and the parent's with a fresh letter but its old origin.
Chain mutate(const Chain &parent, std::mt19937 &rng, int &next_origin) {
  Chain c;
  for (const Residue &r : parent) {
    const unsigned x = rng() % 1000;
    if (x < 15) continue;                                          // deletion
    if (x < 30) c.push_back({aa[rng() % 20], next_origin++});      // insertion
    c.push_back({x < 110 ? aa[rng() % 20] : r.aa, r.origin});      // substitution or copy
  }
  return c;
}

std::string grow(int n, const Chain &parent, std::mt19937 &rng, int &next_origin, Family &f) {
  Chain self = mutate(parent, rng, next_origin);
  if (n == 1) {
    f.leaves.push_back(self);
    return "s" + std::to_string(f.leaves.size() - 1) + ":0.1";
  }
  // Between 1 and n - 1, so that each side gets at least one leaf; n must be 1 or more on entry.
  const int left = 1 + (int)(rng() % (unsigned)(n - 1));
  // Two separate statements fix the order of the calls, which share rng and the leaf numbering;
  // within one concatenation C++ leaves that order open.
  std::string l = grow(left, self, rng, next_origin, f);
  std::string r = grow(n - left, self, rng, next_origin, f);
  return "(" + l + "," + r + "):0.1";
}

Family family(int n) {
  // The seed depends on n alone, so a given count yields the same family in each run.
  std::mt19937 rng(4099u + (unsigned)n);
  Chain root;
  int next_origin = 0;
  for (int k = 0; k < 300; k++) root.push_back({aa[rng() % 20], next_origin++});
  Family f;
  f.newick = grow(n, root, rng, next_origin, f) + ";\n";
  return f;
}

struct Result {
  double ms = 0;
  // Linux reports ru_maxrss in kilobytes; the figure for children is that of the largest one
  // waited for, not a sum.
  long rss_kb = 0, child_rss_kb = 0;
  int forks = 0;
  std::string rows;
};

// Runs in the forked child and does not return: the results go to out and the process ends with
// _exit.
void run_case(const Family &f, int nproc, const std::string &dir, const std::string &out) {
  setenv("NUMBER_OF_PROCESSORS_4_ZORVAK", std::to_string(nproc).c_str(), 1);
  const int n = (int)f.leaves.size();
  int longest = 1;
  for (const Chain &c : f.leaves) longest = std::max(longest, (int)c.size());
  Sequence *S = declare_sequence(1, longest + 1, n);
  Alignment *A = declare_aln2(n, longest + 1);
  for (int i = 0; i < n; i++) {
    std::string s;
    for (const Residue &r : f.leaves[(size_t)i]) s += r.aa;
    snprintf(S->name[i], 100, "s%d", i);
    snprintf(A->name[i], 100, "s%d", i);
    strcpy(S->seq[i], s.c_str());
    strcpy(A->seq_al[i], s.c_str());
    S->len[i] = A->len[i] = (int)s.size();
    A->order[i][0] = i;
  }
  A->nseq = n;
  A->S = S;
  Constraint_list *CL = declare_constraint_list_simple(S);
  CL->gop = -10;
  CL->gep = -1;
  CL->maximise = 1;
  CL->pw_parameters_set = 1;
  CL->get_dp_cost = get_dp_cost;
  CL->evaluate_residue_pair = residue_pair_extended_list;
  snprintf(CL->dp_mode, sizeof CL->dp_mode, "linked_pair_wise");
  snprintf(CL->multi_core, sizeof CL->multi_core, "msa");
  int e[8];
  // Partners wrap round the end: with 50 sequences, number 48 is paired with 49, 0, 1, 2 and 3.
  // The bound d < n keeps a small family from pairing a sequence with itself.
  for (int i = 0; i < n; i++)
    for (int d = 1; d <= 5 && d < n; d++) {
      const int j = (i + d) % n;
      const Chain &a = f.leaves[(size_t)i], &b = f.leaves[(size_t)j];
      size_t q = 0;
      for (size_t p = 0; p < a.size(); p++) {
        while (q < b.size() && b[q].origin < a[p].origin) q++;
        if (q < b.size() && b[q].origin == a[p].origin) {
          memset(e, 0, sizeof e);
          e[SEQ1] = i, e[R1] = (int)p + 1, e[SEQ2] = j, e[R2] = (int)q + 1, e[WE] = 100, e[CONS] = 1;
          add_entry2list(e, CL);
        }
      }
    }
  const std::string tree_file = dir + "/tree.dnd";
  // The temporary stream is closed at the end of this statement, so the tree is written out before
  // read_tree opens it.
  std::ofstream(tree_file) << f.newick;
  Tree_node_lists T = read_tree(tree_file.c_str(), nullptr, n, S->name);
  tnode *root = T[3][0];
  const std::string log_file = dir + "/log." + std::to_string(getpid());
  CL->log_stream = fopen(log_file.c_str(), "w");
  const auto t0 = std::chrono::steady_clock::now();
  tree_aln(root->left, root->right, A, n, CL);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  fclose(CL->log_stream);
  std::ifstream lg(log_file);
  std::stringstream text;
  text << lg.rdbuf();
  int forked = 0;
  for (size_t p = text.str().find("[Forked]"); p != std::string::npos; p = text.str().find("[Forked]", p + 1)) forked++;
  struct rusage self, kids;
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &kids);
  std::ofstream o(out);
  // measure reads these four numbers back in this order, then takes the rest as rows. Each fork
  // mark stands for two children.
  o << ms << " " << self.ru_maxrss << " " << kids.ru_maxrss << " " << 2 * forked << "\n";
  for (int i = 0; i < n; i++) o << A->seq_al[i] << "\n";
  o.close();
  // _exit skips the exit handlers and stdio buffers inherited from the parent; status 1 reports a
  // result file that could not be written.
  _exit(o ? 0 : 1);
}

Result measure(const Family &f, int nproc, const std::string &dir) {
  const std::string out = dir + "/result";
  // Empties the output buffers first, or the child would inherit pending text and could print it
  // again.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) run_case(f, nproc, dir, out);
  int status = 0;
  waitpid(pid, &status, 0);
  Result r;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "case of %d sequences at %d processors failed\n", (int)f.leaves.size(), nproc);
    exit(1);
  }
  std::ifstream in(out);
  in >> r.ms >> r.rss_kb >> r.child_rss_kb >> r.forks;
  // The rest starts with the line break after the numbers; it does so in each result, so comparing
  // rows as whole text still works.
  std::stringstream rest;
  rest << in.rdbuf();
  r.rows = rest.str();
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<int> counts = bench_sizes(argc, argv, {50, 200, 500});
  // A writable array, as mkdtemp replaces the X letters in place.
  char pattern[] = "/tmp/zv_bench_progressive.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  for (const char *sub : {"home", "tmp"}) std::filesystem::create_directories(dir + "/" + sub);
  // Set before the initialisation and the forks, so the child processes inherit the private
  // folders.
  setenv("HOME_4_ZORVAK", (dir + "/home").c_str(), 1);
  setenv("TMP_4_ZORVAK", (dir + "/tmp").c_str(), 1);
  setenv("UNIQUE_DIR_4_ZORVAK", (dir + "/tmp").c_str(), 1);
  static char *args[] = {const_cast<char *>("zorvak"), nullptr};
  int n_args = 1;
  free_char(standard_initialisation(args, &n_args), -1);
  printf("progressive phase (tree_aln, linked_pair_wise, library given), sequences of ~300 residues\n");
  printf("%6s %7s %10s %14s %18s %10s %10s\n", "nseq", "n_core", "time_ms", "peak_rss_MB", "children_rss_MB", "msa_forks",
         "same_rows");
  for (int n : counts) {
    const Family f = family(n);
    Result one;
    // One processor has to come first: its rows become the reference, and its own line compares
    // them with themselves.
    for (int nproc : {1, 8}) {
      const Result r = measure(f, nproc, dir);
      if (nproc == 1) one = r;
      printf("%6d %7d %10.0f %14.1f %18.1f %10d %10s\n", n, nproc, r.ms, r.rss_kb / 1024.0, r.child_rss_kb / 1024.0,
             r.forks, r.rows == one.rows ? "yes" : "NO");
      fflush(stdout);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
