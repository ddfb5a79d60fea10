#pragma once
// Window and column-combination scans of the or_sar analysis: single
// columns, windows of growing width around every column, and all
// combinations of a few columns per compound ("_SMODE_" single, scan,
// scan_comp, scan_comp_old). Results go to standard output.
struct Alignment;

// Runs the scan named by "_SMODE_" and ends the run with status 0.
[[noreturn]] void or_scan(Alignment *A, Alignment *M, const char *parameters);
