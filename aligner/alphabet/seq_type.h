#pragma once
// Sequence type detection ("PROTEIN", "DNA", "RNA" or "UNKNOWN") for a
// string, a list of strings and a Sequence set (an Alignment's type is
// get_aln_type, alnutil/aln_residues.h), and the two
// run-wide words: the run's sequence type and the run's mode.
// Process state: the remembered type (the last guess for a non-empty
// string, used to type short strings), the stored type and the stored mode;
// none is ever freed, and they carry over between runs of one process.

struct Sequence;

// New accounted string of 1025 characters (caller vfrees).
char *get_string_type(const char *s);
// Type of the n strings joined; new accounted string of 100 characters.
char *get_array_type(int n, char **list);
// Empties the remembered type: the next short string is typed by its own
// letters, as at the start of a process.
void forget_remembered_type(void);
// Sets S->type from its strings; returns S (null stays null).
Sequence *get_sequence_type(Sequence *S);
// The same, only when S->type is empty.
Sequence *fast_get_sequence_type(Sequence *S);

// The stored words (process-wide buffers of 100 characters; never freed).
char *store_seq_type(const char *type);  // null ends the run
char *retrieve_seq_type(void);
char *unset_seq_type(void);
char *store_mode(const char *mode);  // null ends the run
char *retrieve_mode(void);
char *unset_mode(void);

// General form: SET copies word, GET changes nothing, UNSET empties;
// returns the stored string. Other modes end the run.
enum { ZV_SET = 44, ZV_UNSET = 45, ZV_GET = 50 };
char *set_seq_type(int mode, const char *word);
char *set_mode(int mode, const char *word);
