// Library production through outside aligners: each scenario starts up and
// forks, so it runs in a child process of its own with its own folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "library/aln2lib.h"
#include "library/constraint_list.h"
#include "jobs/lib_inputs.h"
#include "jobs/lib_production.h"
#include "library/lib_jobs.h"
#include "methods/method_file.h"
#include "library/packed_library.h"
#include "library/residue_pairs.h"
#include "formats/aln_readers.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "base/strings.h"
#include "records/sequence.h"
#include "system/file_access.h"
#include "system/var_store.h"
#include "base/tests/files_test_dirs.h"
#include "system/tests/process_test_start.h"

namespace {

const char *const fasta =
    ">alpha\nMKVLAAGIVGLLLAQPAMAEEKKGFLSALTEAMKD\n"
    ">beta\nMKVLSAGIVGLLLAQPVMAEEKKGFLSALTDAMK\n"
    ">gamma\nMRVLAAGLVGLLLTQPAMAEDKKGFLSALTEAMKDW\n"
    ">delta\nMKILAAGIVALLLAQPAMAEEKRGFMSALTEAMKD\n"
    ">eps\nMKVLAAGIVGLLAQPAMAEEKKGFLSALTEAMKDGG\n";

std::string setup_run(const std::string &d)
{
  start_in(d);
  write_text(d + "work/seqs.fasta", fasta);
  return d + "work/seqs.fasta";
}

std::string canonical(Constraint_list *CL)
{
  char *t = canonical_constraint_list(CL);
  std::string s = t;
  vfree(t);
  return s;
}

// Reads the descriptors into a new library with the given fork mode and
// process count; returns the canonical dump. With masters, only these
// sequences (indices) are masters.
std::string produce(const std::vector<std::string> &descriptors, const char *mode, int nproc,
                    const std::vector<int> &masters = {}, const std::string &lib_list = "", bool packed = false)
{
  setenv("NUMBER_OF_PROCESSORS_4_ZORVAK", std::to_string(nproc).c_str(), 1);
  std::vector<char *> list;
  for (auto &d : descriptors) list.push_back(const_cast<char *>(d.c_str()));
  Constraint_list *CL = declare_constraint_list_simple(nullptr);
  if (!masters.empty()) {
    free_constraint_list(CL);
    CL = declare_constraint_list_simple(read_seq_in_n_list(list.data(), (int)list.size(), nullptr, nullptr));
    CL->master = (int *)vcalloc(CL->S->nseq, sizeof(int));
    for (int m : masters) CL->master[m] = 1;
  }
  snprintf(CL->multi_core, sizeof CL->multi_core, "%s", mode);
  snprintf(CL->lib_list, sizeof CL->lib_list, "%s", lib_list.c_str());
  CL->keep_packed = packed;
  fork_read_n_constraint_list(list.data(), (int)list.size(), nullptr, "mem", "default", nullptr, nullptr, CL,
                              nullptr, nproc);
  if (packed) {
    EXPECT_NE(CL->packed, nullptr);
    const int ne = CL->ne;
    unpack_packed_library(CL);
    EXPECT_EQ(CL->ne, ne);
  }
  std::string c = canonical(CL);
  free_constraint_list_full(CL);
  return c;
}

std::vector<std::string> files_below(const std::string &dir)
{
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) out.push_back(it->path().string());
  return out;
}

std::string method_file(const std::string &dir, const std::string &script, const char *aln_mode)
{
  std::string pg = dir + "work/stand_in.sh";
  write_text(pg, script);
  chmod(pg.c_str(), 0700);
  std::string m = dir + "work/stand_in.method";
  write_text(m, "*ZV_METHOD_FORMAT_01\nEXECUTABLE " + pg + "\nALN_MODE " + aln_mode +
                    "\nOUT_MODE aln\nIN_FLAG -i&bnsp\nOUT_FLAG -o&bnsp\nSEQ_TYPE S\n");
  return m;
}

}  // namespace

