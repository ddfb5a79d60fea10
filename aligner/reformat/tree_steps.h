#pragma once
// The tree steps of the reformatting tool: one handler for the "tree" step
// family that hands each step's data to the tree tools of trees and keeps
// the result in the data sets (the tree, the sequences or the alignment).
// connect_tree_steps registers it with the step interpreter. Trees that a
// step replaces are freed; reports go to standard output.
struct Reformat_step;

void tree_step(Reformat_step *step);
void connect_tree_steps(void);
