#pragma once
// Template acquisition: attaches templates to every sequence of a set by
// one template mode. Named modes ("PDB", "BLAST", "PSIBLAST", "SSP", "TM",
// "RNA" ...) become script modes of the embedded generic method script;
// "SCRIPT_<script>" runs a fetching script (one run for the set, or one
// child per sequence when the "multi_core" setting holds "templates" and
// there is more than one processor) and reads the template list it writes;
// "SELF_<tags>" and "SEQFILE_<tag><file>" make templates of the sequences
// themselves or of a sequence file; a FASTA file name is a template list.
// Scripts run from an argument vector (no shell). Settings come from the
// run variables (set_blast_default_values sets the BLAST ones).
// Process-wide: the BLAST database of the run's own sequences (made once),
// the counter that numbers the template list files, the topology cache of
// alnpos2hmmtop_pred.

struct Alignment;
struct Fname;
struct Sequence;

// S with its templates, or null when a script left no template list.
Sequence *seq2template_seq(Sequence *S, const char *mode, Fname *F);
// The named modes, null-terminated.
extern const char *const named_template_modes[];
// 1 when seq2template_seq reads mode as a mode, not as the name of a template
// list: "" or "no_template", a named mode, a mode holding "SELF_", "SEQFILE_"
// or "SCRIPT_", or "MODE_" before such a mode or before an existing file.
int is_template_mode(const char *mode);
void set_blast_default_values();
// 1, or the run stops when the server's BLAST client is missing.
int check_blast_is_installed(const char *server);
// One sequence: its "BLAST" profile (the template's). Several: each
// profile is written to "<name>.prf" (the name made safe for a file
// name) and the run ends with status 0.
Alignment *seq2blast(Sequence *S);
char *seq2pdb(Sequence *S);                   // the first sequence's "_P_" template name, or null
char *seq2tmstruc(const char *seq);           // new string (vfree)
Alignment *aln2hmmtop_pred(Alignment *A);     // new (free_aln)
const char *alnpos2hmmtop_pred(Alignment *A, Alignment *P, int col, int kind);
// A sequence name as a file name that stays in its folder: '/', control
// characters and a leading '.' become '_' (new string, vfree).
char *name2file_word(const char *name);
