// Runs that start the outside aligners Debian installs: each method record
// fills the library under Debian's program names, the records combine in
// one library, a mode whose list names a missing program stops with its
// name (and its Debian package), and an outside child that runs past
// OUTSIDE_TIME_LIMIT_4_ZORVAK is ended (the cotree guide tree included).
// The search path is /usr/bin:/bin, where Debian installs them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "records/tests/test_util.h"
#include "system/outside_programs.h"
#include "system/tests/debian_variants.h"


namespace {

const std::string DEBIAN_PATH = "PATH=/usr/bin:/bin";
// Three related proteins, short enough for quick runs.
const std::string THREE =
    ">a\nMKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEK\n"
    ">b\nMKTAYIAKQRQISFVKSHFSRQLEELGLIEVQAPILSRVGDGTQDNLSGAEKAV\n"
    ">c\nMKSAYIAKQRQLSFVKSHFSRQLEERLGLIEVQKPILSRVGDGTQDNLSGSEK\n";

// Lines of a library file that hold a residue pair.
int library_pairs(const std::string &lib) {
  int n = 0;
  size_t at = lib.find("\n#");
  for (size_t p = at; p != std::string::npos && p + 1 < lib.size(); p = lib.find('\n', p + 1)) {
    int i, j, w;
    n += sscanf(lib.c_str() + p + 1, "%d %d %d", &i, &j, &w) == 3;
  }
  return n;
}

std::string executable(const Sandbox &box, const std::string &name, const std::string &text) {
  const std::string path = box.write(name, text);
  chmod(path.c_str(), 0755);
  return path;
}

}  // namespace

// The method records of the Debian aligners in one library, the older
// names of the table (dialign-t, clustalw2) served by Debian's programs: a
// record whose command fails or leaves no alignment of the job's sequences
// is reported as a failed command.
TEST(OutsideAlignersRun, DebianAlignersCombineInOneLibrary) {
  const std::string input = THREE;
  Sandbox box;
  box.write("three.fa", input);
  const Zorvak_run run = box.run({"three.fa", "-method", "mafft_msa", "muscle_msa", "clustalo_msa", "probcons_msa",
                                  "kalign_msa", "dialigntx_msa", "dialignt_msa", "clustalw2_msa", "proba_pair",
                                  "-output", "fasta_aln", "-outfile", "o.fa", "-out_lib", "three.lib"},
                                 {DEBIAN_PATH});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("COMMAND FAILED"), std::string::npos) << run.err;
  expect_aligned(input, read_file(box.path("o.fa")));
  // three sequences of about 52 residues, aligned pair by pair
  EXPECT_GE(library_pairs(read_file(box.path("three.lib"))), 3 * 50);
}

