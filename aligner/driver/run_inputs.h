// First phase of an alignment run: the tagged input list, the run name, the
// action, the output names, the sequence set and its checks, the type
// answers, the library record, the master sequences and the templates.
// Everything made here is kept in the Run_state (free_run_state releases
// it); fatal conditions end the process.
#pragma once

struct Run_state;

// -1 to go on with the library phase, else the run's status ("-type_only"
// returns 0, "-get_type" 1).
int run_inputs(Run_state *R);
