#pragma once
// Coding DNA aligned through its protein translations with frame shifts:
// the three-frame alignment of two DNA rows, the 30-state cDNA model (built
// once per process from the first list it sees and kept) and the layout of
// a state path on a band as a nucleotide alignment with codon columns.

struct Alignment;
struct Constraint_list;
struct Dp_Model;

// New six-row alignment (free_aln): rows 0-2 the translations of row
// ls[0][0] read from its nucleotides 1, 2 and 3 (stop 'o'), rows 3-5 those
// of row ls[1][0]; frame rows shorter than the first get one 'x'.
Alignment *dna_aln2_3frame_cdna_aln(Alignment *A, int *ns, int **ls);
// The cDNA model of CL's gap and frame-shift costs (free_dp_model).
Dp_Model *initialize_dna_dp_model(Constraint_list *CL);
// Runs the kept model on the band (copied) over the frame alignment B and
// lays the path out as the two DNA rows of A (Alignment.cdna_cache marks
// codon columns with 1); returns the path score. The frame rows are scored
// with CL's matrix, or with BLOSUM 62 (kept) when CL has none. More than two
// sequences in the groups stop the run.
int make_fasta_cdna_pair_wise(Alignment *A, Alignment *B, int *ns, int **ls, Constraint_list *CL, int *band);
// The cDNA method's own costs: gop -5, gep -1, frame shift f_gop -15, f_gep 0.
void set_cdna_costs(Constraint_list *CL);
// True for the dp_mode words of the cDNA engines.
bool is_cdna_dp_mode(const char *dp_mode);
// Releases the kept model and matrix.
void free_cdna_model(void);
