// Last phase of an alignment run: the action (aligning by the "-msa_mode"
// strategy, or evaluating, converting, ...), the post-processing and
// evaluation of the alignment, the outputs and their report, the
// phylogenetic tree, split and trim, templates and the end of the run
// (output listing, tip, command line, memory, program information).
// The alignment, its evaluation and the guide tree stay in the Run_state.
#pragma once

struct Run_state;

// Returns the run's status.
int align_phase(Run_state *R);

// Ends the run, before the library is built, when "-dp_mode" names an
// engine that cannot give the alignment (or domain alignment) the action
// asks for.
void refuse_unusable_dp_mode(Run_state *R);
