#pragma once
// Profiles: alignments attached to a sequence as its "_R_" template (the
// sequence's residues are the profile's consensus). Queries on the profiles
// of a set, the column counts of a profile (Alignment.P), and the expansion
// of profile rows into their members, for an alignment and for the score
// alignment that goes with it. Reading profile files is alnfiles.
// Ownership: profiles belong to their template records. expand_aln and
// expand_number_aln consume their argument when they return a new
// alignment (free_aln); aln2profile rebuilds A.P, which A owns.

struct Alignment;
struct Sequence;

Alignment *seq2R_template_profile(Sequence *S, int i);  // null without one
int prf_in_seq(Sequence *S);
// The "_P_" template file of the first profile member that has one.
char *profile2P_template_file(Sequence *S, int i);
// n plus the members of the listed rows' profiles (n 0: every row).
int sub_aln2nseq_prf(Alignment *A, int n, int *rows);
Alignment *aln2profile(Alignment *A);
// Rows whose profile has Alignment.expand set are replaced by the profile's
// rows, gapped where the row is: plain rows first, then the members of each
// expanded row in row order. A itself when no row expands.
Alignment *expand_aln(Alignment *A);
// The score alignment numbers expanded in step with master; a score
// alignment with fewer rows than the master ends the run.
Alignment *expand_number_aln(Alignment *master, Alignment *numbers);
