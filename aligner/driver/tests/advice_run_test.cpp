// Advice that the aligner prints, run as printed: every end-of-run tip
// ("-tip") whose text names options or a command, typed as a user would
// type it on the fixture (the placeholders filled with its files), and the
// missing-package banner's apt-get command (which needs root: the package it
// names is checked to provide the program instead).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/tips.h"
#include "driver_test_support.h"
#include "system/outside_programs.h"
#include "system/tests/debian_variants.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

// The tips as the program prints them with "-tip": number -> text.
std::map<int, std::string> printed_tips() {
  FILE *fp = tmpfile();
  zorvak_tip(fp, "all");
  rewind(fp);
  std::string text;
  for (int c; (c = fgetc(fp)) != EOF;) text.push_back((char)c);
  fclose(fp);
  std::map<int, std::string> tips;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    int n = 0, used = 0;
    if (sscanf(line.c_str(), "# TIP %d: %n", &n, &used) == 1 && used > 0) tips[n] = line.substr((size_t)used);
  }
  return tips;
}

// The fixture's files for the tips' placeholders.
const std::map<std::string, std::string> PLACEHOLDERS = {
    {"<yourseq>", "three.fa"}, {"<file>", "guide.dnd"}, {"<aln>", "given.aln"}};

std::string filled(std::string text) {
  for (const auto &[placeholder, file] : PLACEHOLDERS)
    for (size_t at; (at = text.find(placeholder)) != std::string::npos;) text.replace(at, placeholder.size(), file);
  return text;
}

// How a tip is tried: the part of its text that the command takes as
// printed, the command around it ("%s" stands for that part, placeholders
// filled), and what must follow: a run that ends well and passes `check`,
// or a run that stops with `stops` in its messages (advice that cannot work
// on this system), or no run at all (`not_run`: the reason).
struct Tip_run {
  int tip;
  const char *printed, *command;
  std::function<void(const Sandbox &, const Zorvak_run &)> check;
  const char *stops = nullptr;
  const char *not_run = nullptr;
};

void aligned_in(const Sandbox &box, const std::string &file) {
  ASSERT_TRUE(path_exists(box.path(file))) << file;
  expect_aligned(read_file(DATA + "/three.fa"), read_file(box.path(file)));
}