TEST(LibProduction, PairwiseJobQueues)
{
  const std::string d = new_test_dir("queues");
  IN_CHILD("", {
    start_in(d);
    Sequence *S = declare_sequence(3, 3, 3);
    for (int i = 0; i < 3; i++) {
      snprintf(S->name[i], 101, "s%d", i);
      strcpy(S->seq[i], "ACD");
      S->len[i] = 3;
    }
    for (auto c : std::vector<std::pair<const char *, std::vector<std::string>>>{
             {"slow_pair", {"2 0 1", "2 0 2", "2 1 2"}},
             {"pairwise", {"2 0 1", "2 0 2", "2 1 2"}},
             {"s_pairwise", {"2 0 0", "2 0 1", "2 0 2", "2 1 1", "2 1 2", "2 2 2"}},
             {"m_pairwise", {"2 0 1", "2 0 2", "2 1 0", "2 1 2", "2 2 0", "2 2 1"}},
             {"multiple", {"3 0 1 2"}}}) {
      std::string m = d + "work/" + c.first + ".method";
      write_text(m, std::string("EXECUTABLE true\nALN_MODE ") + c.first + "\nOUT_MODE aln\nSEQ_TYPE S\n");
      if (!strcmp(c.first, "slow_pair")) m = c.first;  // the built-in method
      Job_ZV *q = queue2heap(method2job_list(m.c_str(), S, "default", nullptr, nullptr, nullptr));
      std::vector<std::string> got;
      ZV_method *M = q->param->ZVM;
      for (Job_ZV *j = q; j; j = j->next) got.push_back(j->param->seq_c);
      EXPECT_EQ(got, c.second) << c.first;
      if (strcmp(c.first, "slow_pair")) {
        EXPECT_NE(std::string(q->param->aln_c).find(" >>/dev/null 2>&1"), std::string::npos);
      }
      while (q) q = delete_job(queue2heap(q));
      free_ZV_method(M);
    }
    // A structure method on plain sequences: nothing for a multiple method.
    std::string m = d + "work/pdb.method";
    write_text(m, "EXECUTABLE true\nALN_MODE multiple\nOUT_MODE aln\nSEQ_TYPE P\n");
    Job_ZV *q = method2job_list(m.c_str(), S, "default", nullptr, nullptr, nullptr);
    EXPECT_EQ(q->id, -1);
    free_ZV_method(q->param->ZVM);
    delete_job(q);
    free_sequence(S, -1);
  });
}

TEST(LibProduction, OutsideAlignersGiveTheSameLibraryForEveryForkMode)
{
  const std::string d = new_test_dir("same");
  IN_CHILD("", {
    std::string seqs = setup_run(d);
    std::vector<std::string> in = {"S" + seqs, "Mclustalo_msa", "Mmafft_msa"};
    std::string first = produce(in, "jobs", 1);
    EXPECT_NE(first.find("alpha 1 beta 1 "), std::string::npos);
    for (int p : {2, 8}) EXPECT_EQ(produce(in, "jobs", p), first) << p;
  });
  // Nothing of the runs is left behind.
  EXPECT_EQ(files_below(d + "tmp"), std::vector<std::string>{});
}

TEST(LibProduction, PairJobsGiveTheSameLibraryInEveryForkMode)
{
  const std::string d = new_test_dir("modes");
  IN_CHILD("", {
    std::string seqs = setup_run(d);
    write_text(seqs, std::string(fasta).substr(0, std::string(fasta).find(">delta")));
    std::vector<std::string> in = {"S" + seqs, "Mclustalo_pair"};
    std::string first = produce(in, "jobs", 1);
    EXPECT_NE(first.find("alpha 1 gamma 1 "), std::string::npos);
    for (auto c : std::vector<std::pair<const char *, int>>{{"jobs", 2}, {"jobcells", 2}, {"joblines", 8}})
      EXPECT_EQ(produce(in, c.first, c.second), first) << c.first << " " << c.second;
  });
  // Nothing of the runs is left behind.
  EXPECT_EQ(files_below(d + "tmp"), std::vector<std::string>{});
}

