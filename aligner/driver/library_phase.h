// Second phase of an alignment run: the run's options copied into the
// library record, the library built from the tagged inputs, the gap
// penalties, the scoring mode, the saved library ("-out_lib", "-lib_only"),
// the library's processing, reference values, distance matrix, sequence
// weights and quadruplet sequences. The record stays in the Run_state.
#pragma once

#include <string>

struct Alignment;
struct Run_state;

// -1 to go on with the alignment phase, else the run's status ("-lib_only"
// returns 0).
int library_phase(Run_state *R);

// The "-infile" alignment that distance_matrix_mode "aln" and msa_mode
// "precomputed" take their distances from: read on the first call and kept
// in R->infile_aln (an empty "-infile" ends the run). take_infile_aln hands
// it over; the caller frees it with free_aln.
Alignment *infile_aln(Run_state *R);
Alignment *take_infile_aln(Run_state *R);

// From about this many sequences of one family, the default method may
// align less accurately than the k-means mode: the candidate column pairs
// of a merge gather library paths through every sequence outside the two
// groups, and on some families those of the added members blur them.
constexpr int KMEANS_MORE_ACCURATE_NSEQ = 300;
// The run's input as the commands of the advice name it: its one sequence
// file ("<sequences.fa>" when it reads several or none) and whether the
// sequences are proteins (then the fast aligner's command has -a).
struct Advice_input {
  std::string seq_file;
  bool protein;
};
// The commands that align the input with the modes made for large sets,
// one a line, each indented by two blanks: the k-means mode; then, unless
// only_kmeans, the quick mode where it takes nseq sequences and the fast
// aligner with its own finder (the fastest).
std::string large_set_commands(const Advice_input &input, int nseq, bool only_kmeans);
// The lines shown at the start of a run of the default method on nseq
// sequences of these lengths whose estimated time on `processors` (ten
// minutes or more) or memory (2 GB or more) is large, naming the modes made
// for large sets, or whose number reaches KMEANS_MORE_ACCURATE_NSEQ, naming
// the k-means mode, with the commands that run them on the input; empty for
// any other set.
std::string large_set_advice(const Advice_input &input, int nseq, const int *len, int processors);

// The fast aligner's CPU seconds a sequence on proteins of about 125
// residues (0.47 to 0.56 on 200 to 1,000 sequences of one family): with
// its default BLAST+ diagonal finder, which starts BLAST+ once or more a
// merge, and with "-b ktup" (0.002 to 0.004 on 200 to 10,000 sequences),
// which scores the same there.
constexpr double RAPSEL_BLAST_SECONDS_PER_SEQ = 0.5;
constexpr double RAPSEL_KTUP_SECONDS_PER_SEQ = 0.004;
// Its memory a sequence (the oligomer features of its guide tree), for
// either finder.
constexpr double RAPSEL_BYTES_PER_SEQ = 40000;
// The refusal of a library of nseq sequences that would take `need` bytes,
// more than `ceiling` (e.g. "the 24.0 GB of this machine"): the commands of
// the modes made for large sets, and what the fast aligner takes for these
// sequences.
std::string library_refusal(const Advice_input &input, int nseq, double need, const std::string &ceiling);
// A duration for a user: "40 s", "7 minutes", "14 hours", "3 days".
std::string rough_duration(double seconds);
