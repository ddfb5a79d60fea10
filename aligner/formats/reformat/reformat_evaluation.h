#pragma once
// The reformatting tool's evaluation steps ("evaluate", "aln2hitMat",
// "mat2cmp", "sp_evaluate", "lat_evaluate", "tree", "color"):
// connect_evaluation_steps registers their family handler. Steps of the
// family that this build lacks end the run as not available.
// "evaluate" replaces the score input's alignment and sequences by new
// ones; the others only print, set environment variables or end the run.
void connect_evaluation_steps(void);