TEST(LibProduction, AlignmentInputAddsExactlyItsPairs)
{
  const std::string d = new_test_dir("aln");
  IN_CHILD("", {
    std::string seqs = setup_run(d);
    std::string aln = d + "work/in.aln";
    write_text(aln, ">alpha\nMKVLAAGIVGLLLAQPAMAEEKKGFLSALTEAMKD\n>beta\nMKVLSAGIVGLLLAQPVMAEEKKGFLSALTDAMK-\n");
    std::string got = produce({"S" + seqs, "A" + aln}, "jobs", 2);
    Alignment *A = main_read_aln(aln.c_str(), nullptr);
    Sequence *S = declare_sequence(1, 40, 5);
    Sequence *F = A->S;
    Constraint_list *CL = nullptr;
    {
      std::vector<char *> l = {const_cast<char *>(("S" + seqs).c_str())};
      std::string s0 = "S" + seqs;
      l[0] = const_cast<char *>(s0.c_str());
      Sequence *all = read_seq_in_n_list(l.data(), 1, nullptr, nullptr);
      CL = declare_constraint_list_simple(all);
      aln2constraint_list_full(A, CL, "sim");
      EXPECT_EQ(got, canonical(CL));
      free_constraint_list_full(CL);
    }
    free_aln(A);
    free_sequence(F, -1);
    free_sequence(S, -1);
  });
}

TEST(LibProduction, FailingAlignersAddNothing)
{
  const std::string d = new_test_dir("fail");
  IN_CHILD("COMMAND FAILED", {
    std::string seqs = setup_run(d);
    std::string m = method_file(d, "#!/bin/sh\nexit 1\n", "multiple");
    EXPECT_EQ(produce({"S" + seqs, "M" + m}, "jobs", 2), "");
  });
  IN_CHILD("COMMAND FAILED", {
    std::string seqs = setup_run(d);
    // Writes only the first two sequences, the second one cut short.
    std::string m = method_file(d,
                                "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
                                "printf '>alpha\\nMKVLAAGIVGLLLAQPAMAEEKKGFLSALTEAMKD\\n>beta\\nMKVLSAG-----\\n' > \"$out\"\n",
                                "multiple");
    EXPECT_EQ(produce({"S" + seqs, "M" + m}, "jobs", 2), "");
  });
  EXPECT_EQ(files_below(d + "tmp"), std::vector<std::string>{});
}

TEST(LibProduction, InternalMethodsGiveTheSameLibraryInEveryForkMode)
{
  const std::string d = new_test_dir("internal");
  IN_CHILD("", {
    std::string seqs = setup_run(d);
    std::vector<std::string> in = {"S" + seqs, "Mproba_pair"};
    // threads of this process (any number, rows or packed) and child processes
    std::string first = produce(in, "jobs", 1);
    EXPECT_NE(first.find("alpha 1 beta 1 "), std::string::npos);
    EXPECT_EQ(produce(in, "joblines", 2), first);
    EXPECT_EQ(produce(in, "jobcells", 3), first);
    EXPECT_EQ(produce(in, "jobs", 3), first);
    EXPECT_EQ(produce(in, "jobs", 2, {}, "", true), first);
    EXPECT_NE(produce({"S" + seqs, "Mslow_pair"}, "jobs", 2).find("alpha 1 beta 1 "), std::string::npos);
  });
  EXPECT_EQ(files_below(d + "tmp"), std::vector<std::string>{});
}

// A structure method on sequences without structures: every pair goes to
// proba_pair, whose method is kept for the process and serves two methods
// in a row; the library is that of proba_pair.
TEST(LibProduction, StructureMethodWithoutStructuresFallsBackToProbaPair)
{
  const std::string d = new_test_dir("fallback");
  IN_CHILD("Method TMalign cannot be applied to \\[alpha vs beta\\], proba_pair will be used instead", {
    std::string seqs = setup_run(d);
    const std::string proba = produce({"S" + seqs, "Mproba_pair"}, "jobs", 1);
    EXPECT_NE(proba.find("alpha 1 beta 1 "), std::string::npos);
    EXPECT_EQ(produce({"S" + seqs, "MTMalign_pair"}, "jobs", 2), proba);
    EXPECT_EQ(produce({"S" + seqs, "Mmustang_pair"}, "jobcells", 2), proba);
  });
}

