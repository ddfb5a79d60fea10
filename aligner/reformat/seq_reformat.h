#pragma once
// The reformatting sub-program "-other_pg seq_reformat": reads up to three
// inputs, runs the "+name" steps, renames and writes up to two outputs.
// argv[0] is the sub-program word; the data sets live until the process ends.
int seq_reformat(int argc, char **argv);
// The help text (standard output).
void print_seq_reformat_help();
