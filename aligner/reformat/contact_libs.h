#pragma once
// Contact libraries of a sequence set built from its templates: residues
// that touch in the "_P_" structures, or RNA base pairs of the "_F_" fold
// templates that the generic method script computes. A template list given
// as a set is attached first (written as FASTA to a temporary file of the
// run, read back by the template list mode). The fold methods reach the
// script through the environment (SEQ2TEMPLATE4_F_, PDB2TEMPLATE4_F_).
// Each function returns the library it was given, filled, or a new one on S
// when given none (free_constraint_list); the caller's S gains templates.
// Mode and input errors end the run with status 1.

struct Constraint_list;
struct Sequence;

// Structure contacts ("all", "best", "count", "closest": distance 1.2 when
// 0; "distances": 20) from the "_P_" templates, or the RNA folds of an RNA
// set for the modes null, "find_pair", "RNAplfold", "find_pair-p" and
// "x3dna-ssr". T (the template list) is required except for "RNAplfold".
Constraint_list *pdb2contacts(Sequence *S, Sequence *T, Constraint_list *CL, const char *mode, float dist);
// RNA base pairs of an RNA set (others: CL unchanged) folded by the mode
// (null: "RNAplfold"), or "join" for the "_F_" templates already attached.
Constraint_list *seq2contacts(Sequence *S, Sequence *T, Constraint_list *CL, const char *mode);
// The single mode-driven form: "find_pair" or "RNAplfold" folds, a structure
// contact mode reads the "_P_" structures; no mode prints the usage and ends
// the run with status 0.
Constraint_list *seq2distance_list_old(Sequence *S, Sequence *T, const char *mode, float dist);
