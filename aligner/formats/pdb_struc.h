#pragma once
// Structure files by name: resolution of a name to a local PDB file (the name,
// the name with ".pdb", or an identifier found by the "extract_from_pdb"
// script in the local structure copy, put into the cache directory), segment
// files, the identifier inside a file, and a structure's sequence as a
// one-record Sequence set, or its chains' sequences (free_sequence). Answers are remembered for the
// process. No network: a structure that is not local is not found.

struct Sequence;

// Resolved file name (owned here, valid until the next call) or null.
char *is_pdb_struc(const char *name);
// Makes name resolve to file from now on (a structure template of a
// sequence whose name is no structure name of its own).
void remember_pdb_struc(const char *name, const char *file);
// Resolved (or segment) file name owned here; ends the run when a name
// beginning with 'P' cannot be resolved, or a segment cannot be cut.
char *get_pdb_struc(const char *name, int start, int end);
int is_pdb_name(const char *name);
char *get_pdb_id(const char *file);     // new string (vfree)
char *fix_pdb_file(const char *name);   // new string (vfree)
char *get_pdb_file(const char *file);   // new string (vfree) or null
Sequence *get_pdb_sequence_from_field(const char *file, const char *field);
Sequence *get_pdb_sequence(const char *file);
// Every chain of a structure (its SEQRES records, else its ATOM records) as
// a record of its own, named after the structure (its identifier, else the
// file's name without folder and extension) and, when it holds several
// chains, "_" and the chain ('_' for a blank chain); a new set
// (free_sequence), null with a warning when the file holds no chain.
Sequence *get_pdb_chains(const char *file);
