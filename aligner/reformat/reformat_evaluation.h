#pragma once
// The reformatting tool's evaluation, statistics and weighting steps
// ("evaluate", "evaluate3D", "evaluateGroup", "evaluateTree", "aln2hitMat",
// "mat2cmp", "sp_evaluate", "lat_evaluate", "tree", "color", "aln2cons",
// "aln2conservation", "aln2resindex", "aln2voronoi", "species_weight",
// "msa_weight"): connect_evaluation_steps registers their family handler.
// Steps of the family that this build lacks end the run as not available.
// "evaluate", "evaluate3D" and "evaluateTree" replace the score input's
// alignment and sequences by new ones ("evaluate3D" leaves its trees on the
// target's alignment and a contact library it builds as the target's
// library); "evaluateGroup" the target's alignment by a copy of its scored
// tree list; "aln2cons" the target's by the consensus; "aln2voronoi" and
// "msa_weight" give the target a new sequence set carrying the weights; the
// others only print, set environment variables or end the run.
void connect_evaluation_steps(void);
