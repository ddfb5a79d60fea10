/*
 * Passes the command line to vesk_main and returns its exit status.
 */
#include "pipeline.h"

int main(int argc, char **argv) { return vesk::vesk_main(argc, argv); }
