// The driver: options, inputs and the stages in their fixed order.
#include "vesk.h"

#include "outputs.h"

namespace vesk {

static void stage_done(const char *line) {
  std::fputs(line, infop);
  check_info();
}

void vesk_front(int argc, char **argv) {
  const char *R = argv[1];
  parse_options(argc, argv);
  read_reads(R);
  istherequal = ReadQual(R);
  ReadConstraints(R);
  clip_reads(clipfilename);
  build_matrix(overmatrix, true);
}

void clip_reads(const char *clipfile) {
  gapfac += extrapen;
  mismatch -= extrapen;
  build_matrix(clipmatrix, false);
  INIT(maxreadlen);
  MAKE();
  if (istherequal) TagPolyBase();
  DoClipping(clipmatrix, 300, clipfile);
  gapfac -= extrapen;
  mismatch += extrapen;
}

void vesk_assemble() {
  ComputeOverlap(overmatrix, 300);
  stage_done("ComputeOverlap done\n");
  IdentifyChimeras();
  stage_done("IdentifyChimeras done\n");
  RemovePoorOverlaps();
  stage_done("RemovePoorOverlaps done\n");
  ASSEM();
  stage_done("ASSEM done\n");
  MakeOverlapList2();
  ComputDistForContigs();
  stage_done("ComputDistForContigs done\n");
}

int vesk_main(int argc, char **argv) {
  if (argc < 2) {
    print_usage(argv[0]);
    return 1;
  }
  vesk_out::install_signal_cleanup();
  const char *R = argv[1];
  vesk_front(argc, argv);
  vesk_assemble();
  if (forescon) constraint_loop(R);
  PresentLayout(R);
  stage_done("PresentLayout done\n");
  int status = Show(R, bufsize_reads);
  stage_done("Show done\n");
  if (resultsfp) {
    close_output(resultsfp);
    resultsfp = nullptr;
  }
  // a run whose listing was lost has failed as well
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) fatal("Cannot write standard output.");
  close_info();
  commit_outputs();
  return status;
}

}  // namespace vesk
