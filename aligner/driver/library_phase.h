// Second phase of an alignment run: the run's options copied into the
// library record, the library built from the tagged inputs, the gap
// penalties, the scoring mode, the saved library ("-out_lib", "-lib_only"),
// the library's processing, reference values, distance matrix, sequence
// weights and quadruplet sequences. The record stays in the Run_state.
#pragma once

struct Run_state;

// -1 to go on with the alignment phase, else the run's status ("-lib_only"
// returns 0).
int library_phase(Run_state *R);
