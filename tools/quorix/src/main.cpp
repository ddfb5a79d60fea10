// quorix: ensemble classifier. Decides one taxon per read from the taxon ids
// that several classifiers gave it and writes the details file.
#include <getopt.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "ensemble.h"
#include "taxonomy.h"
#include "vote.h"

namespace {

[[noreturn]] void usage(const char *argv0) {
  std::fprintf(stderr, "Usage: %s -i <input-file> [options]\n", argv0);
  std::fputs("\n"
             "Implemented Options:\n"
             "-i      InputFile\n"
             "-d      Taxonomy database path\n"
             "-p      OutputFile Prefix\n"
             "-n      Num of threads\n"
             "-k      Penalty \n"
             "-a      Minimum number of tools agreed tools on QUORIX decision \n"
             "-s      Score threshold \n",
             stderr);
  std::exit(1);
}

int run(int argc, char **argv) {
  using namespace quorix;
  if (argc < 2) {
    std::fputs("less than the required minimum number of options\n", stdout);
    std::fflush(stdout);
    usage(argv[0]);
  }

  static const struct option long_options[] = {
      {"v", no_argument, nullptr, 'v'},       {"i", required_argument, nullptr, 'i'},
      {"p", required_argument, nullptr, 'p'}, {"d", required_argument, nullptr, 'd'},
      {"s", required_argument, nullptr, 's'}, {"n", required_argument, nullptr, 'n'},
      {"k", required_argument, nullptr, 'k'}, {"a", required_argument, nullptr, 'a'},
      {nullptr, 0, nullptr, 0}};

  std::string input, prefix, taxdir;
  int32_t numThreads = 1;
  VoteParams params;
  int c, index = 0;
  while ((c = getopt_long_only(argc, argv, "", long_options, &index)) != -1) {
    switch (c) {
      case 'i': input = optarg; break;
      case 'p': prefix = optarg; break;
      case 'd': taxdir = optarg; break;
      case 'n': numThreads = int32_t(std::atol(optarg)); break;
      case 'k': params.penalty = int32_t(std::atol(optarg)); break;
      case 'a': params.minNumAgreed = uint32_t(std::atol(optarg)); break;
      case 's':
      case 'v': break;
      default:
        std::fputs("Invalid parameters.\n", stderr);
        usage(argv[0]);
    }
  }
  // A penalty below 1 would reward disagreement or divide by zero.
  if (params.penalty <= 0) {
    std::fputs("Invalid parameters. The penalty (-k) must be at least 1.\n", stderr);
    usage(argv[0]);
  }

  const std::string nodes = taxdir + "/nodes_quorix.dmp";
  const std::string names = taxdir + "/names_quorix.dmp";
  const std::string details = prefix + "_QUORIX_Details.txt";
  std::printf("NodesFilename= %s\n", nodes.c_str());
  std::printf("NamesFilename= %s\n", names.c_str());
  std::fflush(stdout);

  Taxonomy tax;
  load_taxonomy(nodes, names, tax);

  Ensemble ens;
  if (!read_ensemble(input, ens, stderr, numThreads)) {
    std::printf("Error opening file:%s\n", input.c_str());
    return 1;
  }
  params.numTools = ens.numTools;
  std::printf("Num of reads= %zu\n", ens.reads.size());
  std::printf("Num of used tools= %u\n", ens.numTools);
  if (params.minNumAgreed > ens.numTools) {
    std::fputs("It's not allwed that minNumAgreed > numTools \n", stdout);
    return 1;
  }

  for (readsInfo &r : ens.reads) r.numToolsUsed = ens.numTools;
  correctTaxa(tax, ens.reads, stdout);
  run_vote(tax, params, ens.reads, numThreads, stdout);
  std::fflush(stdout);

  bool write_failed = false;
  if (!write_details(details, ens.reads, numThreads, &write_failed)) {
    std::printf("Error opening Output file: %s\n", details.c_str());
    return 1;
  }
  if (write_failed) {
    std::printf("Error writing Output file: %s\n", details.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    std::fflush(stdout);
    std::fputs("Not enough memory for the input\n", stderr);
    return 1;
  }
}
