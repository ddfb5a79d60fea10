// The quantile sub-program: splits a file of (index, value) lines at a
// quantile of the values and prints the top or the bottom part.
// argv[0] is the word "quantile", argv[1] the file ("stdin" for the standard
// input), argv[2] the quantile (0 to 1), argv[3] optionally "top" or
// "bottom". Returns the number of entries read.
#pragma once

int quantile(int argc, char **argv);
