// Alignment runs of the built zorvak on the bundled examples: the type
// answer, the library phase and its saved library, the outputs of a run.
#include <gtest/gtest.h>

#include <string>

#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

TEST(AlignmentRun, TypeOnlyAnswersWithoutNewline) {
  Sandbox box;
  const Zorvak_run run = box.run({DATA + "/three.fa", "-type_only"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "PROTEIN");
}

TEST(AlignmentRun, LibraryOnlyWritesTheLibrary) {
  Sandbox box;
  const std::string lib = box.path("x.zv_lib");
  const Zorvak_run run = box.run({DATA + "/three.fa", "-method", "clustalo_pair", "-lib_only", "1", "-out_lib", lib});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = read_file(lib);
  EXPECT_EQ(text.compare(0, 19, "! ZV_LIB_FORMAT_01\n"), 0) << text;
  EXPECT_NE(text.find("\n3\nprot1 "), std::string::npos) << text;
  EXPECT_NE(run.err.find("#### File Type= ZVLIB           Format= zv_lib_format_01 Name= " + lib), std::string::npos)
      << run.err;
  // the default library name "no" computes the library and writes nothing
  const Zorvak_run quiet = box.run({DATA + "/three.fa", "-method", "clustalo_pair", "-lib_only", "1"});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err.find("File Type= ZVLIB"), std::string::npos);
}

TEST(AlignmentRun, InputErrors) {
  Sandbox box;
  struct Case {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"-seq", box.path("missing.fa")}, "missing.fa does not exist [FATAL]"},
      {{DATA + "/three.fa", "-output", "bogus_format"}, "bogus_format is not a valid format [FATAL:ZORVAK]"},
      {{DATA + "/three.fa", "-maxnseq", "2"}, "Number of sequences (3) exceeds the allowed maximum (2)"},
      {{DATA + "/three.fa", "-maxlen", "10"}, "SEQUENCES TOO LONG [Longuest="},
      {{DATA + "/three.fa", "-master", "1"}, "1 defines an invalid mode for -master"},
      {{DATA + "/three.fa", "-evaluate"}, "When using -evaluate, Provide a multiple sequence alignment"},
  };
  for (const Case &c : cases) {
    const Zorvak_run run = box.run(c.args);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.err;
  }
}

}  // namespace
