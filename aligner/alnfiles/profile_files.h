#pragma once
// Profiles read from files: the profile of a sequence (made from the
// sequence itself when it has none), templates fetched for the members of
// profiles, alignments whose profile rows are expanded after reading the
// templates of a mode, profile files added to a set as one row, and one
// representative sequence per group of alignment files.
// Ownership: the profiles belong to the template records of the set they
// are attached to; thread_profile_files2aln consumes A when it expands it;
// aln2sub_seq returns a new alignment and its new set (free_aln, then
// free_sequence).

struct Alignment;
struct Fname;
struct Sequence;

Alignment *seq2profile(Sequence *S, int i);
// Null as soon as the templates of one profile's members cannot be fetched.
Sequence *profile_seq2template_seq(Sequence *S, const char *mode, Fname *F);
Alignment *thread_profile_files2aln(Alignment *A, const char *mode, Fname *F);
// S grown by one row named after the file, carrying the profile (expand set).
Sequence *add_prf2seq(const char *file, Sequence *S);
// argc 1: a group file ('>' lines); more: one group of the arguments. The
// first word of a group names an alignment file, which is read and deleted.
Alignment *aln2sub_seq(Alignment *A, int argc, char **argv);
