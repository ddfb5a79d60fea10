#pragma once
// Residue contacts from alpha-carbon traces: atom contacts of two residues
// (surface distances with the atoms' van der Waals radii), the five contact
// tables ("all", "count", "best", "closest" and, in ca_trace.h, "distances"),
// intra-sequence contact libraries in the library text format, and the
// distance maps of a sequence's structures ("#Distance_map_format_01").
//
// Ownership: the contact tables are new len x len float tables (free_float);
// pdb2lib returns out_file, or a temporary name of the run (never freed by
// the caller); struc2nb returns the marking table of the sequence, owned
// here and valid until a call for another sequence.
struct Atom;
struct Ca_trace;
struct Sequence;

// Atom contacts (greedy one-to-one pairs of atoms with a surface distance
// below t) of the residues of two alpha-carbons; 0 when they are more than
// 30 Angstrom apart.
int residues2contacts(Atom *ca1, Atom *ca2, float t);
float **trace2contacts(Ca_trace *T, float t);          // "all"
float **trace2count_contacts(Ca_trace *T, float t);    // "count"
float **trace2best_contacts(Ca_trace *T, float t);     // "best"
float **trace2closest_contacts(Ca_trace *T, float t);  // "closest"; t not used

// The contact library of every sequence with a _P_ template; an unknown
// mode ends the run with status 1 before anything is written.
char *pdb2lib(Sequence *S, const char *mode, float t, const char *out_file);

// Appends the distance map of the structure named after "_P_ " in
// template_text to out_file; returns the marking table of the sequence.
char **struc2nb(const char *name, const char *sequence, const char *template_text, float t, const char *atoms,
                const char *out_file);
// The maps of every structure of the template description on the standard
// output (output null or holding "fasta": one marked row per residue with
// a structure); returns 0.
int struclist2nb(const char *name, const char *sequence, const char *templates, float t, const char *atoms,
                 const char *output);
