#pragma once
// The editing steps of the reformatting tool that change the layout and
// order of an alignment, assemble alignments and blocks, select and trim
// sequences, change, mark or count residues, work on DNA, on structures and
// templates, and train matrices or simulate reads. Each connect_ function
// registers one family's handler with the step interpreter
// (set_reformat_step_family); connect_editing_steps registers them all.
// The handlers change the data sets in place; a set or alignment that a
// step replaces is freed when no data set still points to it.

void connect_layout_steps();
void connect_assembly_steps();
void connect_selection_steps();
void connect_residue_steps();
void connect_dna_steps();
void connect_structure_steps();
void connect_matrix_steps();
void connect_editing_steps();