// The BLAST methods run the real blastp through the generic method script:
// every sequence against the set (one job), or the masters by chunks; each
// pair of these close sequences gets entries.
TEST(LibProduction, BlastMethodsAddThePairsOfTheHits)
{
  const std::string d = new_test_dir("blast");
  IN_CHILD("", {
    std::string seqs = setup_run(d);
    const char *names[] = {"alpha", "beta", "gamma", "delta", "eps"};
    for (auto c : std::vector<std::pair<const char *, int>>{{"Mblastp_msa", 1}, {"Mblastp_o2a", 2}}) {
      const std::string lib = produce({"S" + seqs, c.first}, "jobs", c.second);
      EXPECT_NE(lib.find("alpha 1 beta 1 91 "), std::string::npos) << c.first;  // 31 of 34 identical
      for (int i = 0; i < 5; i++)
        for (int j = i + 1; j < 5; j++)
          EXPECT_TRUE(std::regex_search(lib, std::regex(std::string("(^|\n)") + names[i] + " [0-9]+ " + names[j])))
              << c.first << " " << names[i] << " " << names[j];
    }
  });
  EXPECT_EQ(files_below(d + "tmp"), std::vector<std::string>{});
}

// The chunks of blastp_o2a split the masters between jobs: a pair of two
// masters comes from one search only, so the library does not depend on
// the number of jobs, and with every sequence a master it is that of the
// single blastp_msa job.
TEST(LibProduction, BlastChunksGiveEachPairOnce)
{
  const std::string d = new_test_dir("blast_chunks");
  IN_CHILD("", {
    std::string seqs = setup_run(d);
    const std::string all = produce({"S" + seqs, "Mblastp_msa"}, "jobs", 1);
    for (int p : {1, 2, 3}) EXPECT_EQ(produce({"S" + seqs, "Mblastp_o2a"}, "jobs", p), all) << p;
    const std::string some = produce({"S" + seqs, "Mblastp_o2a"}, "jobs", 1, {0, 2, 4});
    EXPECT_EQ(produce({"S" + seqs, "Mblastp_o2a"}, "jobs", 3, {0, 2, 4}), some);
    auto has_pair = [&](const char *a, const char *b) {
      return std::regex_search(some, std::regex(std::string("(^|\n)") + a + " [0-9]+ " + b + " ")) ||
             std::regex_search(some, std::regex(std::string("(^|\n)") + b + " [0-9]+ " + a + " "));
    };
    EXPECT_TRUE(has_pair("alpha", "gamma")) << some;
    EXPECT_TRUE(has_pair("alpha", "beta")) << some;
    EXPECT_FALSE(has_pair("beta", "delta")) << some;  // neither is a master
  });
  EXPECT_EQ(files_below(d + "tmp"), std::vector<std::string>{});
}

TEST(LibProduction, BlastMethodWithoutBlastpStopsNamingIt)
{
  const std::string d = new_test_dir("no_blast");
  Child_result r = run_in_child([&] {
    std::string seqs = setup_run(d);
    setenv("PATH", (d + "work").c_str(), 1);
    produce({"S" + seqs, "Mblastp_msa"}, "jobs", 1);
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("The Program blastp Needed by ZORVAK Could not be found"), std::string::npos) << r.err;
}

TEST(LibProduction, CrashedJobStopsTheRunAndLeavesNoFile)
{
  const std::string d = new_test_dir("crash");
  Child_result r = run_in_child([&] {
    std::string seqs = setup_run(d);
    std::string m = d + "work/none.method";
    write_text(m, "*ZV_METHOD_FORMAT_01\nEXECUTABLE no_such_pair\nALN_MODE pairwise\nOUT_MODE fL\nSEQ_TYPE S\n");
    produce({"S" + seqs, "M" + m}, "jobs", 2);
  });
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("THE FUNCTION no_such_pair DOES NOT EXIST"), std::string::npos) << r.err;
  EXPECT_EQ(files_below(d + "tmp"), std::vector<std::string>{});
}

