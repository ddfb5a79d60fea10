#pragma once
// Over-alignment steps and output of the reformatting tool: the cleaning of
// the target alignment ("aln2overaln", "overaln_param"), its accuracy
// against a reference ("overaln"), over a list of alignment pairs
// ("overaln_list") and over a grid of settings ("overaln_list_scan"), and
// the "overaln" output names. The settings come from the step's words and
// from the run's variables ("overaln_threshold", ..., "exon_boundaries").
// A target alignment that a step replaces is freed when no data set still
// uses it; the output works on the copy main_output hands it.
#include <string>

#include "reformat/output_dispatch.h"

void connect_overaln_steps();

// Cleans A (the dispatcher's copy; its all-gap columns go and its residues
// are upper-cased) with the mode the name or "overaln_mode" gives, exon
// boundaries from second's alignment or the "exon_boundaries" file, and
// writes the result as Clustal to file.
void output_overaln(Sequence_data_struc *second, Alignment *A, const std::string &name, const char *file);
