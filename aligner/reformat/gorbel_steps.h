#pragma once
// The gorbel steps of the reformatting tool: one handler for the "gorbel"
// step family that runs the gorbel sequence actions (msa/gorbel_actions.h)
// and the matrix training (pairwise/gorbel_train.h) on the data sets and
// keeps their result (sequences, alignment or tree). connect_gorbel_steps
// registers it with the step interpreter.
struct Reformat_step;

void gorbel_step(Reformat_step *step);
void connect_gorbel_steps(void);
