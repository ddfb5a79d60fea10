// The driver: options, inputs and the stages in their fixed order.
#include "pipeline.h"

#include "assem.h"
#include "clipping.h"
#include "common.h"
#include "constraints.h"
#include "input.h"
#include "layout.h"
#include "output.h"
#include "outputs.h"
#include "overlap.h"

#include <new>

namespace vesk {

static void stage_done(Assembly &a, const char *line) {
  std::fputs(line, a.log.infop);
  check_info(a);
}

void vesk_front(Assembly &a, int argc, char **argv) {
  const char *R = argv[1];
  parse_options(a, argc, argv);
  read_reads(a, R);
  // every input is open, and every output looked at, before any file is made
  open_inputs(a, R);
  a.reads.istherequal = ReadQual(a, R);
  ReadConstraints(a, R);
  clip_reads(a);
  build_matrix(a.opt, a.scoring.overmatrix, true);
}

void clip_reads(Assembly &a) {
  Options &opt = a.opt;
  opt.gapfac += extrapen;
  opt.mismatch -= extrapen;
  build_matrix(opt, a.scoring.clipmatrix, false);
  INIT(a, a.reads.maxreadlen);
  MAKE(a);
  if (a.reads.istherequal) TagPolyBase(a);
  DoClipping(a, a.scoring.clipmatrix, 300);
  opt.gapfac -= extrapen;
  opt.mismatch += extrapen;
}

void vesk_assemble(Assembly &a) {
  ComputeOverlap(a, a.scoring.overmatrix, 300);
  stage_done(a, "ComputeOverlap done\n");
  IdentifyChimeras(a);
  stage_done(a, "IdentifyChimeras done\n");
  RemovePoorOverlaps(a);
  stage_done(a, "RemovePoorOverlaps done\n");
  ASSEM(a);
  stage_done(a, "ASSEM done\n");
  MakeOverlapList2(a);
  ComputDistForContigs(a);
  stage_done(a, "ComputDistForContigs done\n");
}

// The stages on one record, from the options to the committed results.
static int vesk_run(Assembly &a, int argc, char **argv) {
  const char *R = argv[1];
  vesk_front(a, argc, argv);
  vesk_assemble(a);
  if (a.cons.forescon) constraint_loop(a, R);
  PresentLayout(a, R);
  stage_done(a, "PresentLayout done\n");
  int status = Show(a, R, a.reads.bufsize_reads);
  stage_done(a, "Show done\n");
  if (a.results.resultsfp) {
    close_output(a.results.resultsfp);
    a.results.resultsfp = nullptr;
  }
  // a run whose listing was lost has failed as well
  check_stream(stdout, "standard output");
  close_info(a);
  commit_outputs();
  return status;
}

int vesk_main(int argc, char **argv) {
  make_standard_descriptors_safe();
  if (argc < 2) {
    print_usage(argv[0]);
    return 1;
  }
  vesk_out::install_signal_cleanup();
  Assembly a;
  try {
    return vesk_run(a, argc, argv);
  } catch (const std::bad_alloc &) {
    ran_out_of_memory(a);
  }
}

}  // namespace vesk
