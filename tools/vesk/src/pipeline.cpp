// The driver: options, inputs and the stages in their fixed order.
#include "vesk.h"

namespace vesk {

int vesk_main(int argc, char **argv) {
  if (argc < 2) {
    print_usage(argv[0]);
    return 1;
  }
  const char *R = argv[1];
  parse_options(argc, argv);
  read_reads(R);
  istherequal = ReadQual(R);

  gapfac += extrapen;
  mismatch -= extrapen;
  build_matrix(clipmatrix, false);
  INIT(maxreadlen);
  MAKE();
  if (istherequal) TagPolyBase();
  DoClipping(clipmatrix, 300, clipfilename);
  gapfac -= extrapen;
  mismatch += extrapen;
  build_matrix(overmatrix, true);

  std::fclose(infop);
  infop = nullptr;
  return 0;
}

}  // namespace vesk
