#pragma once
// The iRMSD and QAREX evaluation of a multiple alignment of chains with
// known structures: per aligned residue pair, the root mean square of the
// differences between the intra-chain alpha-carbon distances to the common
// structural neighbours (iRMSD) and the share of those distances that agree
// within md_threshold; the quantile and NiRMSD-minimisation filters; the
// pairwise, per-sequence and total figures of the report
// "QAREX_RESULT_FORMAT_02"; per-residue colour codes (0 to 9, 127 for none)
// in a score alignment.
//
// The alignment carries its traces through Alignment.CL (Constraint_list.
// ca_trace, one per sequence of Alignment.S, null for none); the parameters
// are the Pdb_param of the first sequence with a trace. Quotients whose
// divisor is 0 are reported as -1. Lower-case residues take no part.
//
// Ownership: analyse_pdb_residues returns a new table
// [row][row][residue][6] (free_arrayN(table, 4)); the filters change and
// return the table they are given. analyse_pdb returns EA.
#include <cstdio>

struct Alignment;
struct Constraint_list;
struct Pdb_param;

// Entry fields: [0] neighbours compared, [1] sum of |delta|, [2] neighbours
// with |delta| below md_threshold, [3] sum of delta^2, [4] iRMSD or -1.
float ****analyse_pdb_residues(Alignment *A, Constraint_list *CL, Pdb_param *param);
float ****quantile_qarex_filtration(Alignment *A, float ****table, Constraint_list *CL, Pdb_param *param,
                                    FILE *unused);
float ****irmsdmin_qarex_filtration(Alignment *A, float ****table, Constraint_list *CL, Pdb_param *param,
                                    FILE *unused);
// Writes the report to the file report ("stdout": standard output); EA (a
// copy of A) receives the colour codes, one more row after the last
// sequence row, the sequence scores, the alignment score and the header.
// Null when A carries no trace.
Alignment *analyse_pdb(Alignment *A, Alignment *EA, const char *report);
