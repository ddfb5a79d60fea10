#pragma once
// The pairwise dispatch: the dp_mode table that maps a mode name to an
// engine and its kind (1 local, 2 global, 3 multiple local, 4 domain), and
// pair_wise, the one entry through which every driver aligns two groups of
// rows of an Alignment. The table is built on first use and lives for the
// process; nothing here allocates memory for the caller but the Pair_call
// record, which frees its lists itself.

struct Alignment;
struct Constraint_list;
struct Sequence;

typedef int (*Pair_wise_func)(Alignment *A, int *ns, int **ls, Constraint_list *CL);

// The group sizes (size_count entries: 3 for a master-sequence call) and the
// two row lists of n + 1 ints (room for a master row after the members) of
// one pair_wise call, all 0.
struct Pair_call {
  int *ns;
  int **ls;
  Pair_call(int n, int size_count);
  ~Pair_call();
  Pair_call(const Pair_call &) = delete;
  Pair_call &operator=(const Pair_call &) = delete;
};

// ns: accounted group sizes (a third entry not -1 asks for the
// master-sequence call); ls: the two row lists. Returns the engine's score.
// After an engine that merges groups, every row of both groups must hold its
// residues and all must have one length; otherwise the run ends with a
// message naming the mode.
int pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// Why the dp_mode (or engine) of CL cannot merge the groups of a progressive
// alignment of nseq sequences (an engine that keeps a local segment, only
// scores or only fills a library, aligns two single sequences only, or an
// unknown mode): a text that follows the mode's name in a message; null when
// it can, and for the report modes of pair_wise_reports. check_progressive_engine ends the run with that message.
const char *progressive_engine_refusal(const Constraint_list *CL, int nseq);
void check_progressive_engine(const Constraint_list *CL, int nseq);
// 1 for the modes whose result is a report rather than merged rows: the
// diagnostic mode that prints a model and ends the run, and the modes of the
// top local alignments (gotoh_pair_wise_lalign prints them and ends the run,
// sim_pair_wise_lalign chains them to the alignment). The progressive
// drivers then never fork, so that the report is made once, in the run's
// own process.
int pair_wise_reports(const Constraint_list *CL);
// Looks a mode up by name (dp_mode, at least 100 characters, receives the
// table's name) or, without a name, by engine; *kind gets the row's kind.
// An unknown name with an unknown engine stops the run.
Pair_wise_func get_pair_wise_function(Pair_wise_func engine, char *dp_mode, int *kind);
// The result when one group's first row is empty; returns 0.
int empty_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL, int kind);
// Local-domain step: the reference sequence of seqs (its last with
// CL->packed_seq_index, else its first) as a new one-row alignment named
// "%s_%d_1" (a new alignment, free_aln) when A is null; otherwise appended to
// A as a last row named "%s_%d_%d" and aligned (group 2) against all earlier
// rows with pair_wise. The series number of the names counts the new
// alignments of the process. Returns the alignment.
Alignment *add_seq2aln(Constraint_list *CL, Alignment *A, Sequence *seqs);
// Debug check: every row i of A ungapped equals sequence i of CL->S; on the
// first difference prints it and ends the process with status 0. Returns 1.
int check_integrity(Alignment *A, Constraint_list *CL);
