#pragma once
// The reformatting tool's step interpreter: modify_data matches one step
// name (an optional leading digit 1, 2 or 3 picks the data set it works on),
// applies the entry rule and hands the step to its family. Families register
// their handler with set_reformat_step_family; a step whose family has no
// handler yet ends the run naming the step as not available.
// Nothing here owns data: steps change the data sets in place.
#include "reformat/output_dispatch.h"

enum Reformat_family {
  REFORMAT_LAYOUT,      // alignment layout and order
  REFORMAT_ASSEMBLY,    // alignment assembly and blocks
  REFORMAT_SELECTION,   // sequence selection and trimming
  REFORMAT_RESIDUES,    // residue case, marking and counting
  REFORMAT_DNA,         // DNA steps
  REFORMAT_TREES,       // tree steps
  REFORMAT_EVALUATION,  // evaluation, statistics and weighting
  REFORMAT_OVERALN,     // over-alignment
  REFORMAT_STRUCTURE,   // structure, RNA and templates
  REFORMAT_ACTIVITY,    // sequence-activity analysis
  REFORMAT_MATRIX,      // matrix training, matrices from alignments, read simulation
  REFORMAT_GORBEL,      // gorbel sequences: matrices, alignments, trees, sorting
  REFORMAT_SAR,         // sequence-activity (SAR) analyses
  REFORMAT_N_FAMILIES
};

// One step as a family handler sees it: the name without its digit, the
// chosen target and other data set, all three data sets, the words (word 0 is
// the name as given; words at or beyond n read as "") and the settings.
struct Reformat_step {
  const char *name;
  Sequence_data_struc *target;
  Sequence_data_struc *other;
  Sequence_data_struc *first;
  Sequence_data_struc *second;
  Sequence_data_struc *score;
  char **words;
  int n;
  Action_data_struc *settings;
};
typedef void (*Reformat_step_fn)(Reformat_step *step);

void set_reformat_step_family(Reformat_family family, Reformat_step_fn fn);
// The family of a step name, or -1 for an unknown name.
int reformat_step_family(const char *name);
const char *reformat_family_name(int family);
// The i-th step name in matching order, null past the last.
const char *reformat_step_name(int i);

void modify_data(Sequence_data_struc *first, Sequence_data_struc *second, Sequence_data_struc *score, char **words,
                 int n, Action_data_struc *settings);
