#pragma once
// The structure evaluation sub-program ("-other_pg" analyse_pdb, qarex,
// irmsd, trmsd or vemlor): its command line, the alpha-carbon traces of the
// alignment's sequences, and its modes: the iRMSD/QAREX report, the column
// trees ("msa2tree", "trmsd"), the distance-conservation score "drmsd" and
// the hand-over to the outside scorer vemlor; a list of structural repeats
// turned into a template file.
//
// Ownership: the parameters, the private list and the traces live until the
// process ends (never freed here); process_repeat returns a temporary name
// of the run.
struct Alignment;

// argv[0] is the "-other_pg" word. Returns 0; the modes vemlor, drmsd,
// msa2tree and trmsd end the process themselves.
int qarex(int argc, char **argv);
// A template file (">name _P_ file" per repeat) of the segments of the
// master structure that the rows of the repeat alignment cover.
char *process_repeat(const char *master_file, const char *repeat_file, const char *master_structure);
// The share of the defined intra-chain distances up to maximum_distance that
// the other chains keep within ratio (0 when no distance counts).
float drmsd(Alignment *A, float maximum_distance, float ratio);