// The pairs of the canonical dump: "a b" for every entry of a with b.
std::vector<std::string> pairs_of(const std::string &canonical_dump)
{
  std::vector<std::string> pairs;
  std::istringstream in(canonical_dump);
  std::string a, b, line;
  int r1, r2;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    if (!(words >> a >> r1 >> b >> r2)) continue;
    if (a < b && std::find(pairs.begin(), pairs.end(), a + " " + b) == pairs.end()) pairs.push_back(a + " " + b);
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// With "flip" at 100, every job runs on reversed sequences and its
// alignment is turned back before it is checked: every pair still reaches
// the library.
TEST(LibProduction, FlippedJobsAreTurnedBackAndKept)
{
  const std::string d = new_test_dir("flip");
  IN_CHILD("", {
    std::string seqs = setup_run(d);
    write_text(seqs, std::string(fasta).substr(0, std::string(fasta).find(">delta")));  // 3 pairs
    set_int_variable("flip", 100);
    const std::string lib = produce({"S" + seqs, "Mclustalo_pair"}, "jobs", 3);
    EXPECT_EQ(pairs_of(lib), (std::vector<std::string>{"alpha beta", "alpha gamma", "beta gamma"}));
  });
  EXPECT_EQ(files_below(d + "tmp"), std::vector<std::string>{});
}

// The method log of two methods whose jobs run in several processes holds
// one whole record per job: the command, then the output it read.
TEST(LibProduction, MethodLogKeepsEveryJobOfEveryProcess)
{
  const std::string d = new_test_dir("method_log");
  IN_CHILD("", {
    std::string seqs = setup_run(d);
    write_text(seqs, std::string(fasta).substr(0, std::string(fasta).find(">delta")));  // 3 pairs
    const std::string log = d + "work/methods.log";
    set_string_variable("method_log", log.c_str());
    begin_run_outputs();  // as the program's run: the log takes its name when the run ends well
    produce({"S" + seqs, "Mclustalo_pair", "Mmafft_pair"}, "jobs", 3);
    end_run_outputs(1);
    const std::string text = read_text(log);
    EXPECT_EQ(text.rfind("# CONC_MSF_FORMAT_01\n", 0), 0u);
    const std::string sep = "#### ZV REC SEPARATOR ###\n#----------------------------------------------\n#";
    std::vector<std::string> records;
    for (size_t p = text.find(sep); p != std::string::npos;) {
      size_t next = text.find(sep, p + 1);
      records.push_back(text.substr(p + sep.size(), next == std::string::npos ? next : next - p - sep.size()));
      p = next;
    }
    ASSERT_EQ(records.size(), 6u);
    int clustalo = 0, mafft = 0;
    for (const std::string &r : records) {
      clustalo += r.find("clustalo") < r.find('\n');
      mafft += r.find("mafft") < r.find('\n');
      // the two sequences of the job follow its command
      size_t first = r.find("\n>"), second = first == std::string::npos ? first : r.find("\n>", first + 1);
      EXPECT_NE(second, std::string::npos) << r;
      EXPECT_EQ(r.find("\n>", second + 1), std::string::npos) << r;
    }
    EXPECT_EQ(clustalo, 3);
    EXPECT_EQ(mafft, 3);
  });
}

// A "-lib_list" group that names a sequence outside the set is reported and
// makes no job; the other groups are aligned.
TEST(LibProduction, LibListNameOutsideTheSetIsLeftOut)
{
  const std::string d = new_test_dir("lib_list");
  IN_CHILD("WARNING: nosuch is not part of the sequence dataset", {
    std::string seqs = setup_run(d);
    const std::string groups = d + "work/groups.txt";
    write_text(groups, "2 alpha nosuch\n2 beta gamma\n2 delta 9\n");
    for (const char *method : {"Mslow_pair", "Mclustalo_pair"}) {
      const std::string lib = produce({"S" + seqs, method}, "jobs", 2, {}, groups);
      EXPECT_EQ(pairs_of(lib), std::vector<std::string>{"beta gamma"}) << method;
    }
  });
  EXPECT_EQ(files_below(d + "tmp"), std::vector<std::string>{});
}

// A "-lib_list" whose name holds "prune" aligns the pairs of a few hub
// sequences, chosen on the similarities that the job builder computes while
// the library has no distance-matrix mode of its own yet.
TEST(LibProduction, PrunedLibListAlignsTheHubPairs)
{
  const std::string d = new_test_dir("prune");
  IN_CHILD("", {
    std::string seqs = setup_run(d);
    set_string_variable("prune_lib_mode", "2");
    const std::string lib = produce({"S" + seqs, "Mslow_pair"}, "jobs", 2, {}, d + "work/prune");
    const std::vector<std::string> pairs = pairs_of(lib);
    ASSERT_EQ(pairs.size(), 7u) << lib;  // 2 hubs: 4 + 3 pairs of the 5 sequences
    std::map<std::string, int> seen;
    for (const std::string &p : pairs) {
      seen[p.substr(0, p.find(' '))]++;
      seen[p.substr(p.find(' ') + 1)]++;
    }
    int hubs = 0;
    for (const auto &kv : seen) hubs += kv.second == 4;
    EXPECT_EQ(hubs, 2) << lib;
  });
  EXPECT_EQ(files_below(d + "tmp"), std::vector<std::string>{});
}

// The jobs of a method show their progress on the log stream: read in the
// process itself (one method) and in the child of the first method (two
// methods), once each, to 100 %.
TEST(LibProduction, JobProgressIsShownOnTheLog)
{
  const std::string d = new_test_dir("progress");
  IN_CHILD("", {
    std::string seqs = setup_run(d);
    for (const std::vector<std::string> &in : {std::vector<std::string>{"S" + seqs, "Mproba_pair"},
                                               std::vector<std::string>{"S" + seqs, "Mproba_pair", "Mslow_pair"}}) {
      const std::string log_name = d + "work/log.txt";
      FILE *log = fopen(log_name.c_str(), "w");
      ASSERT_NE(log, nullptr);
      std::vector<char *> list;
      for (auto &x : in) list.push_back(const_cast<char *>(x.c_str()));
      Constraint_list *CL = declare_constraint_list_simple(nullptr);
      snprintf(CL->multi_core, sizeof CL->multi_core, "jobs");
      fork_read_n_constraint_list(list.data(), (int)list.size(), nullptr, "mem", "default", nullptr, log, CL,
                                  nullptr, 2);
      fclose(log);
      EXPECT_EQ(CL->progress_stream, nullptr);
      EXPECT_GT(CL->ne, 0);
      free_constraint_list_full(CL);
      const std::string text = read_text(log_name);
      size_t opened = 0;
      for (size_t at = 0; (at = text.find("\n!\t\t[Submit   Job][TOT=   10]", at)) != std::string::npos; at++) opened++;
      EXPECT_EQ(opened, 1u) << in.size() << " descriptors:\n" << text;
      EXPECT_NE(text.find("[Submit   Job][TOT=   10][100 %]"), std::string::npos) << text;
    }
  });
  EXPECT_EQ(files_below(d + "tmp"), std::vector<std::string>{});
}

// Type PROTEIN_DNA: every protein takes a codon's width per residue, the
// DNA stays; the lengths follow.
TEST(LibInputs, ProteinDnaThreadsTheProteins)
{
  const std::string d = new_test_dir("protein_dna");
  IN_CHILD("", {
    start_in(d);
    const std::string f = d + "work/mixed.fa";
    write_text(f, ">dna\nATGAAAGTGCTGGCGGCG\n>prot\nMKVLAAGIVGLLLAQPAM\n");
    std::string in = "S" + f;
    std::vector<char *> l = {const_cast<char *>(in.c_str())};
    Sequence *S = read_seq_in_n_list(l.data(), 1, "PROTEIN_DNA", nullptr);
    ASSERT_NE(S, nullptr);
    EXPECT_STREQ(S->type, "PROTEIN_DNA");
    EXPECT_STREQ(S->seq[0], "ATGAAAGTGCTGGCGGCG");
    EXPECT_STREQ(S->seq[1], "MooKooVooLooAooAooGooIooVooGooLooLooLooAooQooPooAooMoo");
    EXPECT_EQ(S->len[1], 54);
    EXPECT_EQ(S->max_len, 54);
    free_sequence(S, -1);
    S = read_seq_in_n_list(l.data(), 1, "PROTEIN", nullptr);  // other types: unchanged
    EXPECT_STREQ(S->seq[1], "MKVLAAGIVGLLLAQPAM");
    free_sequence(S, -1);
  });
}

// Namesakes of two inputs made one by string search as the inputs are
// gathered: x's residues after a second input (a sequence file or an
// alignment) that names it too, or the refusal that names both.
TEST(LibInputs, NamesakesOfTwoInputsAreMadeOneBySearch)
{
  const std::string d = new_test_dir("namesakes");
  IN_CHILD("", {
    start_in(d);
    const std::string first = d + "work/first.fa", second = d + "work/second.fa";
    write_text(first, ">x\nMKDLEAKIRELW\n>y\nMKELEAKIRELW\n");
    auto gather = [&](const std::string &kind) {
      std::vector<std::string> in = {"S" + first, kind + second};
      std::vector<char *> l = {&in[0][0], &in[1][0]};
      return read_seq_in_n_list(l.data(), 2, nullptr, nullptr);
    };
    struct Case {
      const char *what;
      std::string kind, text, x;  // x empty: refused
    } cases[] = {
        {"the same but for case", "S", ">x\nmkdleakirelw\n", "MKDLEAKIRELW"},
        {"a prefix", "S", ">x\nmkdleak\n", "MKDLEAKIRELW"},
        {"an extension", "S", ">x\nMKDLEAKIRELWDDE\n", "MKDLEAKIRELWDDE"},
        {"a longer piece that holds it", "S", ">x\nGGMKDLEAKIRELWPP\n", "GGMKDLEAKIRELWPP"},
        {"residues missing inside", "S", ">x\nMKDLKIRELW\n", "MKDLEAKIRELW"},
        {"its end on x's start", "S", ">x\nGGGMKDLEA\n", "GGGMKDLEAKIRELW"},
        {"x's end on its start, case kept", "S", ">x\nkirelwdde\n", "MKDLEAKIRELWdde"},
        {"x's end on its start, in an alignment", "A", ">x\nIRELWDD-E\n>z\nIRELWDDQE\n", "MKDLEAKIRELWDDE"},
        {"one residue differs", "S", ">x\nMKDLQAKIRELW\n", ""},
        {"ends alike by chance", "S", ">x\nWKDLQAKIRELM\n", ""},
        {"nothing alike", "S", ">x\nGGHHPP\n", ""},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      write_text(second, c.text);
      if (c.x.empty()) {
        const Child_result r = run_in_child([&] { gather(c.kind); });
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("x in [" + second + "]:\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("IMPOSSIBLE TO RECONCILIATE SOME SEQUENCES"), std::string::npos) << r.err;
        continue;
      }
      Sequence *S = gather(c.kind);
      ASSERT_NE(S, nullptr);
      const int x = name_is_in_list("x", S->name, S->nseq, 100);
      ASSERT_EQ(x, 0);
      EXPECT_EQ(S->seq[x], c.x);
      EXPECT_EQ(S->len[x], (int)c.x.size());
      EXPECT_STREQ(S->seq[1], "MKELEAKIRELW");
      free_sequence(S, -1);
    }
  });
}
