#pragma once
// The reformatting tool's evaluation, statistics and weighting steps
// ("evaluate", "aln2hitMat", "mat2cmp", "sp_evaluate", "lat_evaluate",
// "tree", "color", "aln2cons", "aln2conservation", "aln2resindex",
// "aln2voronoi", "species_weight", "msa_weight"): connect_evaluation_steps
// registers their family handler. Steps of the family that this build
// lacks end the run as not available.
// "evaluate" replaces the score input's alignment and sequences by new
// ones; "aln2cons" the target's by the consensus; "aln2voronoi" and
// "msa_weight" give the target a new sequence set carrying the weights; the
// others only print, set environment variables or end the run.
void connect_evaluation_steps(void);
