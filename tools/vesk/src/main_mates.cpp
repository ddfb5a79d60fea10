/*
 * Passes the command line to mates_main and returns its exit status.
 */
#include "mates.h"

int main(int argc, char **argv) { return vesk_mates::mates_main(argc, argv); }
