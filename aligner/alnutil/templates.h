#pragma once
// Sequence templates: the X_template record (one template of one sequence),
// the eight tags and their names, the accessors through which the aligner
// reads templates, the template flag strings, the template list lines of a
// set, and the listing or removal of template files. The fill functions
// that read template files and the template modes are in alnfiles.
// A sequence's Template holder (records/sequence.h) points to its records;
// holders own nothing (duplicate_sequence and add_sequence share records).
// A record owns its texts and its payload (sets of "_S_", "_G_", "_T_",
// "_E_", the profile of "_R_"): free_X_template, or free_seq_templates for
// every record of a set. Text fields are sized to their content.
#include <cstdio>

struct Alignment;
struct Sequence;

struct X_template {
  char *seq_name;         // sequence the template belongs to
  char *template_type;    // the tag
  char *template_format;  // format word of the template file
  char *template_name;    // PDB identifier, file name or sequence name
  char *template_file;    // file that holds the template ("" when none)
  char *P;                // "_P_": PDB identifier of the structure
  Sequence *S;            // "_S_": the sequence read from template_file
  Alignment *R;           // "_R_": the profile
  Sequence *G;            // "_G_": the genomic sequence
  Sequence *T;            // "_T_": topology strings
  Sequence *E;            // "_E_": secondary-structure strings
};

// Display name, short name (list file names) and first tag contained.
const char *template_type2type_name(const char *s);
const char *template_type2short_type_name(const char *s);
const char *string_contains_template_tag(const char *s);

// New record: template_name is the word after the first occurrence of tag
// in str (all of str without the tag); the tag's payload left empty.
X_template *fill_X_template(const char *name, const char *str, const char *tag);
X_template *free_X_template(X_template *X);  // returns null
// Frees every record of the set (its own and its profiles' member sets')
// and empties the holders; for the owner of the records.
Sequence *free_seq_templates(Sequence *S);
// Stores X in the tag's slot of sequence i (X's tag); returns X.
X_template *set_seq_template(Sequence *S, int i, X_template *X);

X_template *seq_has_template(Sequence *S, int i, const char *tag);
int seq2n_template(Sequence *S, const char *tag);
int seq2n_X_template(Sequence *S, const char *tag);  // "_P_" "_F_" "_S_" "_R_" "_G_", or "_*_"
// key: "template_file", "template_name", "seq_name", "pdb_id" (with "_P_"),
// "A" (with "_R_": the profile's address as decimal text in a buffer that
// the next such call overwrites).
char *seq2T_value(Sequence *S, int i, const char *key, const char *tag);
char *seq2P_template_file(Sequence *S, int i);
char *seq2P_pdb_id(Sequence *S, int i);
char *seq2T_template_string(Sequence *S, int i);
char *seq2E_template_string(Sequence *S, int i);
void *seq2U_template(Sequence *S, int i);
Sequence *seq2template_type(Sequence *S);

FILE *display_X_template(X_template *X, FILE *fp);
FILE *display_sequence_templates(Sequence *S, int i, FILE *fp);

// The list lines (">name _P_ file _R_ file _G_ file") of S, and of the
// members of its profiles, into file (a new temporary name when null).
char *seq2template_file(Sequence *S, char *file);
int seq2template_file2(Sequence *S, const char *file, const char *mode);
// mode "remove" (delete the files) or "display" (list them among the run's
// output files); any other mode ends the run.
int handle_X_template_files(X_template *X, const char *mode);
Sequence *handle_seq_template_file(Sequence *S, const char *mode);
Sequence *display_seq_template_files(Sequence *S);
Sequence *vremove_seq_template_files(Sequence *S);