const std::vector<Tip_run> &tip_runs() {
  static const std::vector<Tip_run> runs = {
      {1, "zorvak <yourseq> -special_mode accurate", "%s", nullptr, nullptr,
       "its BLAST searches read a large database of proteins (-protein_db, uniprot by default) that no test holds"},
      // every line of the FASTA alignment holds at most 20 residues
      {2, "ALN_LINE_LENGTH", "%s=20 zorvak three.fa -output fasta_aln",
       [](const Sandbox &box, const Zorvak_run &) {
         aligned_in(box, "three.fasta_aln");
         std::istringstream lines(read_file(box.path("three.fasta_aln")));
         for (std::string line; std::getline(lines, line);) {
           if (line[0] != '>') {
             EXPECT_LE(line.size(), 20u) << line;
           }
         }
       }},
      {3, "-profile= aln1, aln2", "zorvak %s",
       [](const Sandbox &box, const Zorvak_run &run) {
         EXPECT_EQ(run.err.find("WARNING"), std::string::npos) << run.err;
         EXPECT_TRUE(path_exists(box.path("aln1_1.aln"))) << run.err;
       }},
      {4, "-special_mode=ristral", "zorvak three.fa %s", nullptr,
       "The Program sap Needed by ZORVAK Could not be found"},
      {5, "-special_mode=psizorvak", "zorvak three.fa %s", nullptr, nullptr,
       "its BLAST searches read a large database of proteins (-protein_db, uniprot by default) that no test holds"},
      {6, "-special_mode=accurate", "zorvak three.fa %s", nullptr, nullptr,
       "its BLAST searches read a large database of proteins (-protein_db, uniprot by default) that no test holds"},
      {7, "-special_mode=3dzorvak", "zorvak three.fa %s", nullptr,
       "The Program sap Needed by ZORVAK Could not be found"},
      {8, "-special_mode=mzorvak", "zorvak three.fa %s", nullptr,
       "The Program pcma Needed by ZORVAK Could not be found"},
      {9, "-special_mode=dmzorvak", "zorvak three.fa %s",
       [](const Sandbox &box, const Zorvak_run &) { aligned_in(box, "three.aln"); }},
      {10, "-usetree=<file>", "zorvak three.fa %s",
       [](const Sandbox &box, const Zorvak_run &) { aligned_in(box, "three.aln"); }},
      {11, "-infile=<aln> -special_mode=evaluate", "zorvak %s",
       [](const Sandbox &box, const Zorvak_run &) { EXPECT_TRUE(path_exists(box.path("given.score_ascii"))); }},
      {12, "-other_pg seq_reformat", "zorvak %s",
       [](const Sandbox &, const Zorvak_run &run) {
         EXPECT_NE(run.out.find("seq_reformat -in <in_file> -output <out_format>"), std::string::npos) << run.out;
       }},
      // the retriever starts and asks for the structure it should read
      {13, "-other_pg extract_from_pdb", "zorvak %s", nullptr, "extract_from_pdb: no -infile"},
      {14, nullptr, nullptr, nullptr, nullptr, "names the web address, no command"},
      {15, "-version", "zorvak %s",
       [](const Sandbox &, const Zorvak_run &run) {
         EXPECT_EQ(run.out.rfind("PROGRAM: ZORVAK Version_", 0), 0u) << run.out;
       }},
      {16, "-output=html", "zorvak three.fa %s",
       [](const Sandbox &box, const Zorvak_run &) {
         EXPECT_NE(read_file(box.path("three.html")).find("<html>"), std::string::npos);
       }},
      {17, "-outorder=aligned", "zorvak three.fa %s",
       [](const Sandbox &box, const Zorvak_run &) { aligned_in(box, "three.aln"); }},
      {18, "-special_mode=quickaln", "zorvak three.fa %s",
       [](const Sandbox &box, const Zorvak_run &) { aligned_in(box, "three.aln"); }},
      {19, "-other_pg seq_reformat -in <aln> -action +trim %50", "zorvak %s",
       [](const Sandbox &, const Zorvak_run &run) { EXPECT_EQ(run.out.rfind("CLUSTAL", 0), 0u) << run.out; }},
      {20, "-tip=all", "zorvak three.fa %s",
       [](const Sandbox &, const Zorvak_run &run) { EXPECT_NE(run.err.find("\n# TIP 21: "), std::string::npos); }},
      {20, "-tip=none", "zorvak three.fa %s",
       [](const Sandbox &box, const Zorvak_run &run) {
         EXPECT_EQ(run.err.find("# TIP"), std::string::npos) << run.err;
         aligned_in(box, "three.aln");
       }},
      {21, "-other_pg unpack_all", "zorvak %s",
       [](const Sandbox &box, const Zorvak_run &) { EXPECT_TRUE(path_exists(box.path("zv_generic_method.pl"))); }},
  };
  return runs;
}

}  // namespace

