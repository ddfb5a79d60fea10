/*
 * Checks the program header, command line and parameter text by catching the output in memory and
 * comparing it whole or by its two ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/program_info.h"
#include "stream_text.h"

TEST(ProgramInfo, InformationLines) {
  std::string s = stream_text([](FILE *f) { return print_program_information(f, "extra"); });
  EXPECT_EQ(s.rfind("# Results Produced with ZORVAK Version_7.31.a2f40d9 (2019-03-07 10:41:52 - Revision a2f40d9 - "
                    "Build 213)\n# ZORVAK is available from ",
                    0),
            0u);
  EXPECT_NE(s.find("\n# Register on: "), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 8), "# extra\n");
}

TEST(ProgramInfo, CommandLine) {
  set_command_line("zorvak -in a ");
  EXPECT_EQ(stream_text(print_command_line), "# Command Line: zorvak -in a  [PROGRAM:ZORVAK]\n");
  // Null replaces the stored text with an empty one, so nothing of the earlier command line
  // remains.
  set_command_line(nullptr);
  EXPECT_EQ(stream_text(print_command_line), "# Command Line:  [PROGRAM:ZORVAK]\n");
}

TEST(ProgramInfo, WarningModeAndParams) {
  EXPECT_EQ(set_warning_mode(13), 13);
  EXPECT_EQ(get_warning_mode(), 13);
  set_warning_mode(0);
  static const char text[] = "p=1";
  char buf[100] = {0};
  FILE *f = fmemopen(buf, sizeof(buf), "w");
  EXPECT_EQ(print_param(text, f), 1);
  // The same text is printed once; the repeat reports 0 and adds nothing.
  EXPECT_EQ(print_param(text, f), 0);
  // Closing flushes the stream; before that buf may still lack the text.
  fclose(f);
  EXPECT_STREQ(buf, "\nPARAMETERS: p=1\n");
}