// pcma has no package; mafft has one, named in the message.
TEST(OutsideAlignersRun, MissingProgramStopsTheRunWithItsName) {
  const std::string zorvak_dir = std::filesystem::path(ZORVAK_BIN).parent_path().string();
  const struct {
    std::vector<std::string> args;
    std::string path, message;
    bool package;
  } cases[] = {
      {{"-mode", "mzorvak"}, zorvak_dir + ":/usr/bin:/bin", "# The Program pcma Needed by ZORVAK Could not be found",
       false},
      {{"-method", "mafft_msa"}, "/nonexistent", "# The Program mafft Needed by ZORVAK Could not be found", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    Sandbox box;
    box.write("three.fa", THREE);
    std::vector<std::string> args = {"three.fa", "-outfile", "o.aln"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Zorvak_run run = box.run(args, {"PATH=" + c.path});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("(apt-get install mafft)") != std::string::npos, c.package) << run.err;
    EXPECT_FALSE(path_exists(box.path("o.aln")));
  }
}

// A library method whose program hangs: ended past the limit, the run goes
// on with the other method.
TEST(OutsideAlignersRun, TimeLimitEndsAHangingMethod) {
  const std::string input = THREE;
  Sandbox box;
  box.write("three.fa", input);
  executable(box, "bin/hangs", "#!/bin/sh\nsleep 60\n");
  box.write("hangs.method",
            "EXECUTABLE hangs\nALN_MODE multiple\nOUT_MODE aln\nIN_FLAG &bnsp\nOUT_FLAG >\nSEQ_TYPE S\n"
            "ADDRESS built_in\nPROGRAM hangs\n");
  const Zorvak_run run =
      box.run({"three.fa", "-method", box.path("hangs.method"), "proba_pair", "-output", "fasta_aln", "-outfile", "o.fa"},
              {"PATH=" + box.path("bin") + ":/usr/bin:/bin", "OUTSIDE_TIME_LIMIT_4_ZORVAK=1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("hangs did not finish within 1 seconds and was ended [OUTSIDE_TIME_LIMIT_4_ZORVAK]"),
            std::string::npos)
      << run.err;
  expect_aligned(input, read_file(box.path("o.fa")));
}

// An aligner that the generic method script runs and that fails: the run
// says what ran and what it printed (prank's own options, proda's input).
TEST(OutsideAlignersRun, AFailedScriptAlignerSaysWhatRanAndWhatItPrinted) {
  const struct {
    const char *method, *program, *ran;
  } cases[] = {{"prank_pair", "prank", "prank -d="}, {"proda_msa", "proda", "proda "}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.method);
    Sandbox box;
    box.write("three.fa", THREE);
    executable(box, std::string("bin/") + c.program, "#!/bin/sh\necho 'cannot read the sequences' >&2\nexit 3\n");
    const Zorvak_run run = box.run({"three.fa", "-method", c.method, "-output", "fasta_aln", "-outfile", "o.fa",
                                    "-n_core", "1", "-quiet"},
                                   {"PATH=" + box.path("bin") + ":/usr/bin:/bin"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(std::string("zv_generic_method.pl: ") + c.ran), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ended with status 3; it printed: cannot read the sequences"), std::string::npos)
        << run.err;
    EXPECT_FALSE(path_exists(box.path("o.fa")));
  }
}

// The k-means mode's cotree guide tree: Debian's clustalo on one thread;
// a clustalo that hangs is ended and the run stops with the tree's message.
TEST(OutsideAlignersRun, CotreeGuideTreeWithinTheTimeLimit) {
  std::string input;
  const char *rows[] = {"MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGD", "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGE",
                        "MKSAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPVLSRVGD", "MKTAYIAKQRQLSFVKSHFSRQLEEKLGLIEVQAPILSRVGD",
                        "MRTAYIAKQRQISFVKSHFARQLEERLGLIEVQAPILSRVGD", "MKTAYIAKQRQISFIKSHFSRQLEERLGLIEVQAPILSRLGD"};
  for (int i = 0; i < 6; i++) input += ">s" + std::to_string(i) + "\n" + rows[i] + "\n";
  const std::vector<std::string> args = {"-mode",       "kmzorvak",    "-seq",    "six.fa",          "-km_mode",
                                         "bottomup",    "-km_tree",    "cotree",  "-km_k",           "3",
                                         "-outfile",    "o.aln",       "-in",     "Xblosum62mt",     "-dp_mode",
                                         "gotoh_pair_wise", "-extend_mode", "matrix", "-output", "fasta_aln"};
  {
    Sandbox box;
    box.write("six.fa", input);
    const Zorvak_run run = box.run(args, {DEBIAN_PATH});
    ASSERT_EQ(run.status, 0) << run.err;
    expect_aligned(input, read_file(box.path("o.aln")));
  }
  Sandbox box;
  box.write("six.fa", input);
  executable(box, "bin/clustalo", "#!/bin/sh\nsleep 60\n");
  const Zorvak_run run =
      box.run(args, {"PATH=" + box.path("bin") + ":/usr/bin:/bin", "OUTSIDE_TIME_LIMIT_4_ZORVAK=1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("clustalo did not finish within 1 seconds and was ended"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("clustalo could not compute the guide tree"), std::string::npos) << run.err;
}

namespace {

// How a test runs a program of the outside-program table: the zorvak words
// of a method that calls it ("IN" stands for the fixture, "OUT" for the
// output), the package unpacked beside that serves it (null: the installed
// package), the programs hidden from its runs, and what the run with none
// of them says. A row without words is run by the test named in `skip`.
struct Program_run {
  const char *program;
  std::vector<std::string> args;
  bool dna;
  const char *variant;
  std::vector<std::string> hide, hide_too;  // hidden in every run; hidden too in the run with none
  std::vector<std::string> none_message;    // parts of it; empty: the installation check's, naming the package
  const char *skip;
  bool variant_in_none = false;  // the variant stays on the path in the run with none
};

const std::vector<std::string> RAPSEL_BLAST = {"-other_pg", "rapsel", "-i", "IN", "-o", "OUT", "-b", "blast"};
const std::vector<std::string> RAPSEL_BLAST_AA = {"-other_pg", "rapsel", "-i", "IN", "-a", "-o", "OUT", "-b", "blast"};
const std::vector<std::string> RAPSEL_BLASTZ = {"-other_pg", "rapsel", "-i", "IN", "-o", "OUT", "-b", "blastz"};

std::vector<std::string> method(const char *name) {
  return {"IN", "-method", name, "-output", "fasta_aln", "-outfile", "OUT", "-n_core", "1", "-quiet"};
}

std::vector<std::string> missing(const char *program, const char *package) {
  return {std::string("# The Program ") + program + " Needed by ZORVAK Could not be found",
          std::string("# On Debian it is in the package ") + package + " (apt-get install " + package + ")"};
}

const std::vector<Program_run> &program_runs() {
  static const std::vector<Program_run> runs = {
      {"dialign-t", method("dialignt_msa"), false, nullptr, {}, {"dialign-t", "dialign-tx"}, {}, nullptr},
      {"dialign-tx", method("dialigntx_msa"), false, nullptr, {}, {"dialign-tx"}, {}, nullptr},
      {"clustalw2", method("clustalw2_msa"), false, nullptr, {}, {"clustalw2", "clustalw"}, {}, nullptr},
      {"clustalw", method("clustalw_msa"), false, nullptr, {}, {"clustalw"}, {}, nullptr},
      {"probconsRNA", method("probconsRNA_msa"), true, nullptr, {}, {"probconsRNA", "probcons-RNA"}, {},
       nullptr},
      {"probcons", method("probcons_msa"), false, nullptr, {}, {"probcons"}, {}, nullptr},
      {"legacy_blast.pl", {}, false, nullptr, {}, {}, {},
       "the methods tblastx_msa and tblastpx_msa: ModesTest (translated BLAST searches of genes)"},
      {"blastz", RAPSEL_BLASTZ, true, nullptr, {}, {"blastz", "lastz"},
       {"The diagonal finder blastz was not found on the PATH, nor lastz (Debian package lastz)"}, nullptr},
      {"lastz", RAPSEL_BLASTZ, true, nullptr, {}, {"blastz", "lastz"},
       {"The diagonal finder blastz was not found on the PATH, nor lastz (Debian package lastz)"}, nullptr},
      {"bl2seq", RAPSEL_BLAST_AA, false, "ncbi-blast+-legacy", {}, {"bl2seq", "blastp"},
       {"The diagonal finder bl2seq (Debian package ncbi-blast+-legacy) was not found on the PATH, nor BLAST+'s "
        "blastp (Debian package ncbi-blast+)"},
       nullptr},
      {"bl2seq", RAPSEL_BLAST, true, "ncbi-blast+-legacy", {}, {"blastn", "legacy_blast"},
       {"is Debian's wrapper of BLAST+, whose blastn was not found on the PATH (Debian package ncbi-blast+)"}, nullptr,
       true},
      {"blastp", method("blastp_msa"), false, nullptr, {}, {"blastp"}, {}, nullptr},
      {"blastp", RAPSEL_BLAST_AA, false, nullptr, {}, {"bl2seq", "blastp"},
       {"nor BLAST+'s blastp (Debian package ncbi-blast+)"}, nullptr},
      {"blastn", RAPSEL_BLAST, true, nullptr, {}, {"bl2seq", "blastn"},
       {"nor BLAST+'s blastn (Debian package ncbi-blast+)"}, nullptr},
      {"makeblastdb", method("blastp_msa"), false, nullptr, {}, {"makeblastdb"},
       {"makeblastdb was not found on the PATH (Debian package ncbi-blast+)"}, nullptr},
      {"clustalo", method("clustalo_msa"), false, nullptr, {}, {"clustalo"}, {}, nullptr},
      {"mafft", method("mafft_msa"), false, nullptr, {}, {"mafft"}, {}, nullptr},
      {"muscle", method("muscle_msa"), false, nullptr, {}, {"muscle"}, {}, nullptr},
      // muscle 3 alone serves the muscle methods
      {"muscle3", method("muscle_msa"), false, "muscle3", {"muscle"}, {"muscle3"}, missing("muscle", "muscle"), nullptr},
      {"kalign", method("kalign_msa"), false, nullptr, {}, {"kalign"}, {}, nullptr},
      {"poa", method("poa_msa"), false, nullptr, {}, {"poa"}, {}, nullptr},
      {"amap", method("amap_msa"), false, nullptr, {}, {"amap"}, {}, nullptr},
      {"prank", method("prank_pair"), false, nullptr, {}, {"prank"}, {}, nullptr},
      {"fsa", method("fsa_msa"), false, nullptr, {}, {"fsa"}, {}, nullptr},
      {"proda", method("proda_msa"), false, nullptr, {}, {"proda"}, {}, nullptr},
      {"TMalign", {}, false, nullptr, {}, {}, {}, "TMalign_pair on structures: StructureMethodsRun"},
      {"mustang", {}, false, nullptr, {}, {}, {}, "mustang_pair on structures: StructureMethodsRun"},
      {"hhalign", {}, false, nullptr, {}, {}, {}, "the profile engine hh_pair_wise: OutsideProfile"},
      {"hhmake", {}, false, nullptr, {}, {}, {}, "the profile engine hh_pair_wise: OutsideProfile"},
      {"consense", {}, false, nullptr, {}, {}, {}, "structure consensus trees: Consensus"},
      {"ps2pdf", {}, false, nullptr, {}, {}, {}, "the colour PDF output: ColorOutputs"},
  };
  return runs;
}

const std::string THREE_DNA = ">a\nATGGCTAAAGAAGCTGGTCTGCTGAAAGGTCTGCGTTAACGTACGTTAGC\n"
                              ">b\nATGGCGAAGGAGGCGGGCCTGCTCAAGGGCCTCCGCTAAGGCATCGATTAGC\n"
                              ">c\nATGGCTAAAGAGGCTGGTCTGCTGAAGGGTCTGCGTTAACGTACGATAGC\n";

}  // namespace

// Every program of the outside-program table, run by a method that calls it
// on a small fixture: with Debian's package (installed, or unpacked beside
// by setup where Debian ships it as a variant: a legacy wrapper, an older
// major version), and with none of its programs on the search path, when
// the run stops with a message naming the Debian package. The runs go side
// by side.
TEST(OutsideAlignersRun, EveryOutsideProgramWithItsDebianPackageAndWithNone) {
  std::vector<std::string> rows;
  for (int i = 0; outside_program_row(i); i++) rows.push_back(outside_program_row(i));
  for (const std::string &row : rows) {
    bool covered = false;
    for (const Program_run &r : program_runs()) covered = covered || row == r.program;
    EXPECT_TRUE(covered) << "no run of " << row << " in the table";
  }
  struct Started {
    std::string what, input, output;
    bool ok;
    std::vector<std::string> message;
    std::unique_ptr<Sandbox> box;
    int pid;
  };
  std::vector<Started> started;
  std::vector<std::string> skipped;
  for (const Program_run &r : program_runs()) {
    if (r.args.empty()) {
      skipped.push_back(std::string(r.program) + " (" + r.skip + ")");
      continue;
    }
    const char *package = program2debian_package(r.program);
    std::string front;
    if (r.variant) {
      front = zvdeb::variant_bin(r.variant);
      if (front.empty()) {
        skipped.push_back(std::string(r.program) + " (" + r.variant + " is not unpacked beside: scripts/setup.sh)");
        continue;
      }
    }
    for (bool none : {false, true}) {
      Started s;
      s.box = std::make_unique<Sandbox>();
      s.input = r.dna ? THREE_DNA : THREE;
      s.box->write("in.fa", s.input);
      s.output = s.box->path("out.fa");
      std::vector<std::string> hide = r.hide;
      if (none) hide.insert(hide.end(), r.hide_too.begin(), r.hide_too.end());
      std::vector<std::string> in_front;
      if (!front.empty() && (!none || r.variant_in_none)) in_front.push_back(front);
      std::string path = "/usr/bin:/bin";
      for (auto f = in_front.rbegin(); f != in_front.rend(); ++f) path = *f + ":" + path;
      if (!hide.empty()) path = zvdeb::path_without(s.box->dir(), hide, in_front);
      std::vector<std::string> args;
      for (const std::string &a : r.args) args.push_back(a == "IN" ? "in.fa" : a == "OUT" ? s.output : a);
      s.what = std::string(r.program) + (none ? " missing" : r.variant ? std::string(" from ") + r.variant : "") +
               ": zorvak";
      for (const std::string &a : args) s.what += " " + a;
      s.ok = !none;
      s.message = !r.none_message.empty() ? r.none_message : missing(r.program, package ? package : "-");
      if (!none) {
        // the installed package: its program must be there
        const std::string where = front.empty() ? "/usr/bin/" : front + "/";
        const char *debian = program2debian_name(r.program);
        if (access((where + r.program).c_str(), X_OK) != 0 &&
            !(debian && access((where + debian).c_str(), X_OK) == 0)) {
          skipped.push_back(std::string(r.program) + " (its package " + (package ? package : "-") +
                            " is not installed)");
          continue;
        }
      }
      s.pid = s.box->start(args, {"PATH=" + path});
      started.push_back(std::move(s));
    }
  }
  for (Started &s : started) {
    SCOPED_TRACE(s.what);
    const Zorvak_run run = s.box->finish(s.pid);
    if (s.ok) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err.find("COMMAND FAILED"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("UNSPECIFIED"), std::string::npos) << run.err;
      expect_aligned(s.input, read_file(s.output));
    } else {
      EXPECT_NE(run.status, 0) << run.err;
      for (const std::string &part : s.message) EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;
      EXPECT_FALSE(path_exists(s.output));
    }
  }
  for (const std::string &s : skipped) std::cerr << "not run here: " << s << "\n";
}