// Every tip that names a command or options runs as printed on three
// proteins, side by side; those that cannot work on this system stop with a
// message naming what is missing.
TEST(AdviceRun, EveryTipRunsAsPrinted) {
  const std::map<int, std::string> tips = printed_tips();
  ASSERT_EQ(tips.size(), 21u);
  for (const auto &[n, text] : tips) {
    bool covered = false;
    for (const Tip_run &r : tip_runs()) covered = covered || r.tip == n;
    EXPECT_TRUE(covered) << "no run of tip " << n << ": " << text;
  }
  // the fixture: the proteins, their guide tree and alignment, two profiles
  Sandbox made;
  made.write("three.fa", read_file(DATA + "/three.fa"));
  const Zorvak_run first = made.run({"three.fa", "-method", "fast_pair", "-output", "clustalw_aln,fasta_aln",
                                     "-n_core", "1", "-quiet"});
  ASSERT_EQ(first.status, 0) << first.err;
  for (const char *file : {"three.dnd", "three.clustalw_aln", "three.fasta_aln"})
    ASSERT_TRUE(path_exists(made.path(file))) << file;
  const std::map<std::string, std::string> fixture = {
      {"three.fa", read_file(DATA + "/three.fa")},
      {"guide.dnd", read_file(made.path("three.dnd"))},
      {"given.aln", read_file(made.path("three.clustalw_aln"))},
      {"aln1", read_file(made.path("three.fasta_aln"))},
      {"aln2", ">x\nMKVLAAGIVGLLLAQ\n>y\nMKVLAGGIVG-LLAQ\n"}};

  struct Started {
    const Tip_run *row;
    std::string command;
    std::unique_ptr<Sandbox> box;
    int pid;
  };
  std::vector<Started> started;
  for (const Tip_run &r : tip_runs()) {
    if (r.not_run) {
      std::cerr << "tip " << r.tip << " not run: " << r.not_run << "\n";
      continue;
    }
    ASSERT_TRUE(tips.count(r.tip));
    // the command takes the tip's words as printed
    EXPECT_NE(tips.at(r.tip).find(r.printed), std::string::npos) << tips.at(r.tip);
    std::string command = r.command;
    command.replace(command.find("%s"), 2, r.printed);
    Started s{&r, filled(command), std::make_unique<Sandbox>(), -1};
    for (const auto &[name, text] : fixture) s.box->write(name, text);
    s.pid = s.box->start_command(s.command);
    started.push_back(std::move(s));
  }
  for (Started &s : started) {
    SCOPED_TRACE("tip " + std::to_string(s.row->tip) + ": " + s.command);
    const Zorvak_run run = s.box->finish(s.pid);
    if (s.row->stops) {
      EXPECT_NE(run.status, 0) << run.err;
      EXPECT_NE(run.err.find(s.row->stops), std::string::npos) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    if (s.row->check) s.row->check(*s.box, run);
  }
}

// The missing-package banner of a run whose script met a missing program
// names the apt-get command of its Debian package; a name holding "PG"
// brings no banner.
TEST(AdviceRun, MissingPackageBannerNamesTheDebianPackage) {
  Sandbox box;
  box.write("three.fa", read_file(DATA + "/three.fa"));
  const std::string path = zvdeb::path_without(box.dir(), {"prank"});
  const Zorvak_run run = box.run({"three.fa", "-method", "em@prank@pairwise", "-outfile", "o.aln", "-quiet"},
                                 {"PATH=" + path});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("CONFIGURATION: Missing Package"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("*                  apt-get install prank\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("-other_pg install"), std::string::npos) << run.err;

  const Zorvak_run named = box.run({"PGK1.fa", "-outfile", "o.aln", "-quiet"});
  EXPECT_NE(named.status, 0);
  EXPECT_EQ(named.err.find("Missing Package"), std::string::npos) << named.err;
}

// The apt-get command cannot run in a test (it needs root and the network):
// the package that the banner would name for each program of the
// outside-program table provides that program, under its own name or
// Debian's (dpkg -S on the installed package, or the variant unpacked
// beside).
TEST(AdviceRun, EveryPackageTheBannerNamesProvidesItsProgram) {
  std::map<std::string, std::string> installed;  // /usr/bin path -> the package the banner names
  std::vector<std::string> not_checked;
  for (int i = 0; outside_program_row(i); i++) {
    const std::string program = outside_program_row(i);
    const char *package = program2debian_package(program.c_str());
    if (!package) continue;
    const char *debian = program2debian_name(program.c_str());
    bool found = false;
    for (const std::string &name : {program, std::string(debian ? debian : "")}) {
      if (name.empty() || found) continue;
      const std::string variant = zvdeb::variant_bin(package);
      if (!variant.empty() && access((variant + "/" + name).c_str(), X_OK) == 0) {
        found = true;  // unpacked from that package
      } else if (access(("/usr/bin/" + name).c_str(), F_OK) == 0) {
        found = true;
        installed["/usr/bin/" + name] = package;
      }
    }
    if (!found) not_checked.push_back(program + " (" + package + " is not installed here)");
  }
  // one query: "package[, package]: /usr/bin/name" a line
  std::string query = "dpkg -S";
  for (const auto &[path, package] : installed) query += " " + path;
  FILE *p = popen((query + " 2>/dev/null").c_str(), "r");
  ASSERT_TRUE(p);
  std::string owners;
  for (int c; (c = fgetc(p)) != EOF;) owners.push_back((char)c);
  pclose(p);
  std::map<std::string, std::string> owner_of;
  std::istringstream lines(owners);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": /");
    if (colon != std::string::npos) owner_of[line.substr(colon + 2)] = line.substr(0, colon);
  }
  for (const auto &[path, package] : installed) {
    std::istringstream words(owner_of[path]);
    bool provided = false;
    for (std::string w; words >> w;) provided = provided || w == package || w == std::string(package) + ",";
    EXPECT_TRUE(provided) << path << " belongs to '" << owner_of[path] << "', not " << package;
  }
  for (const std::string &n : not_checked) std::cerr << "not checked: " << n << "\n";
}
