#pragma once
// Column-based structural trees: for every column of an alignment of
// chains with known structures, a UPGMA tree of the rows whose distance is
// how badly the intra-chain alpha-carbon distances from the column's
// residues to the residues of all other columns agree; the list of the
// column trees ("%s.struc_tree.list"), their consensus by the outside
// consense ("%s.struc_tree.consense_output") and the bootstrap consensus
// ("%s.struc_tree.consensus"), and the alignment coloured by how well each
// column tree agrees with the consensus ("%s.struc_tree.html"), all named
// after the run name.
//
// The traces come through Alignment.CL (Constraint_list.ca_trace); the
// parameters are those of the first sequence with a trace.
struct Alignment;
struct Fname;
struct Pdb_param;

// Never returns: ends the process with status 0 after its outputs (or
// after its message when no tree or no consensus can be made), with status
// 1 when fewer than two rows have a structure. EA is not used.
int msa2struc_dist(Alignment *A, Alignment *EA, Fname *run_name, int gapped, int min_ncol);
// The column tree (free_tree), or null when a pair of rows has no
// measurable residue pair; both tables are cleared either way.
struct tnode *trmsdmat2tree(float **sums, int **counts, Alignment *A);
// 1 when the residues of the row at columns c1 and c2 can be measured
// (positions: residue numbers from aln2pos_simple, <= 0 at gaps).
int pair_res_suitable4trmsd(int row, int c1, int c2, Alignment *A, int **positions, Pdb_param *param,
                            struct Constraint_list *list);
