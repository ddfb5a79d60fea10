// Library production benchmark: a library for n sequences of 300 residues
// through clustalo on every pair, at 1 and 8 processes (wall time, and
// identical libraries), and the cost of handing the entries back (one dump
// and one undump of the whole library) as a share of the run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "library/constraint_list.h"
#include "jobs/lib_inputs.h"
#include "library/lib_dump.h"
#include "library/residue_pairs.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/memory.h"
#include "system/tmp_files.h"

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

int main(int argc, char **argv)
{
  int n = argc > 1 ? atoi(argv[1]) : 50;
  char *av[] = {(char *)"zorvak", nullptr};
  int ac = 1;
  free_char(standard_initialisation(av, &ac), -1);
  setenv("OMP_NUM_THREADS", "1", 1);
  std::string file = std::string(vtmpnam(nullptr));
  std::mt19937 rng(5);
  const char *aa = "ACDEFGHIKLMNPQRSTVWY";
  std::string anc;
  for (int k = 0; k < 300; k++) anc += aa[rng() % 20];
  FILE *fp = fopen(file.c_str(), "w");
  for (int i = 0; i < n; i++) {
    std::string s = anc;
    for (char &c : s)
      if (rng() % 100 < 30) c = aa[rng() % 20];
    fprintf(fp, ">s%d\n%s\n", i, s.c_str());
  }
  fclose(fp);
  std::string seqs = "S" + file, method = "Mclustalo_pair";
  char *list[2] = {(char *)seqs.c_str(), (char *)method.c_str()};
  printf("library production: %d sequences of 300 residues, clustalo on each of %d pairs\n", n, n * (n - 1) / 2);
  std::string first;
  for (int p : {1, 8}) {
    setenv("NUMBER_OF_PROCESSORS_4_ZORVAK", std::to_string(p).c_str(), 1);
    Constraint_list *CL = declare_constraint_list_simple(nullptr);
    snprintf(CL->multi_core, sizeof CL->multi_core, "jobs");
    double t0 = now();
    read_n_constraint_list(list, 2, nullptr, "mem", "default", nullptr, nullptr, CL, nullptr);
    double wall = now() - t0;
    char *canon = canonical_constraint_list(CL);
    bool same = first.empty() || first == canon;
    if (first.empty()) first = canon;
    vfree(canon);
    // Handing back: every entry dumped once by a child and read once here.
    std::string dump = vtmpnam(nullptr);
    Constraint_list *R = declare_constraint_list_simple(CL->S);
    t0 = now();
    dump_constraint_list(CL, dump.c_str(), "w");
    undump_constraint_list(R, dump.c_str());
    double back = now() - t0;
    printf("%d process%s: %8.2f s wall, %d entries; handing entries back %.3f s = %.1f%% of the run; library %s\n",
           p, p > 1 ? "es" : "  ", wall, CL->ne, back, 100 * back / wall, same ? "identical" : "DIFFERS");
    fflush(stdout);
    free_constraint_list(R);
    free_constraint_list_full(CL);
  }
  return 0;
}
