// Option table of an alignment run and the declaration loop.
#include "driver/option_table.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "alnfiles/template_fetch.h"
#include "alphabet/matrices.h"
#include "base/arrays.h"
#include "system/cl_param.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/output_report.h"
#include "base/program_info.h"
#include "base/strings.h"
#include "methods/method_table.h"
#include "system/output_open.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

// Reads the command line of a run by walking one ordered table: a row is declared with its type,
// default and limits, its value is stored under the row's index, and its effect on settings,
// environment or log follows at once. Row order is part of the logic, because conditions and
// effects look at values of earlier rows and some rows write into the value of another.
// declare_options drives the walk, with declare_row reading and apply_effect acting.
// declare_run_options must create the storage first, and free_run_options releases it.
const Option_row option_table[] = {
    {"-no_error_report", "D", 1, "1", "1", "any", "any", "no error report on a crash"},
    {"-parameters", "R_F", 1, "NULL", "stdin", "any", "any", "file whose text is inserted into the argument list"},
    {"-mode", "S", 100, "unspecified", "HARD_CODED", "any", "any", "mode words"},
    {"-special_mode", "S", 100, "unspecified", "HARD_CODED", "any", "any", "mode words, after those of \"-mode\""},
    {"-zorvak_defaults", "R_F", 1, "NULL", "NULL", "any", "any", "its presence asks for the defaults file"},
    {"-type_only", "FL", 1, "0", "1", "any", "any", "answer the sequence type and stop; skips the modes; log to \"/dev/null\""},
    {"-check_type", "FL", 0, "0", "1", "any", "any", "check the type word against the residues"},
    {"-type", "S", 1, "", "", "any", "any", "sequence type: raw for the modes, normalised, passed to the reader, copied into the set"},
    {"-version", "FL", 1, "0", "1", "any", "any", "print the version line and return 0"},
    {"-score", "FL", 1, "0", "1", "any", "any", "action \"-evaluate\" (same value as \"-evaluate\")"},
    {"-evaluate", "FL", 1, "0", "1", "any", "any", "declared only when \"-score\" is not set, into the same value"},
    {"-genepred", "FL", 1, "0", "1", "any", "any", "action: gene-prediction evaluation"},
    {"-convert", "FL", 1, "0", "1", "any", "any", "action: conversion"},
    {"-quiet", "W_F", 1, "stderr", "/dev/null", "any", "any", "log stream file"},
    {"-debug", "D", 1, "0", "1", "0", "2", "0 puts \"ERRORFILE_4_ZORVAK=NO\" into the environment, 2 puts \"DEBUG_TMP_FILE=1\""},
    {"-clean", "S", 1, "no", "all", "any", "any", "cleaning of cache, lock and temporary directories, then exit 0"},
    {"-check_configuration", "FL", 1, "0", "1", "any", "any", "return 0 at once"},
    {"-update", "FL", 1, "0", "1", "any", "any", "update check against the update address, then exit with its result"},
    {"-full_log", "S", 1, "NULL", "full_log", "any", "any", "at the end of the run the full log is written to the named file"},
    {"-genepred_score", "S", 1, "nsd", "", "any", "any", "library setting genepred_score"},
    {"-run_name", "S", 1, "NULL", "", "any", "any", "run name, path included"},
    {"-mem_mode", "S", 1, "mem", "", "any", "any", "\"disk\": the library record gets a temporary file as backing store; also passed to the library reader"},
    {"-extend", "D", 1, "1", "1", "any", "any", "library setting extend_jit and library setting extend_threshold"},
    {"-extend_mode", "S", 1, "very_fast_triplet", "", "any", "any", "scoring mode; an \"RNA\" template switches it to \"rna2\""},
    {"-max_n_pair", "D", 1, "10", "3", "any", "any", "library setting max_n_pair"},
    {"-seq_name_for_quadruplet", "S", 200, "all", "", "any", "any", "quadruplet sequences"},
    {"-compact", "S", 1, "default", "default", "any", "any", "kept in the library record (library setting compact_mode)"},
    {"-clean", "S", 1, "no", "shadow", "any", "any", "second declaration of the same word; kept in the library record (library setting clean_mode)"},
    {"-do_self", "FL", 0, "0", "1", "any", "any", "library setting do_self"},
    {"-do_normalise", "D", 1, "1000", "1000", "-10000", "10000", "library setting normalise; local-domain scale default"},
    {"-template_file", "S", 1000, "", "stdin", "any", "any", "template sources"},
    {"-setenv", "S", 2, "0", "1", "any", "any", "value not used; puts every \"-setenv\" name and value pair into the environment at initialisation"},
    {"-template_mode", "S", 1000, "", "stdin", "any", "any", "appended to the \"-template_file\" values"},
    {"-flip", "D", 1, "0", "50", "0", "100", "run setting \"flip\""},
    {"-remove_template_file", "D", 1, "0", "1", "any", "any", "run setting \"remove_template_file\"; at the end 0 lists the template files, any other value removes them"},
    {"-profile_template_file", "S", 1000, "", "stdin", "any", "any", "profile templates"},
    {"-in", "S", 2000, "", "stdin", "any", "any", "tagged input list"},
    {"-seq", "S", 1000, "", "stdin", "any", "any", "\"S\" inputs; the first value also serves \"-convert\" and the run name"},
    {"-aln", "S", 1000, "", "stdin", "any", "any", "\"A\" inputs"},
    {"-method_limits", "S", 1000, "", "", "any", "any", "method limits"},
    {"-method", "S", 1000, "", "", "any", "any", "\"M\" inputs; BLAST database preparation"},
    {"-lib", "S", 1000, "", "stdin", "any", "any", "\"L\" inputs"},
    {"-profile", "S", 2000, "", "", "any", "any", "\"R\" inputs after \"FILE::\" expansion"},
    {"-profile1", "S", 1, "", "", "any", "any", "\"R\" input"},
    {"-profile2", "S", 1, "", "", "any", "any", "\"R\" input"},
    {"-pdb", "S", 200, "", "", "any", "any", "structures to fetch"},
    {"-relax_lib", "D", 1, "1", "1", "any", "any", "number of relaxation rounds"},
    {"-filter_lib", "D", 1, "0", "10", "any", "any", "filter threshold, 0 = none; library setting filter_lib"},
    {"-shrink_lib", "D", 1, "0", "1", "any", "any", "number of shrink rounds"},
    {"-out_lib", "W_F", 1, "no", "default", "any", "any", "library file name; \"-evaluate\" forces \"no\""},
    {"-out_lib_mode", "S", 1, "primary", "extended", "any", "any", "a value containing \"extended\" saves the processed, extended library"},
    {"-lib_only", "D", 1, "0", "1", "any", "any", "stop after the library"},
    {"-outseqweight", "W_F", 1, "no", "default", "any", "any", "file for the sequence weights"},
    {"-dpa", "FL", 0, "0", "1", "any", "any", "not used"},
    {"-seq_source", "S", 1, "ANY", "", "any", "any", "passed to the sequence and library readers"},
    {"-cosmetic_penalty", "D", 1, "0", "0", "any", "any", "gap penalties when \"-gapopen\" and \"-gapext\" are 0"},
    {"-gapopen", "D", 1, "0", "", "any", "any", "gap opening; guide-tree computation"},
    {"-gapext", "D", 1, "0", "", "any", "any", "gap extension; guide-tree computation"},
    {"-fgapopen", "D", 1, "0", "", "any", "any", "library setting f_gop"},
    {"-fgapext", "D", 1, "0", "", "any", "any", "library setting f_gep"},
    {"-nomatch", "D", 1, "0", "0", "any", "any", "library setting nomatch and run setting \"nomatch\""},
    {"-newtree", "W_F", 1, "default", "", "any", "any", "guide-tree file"},
    {"-tree", "W_F", 1, "NO", "default", "any", "any", "phylogenetic-tree file; \"NO\" writes none"},
    {"-usetree", "R_F", 1, "NULL", "NULL", "any", "any", "guide tree to read"},
    {"-tree_mode", "S", 1, "nj", "nj", "any", "any", "library setting tree_mode"},
    {"-distance_matrix_mode", "S", 1, "ktup", "idscore", "any", "any", "library setting distance_matrix_mode; \"cscore\" computes the matrix at once"},
    {"-distance_matrix_sim_mode", "S", 1, "idmat_sim1", "idmat_sim1", "any", "any", "library setting distance_matrix_sim_mode"},
    {"-quicktree", "FL", 0, "0", "1", "any", "any", "sets \"-distance_matrix_mode\" to \"very_fast\""},
    {"-outfile", "W_F", 1, "default", "", "any", "any", "output file names; screen copy rule"},
    {"-maximise", "FL", 0, "1", "1", "any", "any", "library setting maximise; guide-tree computation"},
    {"-output", "S", 200, "aln,html", "1", "any", "any", "output formats"},
    {"-len", "D", 1, "0", "100", "any", "any", "value not used (the second \"-len\" reads the same values)"},
    {"-infile", "R_F", 1, "", "", "any", "any", "alignment input or conversion source"},
    {"-matrix", "S", 1, "default", "default", "any", "any", "library setting matrix_name when non-empty"},
    {"-tg_mode", "D", 1, "1", "0", "any", "any", "library setting tg_mode: 0 penalise terminal gaps with both costs, 1 gap opening only, 2 no penalty"},
    {"-profile_mode", "S", 1, "cw_profile_profile", "cw_profile_profile", "any", "any", "library setting profile_mode"},
    {"-profile_comparison", "S", 1, "profile", "full50", "any", "any", "library setting profile_comparison"},
    {"-dp_mode", "S", 1, "linked_pair_wise", "cfasta_pair_wise", "any", "any", "library setting dp_mode; with \"-fennic\", \"cfasta_pair_wise\" becomes \"domain_pair_wise\""},
    {"-ktuple", "D", 1, "1", "1", "any", "any", "library setting ktup, at least 2 for DNA and RNA"},
    {"-ndiag", "D", 1, "0", "10", "any", "any", "library setting ndiag"},
    {"-diag_threshold", "D", 1, "0", "10", "any", "any", "library setting diagonal_threshold"},
    {"-diag_mode", "D", 1, "0", "1", "any", "any", "library setting diag_mode: 0 the whole diagonal, 1 the best match"},
    {"-sim_matrix", "S", 1, "torvanel", "idmat", "any", "any", "library setting sim_matrix"},
    {"-transform", "S", 1, "", "", "any", "any", "sequence transformation"},
    {"-extend_seq", "FL", 0, "0", "1", "any", "any", "extend and reduce the sequences"},
    {"-outorder", "S", 1, "input", "input", "any", "any", "output order: \"input\", \"aligned\" or a file of names"},
    {"-inorder", "S", 1, "aligned", "input", "any", "any", "\"aligned\" sorts the names alphabetically before the library is built"},
    {"-seqnos", "S", 1, "off", "on", "any", "any", "\"on\", \"On\" or \"ON\" add residue numbers"},
    {"-case", "S", 1, "keep", "upper", "any", "any", "output case"},
    {"-cpu", "D", 1, "0", "0", "any", "any", "not used"},
    {"-ulimit", "D", 1, "-1", "0", "-1", "any", "memory limit in megabytes; -1 (default) checks the library against the machine's memory, 0 lifts that check"},
    {"-maxnseq", "D", 1, "-1", "0", "-1", "any", "maximum number of sequences, -1 none"},
    {"-maxlen", "D", 1, "-1", "-1", "-1", "any", "maximum sequence length, -1 none"},
    {"-sample_dp", "D", 1, "0", "1", "0", "2", "non-zero puts \"SAMPLE_DP_4_ZORVAK=%d\" into the environment"},
    {"-weight", "S", 1, "default", "default", "any", "any", "library weight: a number is applied with set_weight4constraint_list; passed to the library reader; \"no\" skips sequence weighting"},
    {"-seq_weight", "S", 1, "no", "zorvak", "any", "any", "sequence weighting scheme"},
    {"-align", "FL", 0, "1", "1", "any", "any", "action: align (on by default)"},
    {"-fennic", "FL", 0, "0", "1", "any", "any", "action: local domains"},
    {"-domain", "FL", 0, "0", "1", "any", "any", "declared only when \"-fennic\" is not set, into the same value"},
    {"-start", "D", 1, "0", "1", "any", "any", "local-domain start"},
    {"-len", "D", 1, "0", "1", "any", "any", "local-domain length"},
    {"-scale", "D", 1, "0", "1", "any", "any", "local-domain scale; 0 means minus the normalisation factor / 20"},
    {"-fennic_interactive", "FL", 0, "0", "1", "any", "any", "local-domain interactive flag"},
    {"-method_evaluate_mode", "S", 1, "default", "default", "any", "any", "library setting method_evaluate_mode"},
    {"-evaluate_mode", "S", 1, "triplet", "dali", "any", "any", "library setting evaluate_mode and the final evaluation"},
    {"-get_type", "FL", 1, "0", "1", "any", "any", "print the computed type and return 1"},
    {"-clean_aln", "D", 1, "0", "1", "0", "1", "realign weak portions; cleared with a matrix, \"-evaluate\" or \"-genepred\""},
    {"-clean_threshold", "D", 1, "1", "1", "any", "any", "threshold of \"-clean_aln\""},
    {"-clean_iteration", "D", 1, "1", "1", "any", "any", "rounds of \"-clean_aln\""},
    {"-clean_evaluate_mode", "S", 1, "zorvak_fast", "zorvak_fast", "any", "any", "evaluation mode of \"-clean_aln\""},
    {"-extend_matrix", "FL", 0, "0", "1", "any", "any", "action: write the unaligned set"},
    {"-prot_min_sim", "D", 1, "40", "20", "any", "any", "run setting \"prot_min_sim\"; library setting prot_blast"},
    {"-prot_max_sim", "D", 1, "90", "100", "any", "any", "run setting \"prot_max_sim\"; library setting prot_blast"},
    {"-prot_min_cov", "D", 1, "40", "0", "any", "any", "run setting \"prot_min_cov\"; library setting prot_blast"},
    {"-pdb_type", "S", 1, "d", "d", "any", "any", "run setting \"pdb_type\""},
    {"-pdb_min_sim", "D", 1, "35", "35", "any", "any", "run setting \"pdb_min_sim\"; library setting pdb_blast"},
    {"-pdb_max_sim", "D", 1, "100", "0", "any", "any", "run setting \"pdb_max_sim\"; library setting pdb_blast"},
    {"-pdb_min_cov", "D", 1, "50", "25", "any", "any", "run setting \"pdb_min_cov\"; library setting pdb_blast"},
    {"-pdb_blast_server", "W_F", 1, "EBI", "default", "any", "any", "library setting pdb_blast server"},
    {"-blast", "W_F", 1, "", "", "any", "any", "BLAST server; when empty \"-blast_server\" is declared into the same value; \"env\" takes the environment variable \"blast_server_4_ZORVAK\"; run setting \"blast_server\"; library setting prot_blast server"},
    {"-blast_server", "W_F", 1, "EBI", "default", "any", "any", "declared only when \"-blast\" is empty, into the same value"},
    {"-pdb_db", "W_F", 1, "pdb", "default", "any", "any", "\"env\" takes \"pdb_db_4_ZORVAK\"; run setting \"pdb_db\"; library setting pdb_blast database"},
    {"-protein_db", "W_F", 1, "uniprot", "default", "any", "any", "\"env\" takes \"protein_db_4_ZORVAK\"; run setting \"prot_db\"; library setting prot_blast database"},
    {"-method_log", "W_F", 1, "no", "default", "any", "any", "method log; run setting \"method_log\""},
    {"-struc_to_use", "S", 200, "", "stdin", "any", "any", "library setting struc_to_use"},
    {"-cache", "W_F", 1, "use", "update", "any", "any", "cache directory: \"use\", \"ignore\", \"no\", \"update\", \"local\" or a directory"},
    {"-align_pdb_param_file", "W_F", 1, "no", "no", "any", "any", "library setting align_pdb_param_file"},
    {"-align_pdb_hasch_mode", "W_F", 1, "hasch_ca_trace_bubble", "hasch_ca_trace_bubble", "any", "any", "library setting align_pdb_hasch_mode"},
    {"-external_aligner", "S", 1, "NO", "seqan_zorvak", "any", "any", "outside aligner (library setting param)"},
    {"-msa_mode", "S", 1, "tree", "tree", "any", "any", "alignment strategy"},
    {"-master", "S", 1, "no", "_LONG_n_100_kmeans_", "any", "any", "master sequences"},
    {"-blast_nseq", "D", 1, "0", "0", "0", "any", "library setting n_master when not 0"},
    {"-lalign_n_top", "D", 1, "10", "10", "any", "any", "library setting lalign_n_top"},
    {"-iterate", "D", 1, "0", "100", "any", "any", "non-zero refits the rows once"},
    {"-trim", "D", 1, "0", "1", "any", "any", "trimming; a non-zero value also sets \"-split\" when that is 0"},
    {"-split", "D", 1, "0", "1", "any", "any", "split the set into groups"},
    {"-trimfile", "S", 1, "default", "", "any", "any", "trimmed set file; \"default\" means \"%s.trim.%s\""},
    {"-split", "D", 1, "0", "1", "any", "any", "second declaration of the same word (reset to 0 first, then read again)"},
    {"-split_nseq_thres", "D", 1, "0", "1", "any", "any", "library setting split_nseq_thres"},
    {"-split_score_thres", "D", 1, "0", "1", "any", "any", "library setting split_score_thres"},
    {"-check_pdb_status", "D", 1, "0", "1", "any", "any", "library setting check_pdb_status; template listing in the log"},
    {"-clean_seq_name", "D", 1, "0", "1", "any", "any", "not used"},
    {"-seq_to_keep", "S", 200, "NULL", "", "any", "any", "sequences to keep when trimming: one file, or names"},
    {"-dpa_master_aln", "S", 1, "", "", "any", "any", "not used"},
    {"-dpa_maxnseq", "D", 1, "0", "50", "any", "any", "group size of the \"groups\" strategy of \"-msa_mode\""},
    {"-dpa_min_score1", "D", 200, "", "", "0", "100", "not used"},
    {"-dpa_min_score2", "D", 200, "", "", "0", "100", "not used"},
    {"-dpa_keep_tmpfile", "FL", 1, "0", "1", "any", "any", "not used (declared into the value of \"-version\", which is read earlier)"},
    {"-dpa_debug", "D", 1, "0", "1", "0", "1", "not used (declared into the value of \"-version\", which is read earlier)"},
    {"-multi_core", "S", 1, "templates_jobs_relax_msa_evaluate", "templates_jobs_relax_msa_evaluate", "any", "any", "run setting \"multi_core\" when non-empty; library setting multi_core"},
    {"-n_core", "D", 1, "0", "0", "0", "100", "run setting \"n_core\" when non-zero (reset to 0 before reading)"},
    {"-max_n_proc", "D", 1, "0", "0", "0", "100", "when non-zero, the number of cores in place of \"-n_core\" (reset to 0 before reading)"},
    {"-lib_list", "S", 1, "", "default", "any", "any", "library setting lib_list"},
    {"-prune_lib_mode", "S", 1, "5", "5", "any", "any", "run setting \"prune_lib_mode\""},
    {"-tip", "S", 1, "none", "all", "any", "any", "tips at the end of the run"},
    {"-rna_lib", "S", 1, "", "", "any", "any", "library setting rna_lib"},
    {"-no_warning", "D", 1, "0", "1", "0", "1", "not used by the aligner"},
    {"-run_local_script", "D", 1, "0", "1", "0", "1", "run setting \"run_local_script\""},
    {"-plugins", "S", 1, "default", "", "any", "any", "value not used; reads \"-plugins\" from the command line at initialisation"},
    {"-proxy", "S", 1, "unset", " ", "any", "any", "run setting \"cl_proxy\" unless \"unset\"; also reads the word at initialisation"},
    {"-email", "S", 1, "", "", "any", "any", "when it contains an at sign (an e-mail address): run setting \"email\" and \"cl_email\"; also reads the word at initialisation"},
    {"-clean_overaln", "D", 1, "0", "1", "any", "any", "overaligned-region treatment of the alignment and its evaluation"},
    {"-overaln_param", "S", 10, "NULL", "", "any", "any", "not used"},
    {"-overaln_mode", "S", 1, "", "", "any", "any", "run setting \"overaln_mode\" when non-empty"},
    {"-overaln_model", "S", 1, "", "", "any", "any", "run setting \"overaln_model\" when \"-overaln_mode\" is non-empty"},
    {"-overaln_threshold", "D", 1, "0", "", "any", "any", "run setting \"overaln_threshold\""},
    {"-overaln_target", "D", 1, "0", "", "any", "any", "run setting \"overaln_target\""},
    {"-overaln_P1", "D", 1, "0", "", "any", "any", "run setting \"overaln_P1\" when non-zero (reset to 0 before reading)"},
    {"-overaln_P2", "D", 1, "0", "", "any", "any", "run setting \"overaln_P2\" when non-zero (reset to 0 before reading)"},
    {"-overaln_P3", "D", 1, "0", "", "any", "any", "run setting \"overaln_P3\" when non-zero (reset to 0 before reading)"},
    {"-overaln_P4", "D", 1, "0", "", "any", "any", "run setting \"overaln_P4\" when non-zero (reset to 0 before reading)"},
    {"-exon_boundaries", "S", 1, "", "", "any", "any", "run setting \"exon_boundaries\" when non-empty; an existing file adds its cleaned sequences as input"},
    {"-dump", "S", 1, "no", "", "any", "any", "unless \"no\": run setting \"dump_output_file\" and \"dump_output_file_list\" get new temporary names and \"dump\" the value"},
    {"-display", "D", 1, "100", "-1", "any", "any", "run setting \"display\" when non-zero (set to 100 before reading)"},
};

const int option_table_size = sizeof option_table / sizeof option_table[0];

// The list is built on the first call and kept for the life of the process. The returned pointer
// stays valid because the vector does not grow again after that.
const char *const *whole_value_options() {
  static std::vector<const char *> names;
  if (names.empty()) {
    for (int i = 0; i < option_table_size; i++)
      if (!strcmp(option_table[i].type, "R_F") || !strcmp(option_table[i].type, "W_F"))
        names.push_back(option_table[i].name);
    // text options whose one value may name a file
    for (const char *name : {"-run_name", "-profile1", "-profile2", "-outorder", "-inorder"}) names.push_back(name);
    // Callers get a bare pointer without a length, so this null is their only sign of the end.
    names.push_back(nullptr);
  }
  return names.data();
}

// Starts from the rows typed as written files and removes those whose value is not a file. A new
// "W_F" row is therefore taken for an output of the run unless its name is added to not_files.
const char *const *run_output_options() {
  static std::vector<const char *> names;
  if (names.empty()) {
    // "W_F" rows whose value names a server, a database, a folder or a setting
    static const char *const not_files[] = {"-pdb_blast_server", "-blast", "-blast_server", "-pdb_db",
                                            "-protein_db", "-cache", "-align_pdb_param_file",
                                            "-align_pdb_hasch_mode"};
    for (int i = 0; i < option_table_size; i++) {
      const Option_row &r = option_table[i];
      bool file = !strcmp(r.type, "W_F");
      for (const char *n : not_files) file = file && strcmp(r.name, n) != 0;
      // Comparing the first index of the name with i keeps one entry for a word that is declared
      // twice.
      if (file && option_index(r.name) == i) names.push_back(r.name);
    }
    // text options whose value names a file the run writes
    for (const char *name : {"-full_log", "-trimfile", "-dump"}) names.push_back(name);
    names.push_back(nullptr);
  }
  return names.data();
}

namespace {

// Its address is used as a mark as well: word_meaning compares r.is_word with it to tell method
// rows from the others, so each method row has to point at this same function.
int method_word(const char *value) { return is_built_in_method(value); }

// A count or a mode of "-master" ("_LONG_n_100_kmeans_", "_N_25_" ...).
int master_word(const char *value) { return value[0] == '_' || is_number(value); }

// When a row has a test function, that function alone decides and the word list is not consulted.
// This is how "-master" accepts a plain number or "_N_25_" although its list holds a single word.
bool is_word_of_row(const Word_option &r, const char *word) {
  if (r.is_word) return r.is_word(word);
  for (const char *const *w = r.words; *w; w++)
    if (!strcmp(*w, word)) return true;
  return false;
}

}  // namespace

// The rows are set up on the first call and end with a null option, which the loops over them rely
// on. "-in" has two rows told apart by tag, "M" for methods and "X" for matrices. The 0 or 1 is
// file_first: only rows with 1 let decided_word put a file in place of the word.
const Word_option *word_options() {
  static const char *const outorder[] = {"input", "aligned", nullptr};
  static const char *const seq_weight[] = {"zorvak", nullptr};  // "no" is never a file
  // The word is taken from the "-master" row of the option table, so a change of its stand-alone
  // value there is followed here.
  static const char *const master[] = {option_table[option_index("-master")].alone, nullptr};
  static const Word_option rows[] = {
      {"-method", "", built_in_method_names(), 1, method_word},
      {"-in", "M", built_in_method_names(), 1, method_word},
      {"-outorder", "", outorder, 1, nullptr},
      {"-master", "", master, 1, master_word},
      {"-matrix", "", matrix_names(), 0, nullptr},
      {"-in", "X", matrix_names(), 0, nullptr},
      {"-seq_weight", "", seq_weight, 0, nullptr},
      {nullptr, nullptr, nullptr, 0, nullptr},
  };
  return rows;
}

// Only rows without a tag count, so the answer for "-in" is 0 whatever the value: its words are
// known by tag and left to decided_word. A null option or value also gives 0.
int is_option_word(const char *option, const char *value) {
  for (const Word_option *r = word_options(); option && value && r->option; r++)
    if (!strcmp(r->option, option) && !r->tag[0] && is_word_of_row(*r, value)) return 1;
  return 0;
}

namespace {

// What the word of a row names when no file is read in its place.
std::string word_meaning(const Word_option &r, const char *word) {
  if (r.is_word == method_word) return std::string("the built-in method ") + word;
  return std::string("the word ") + word + " of " + r.option;
}

}  // namespace

// Settles whether a value means a known word or a file, and returns the value to use from then on.
// Known words come first: the user's own file of that name wins and is returned as a path, and
// without one the value comes back unchanged. Only a value that is no known word goes on to the
// methods folder. A null value gives an empty string.
std::string decided_word(const char *option, const char *value) {
  if (!option || !value || !value[0]) return value ? value : "";
  for (const Word_option *r = word_options(); r->option; r++) {
    if (strcmp(r->option, option) || !r->file_first) continue;
    const size_t t = strlen(r->tag);
    const char *word = nullptr;
    // The tagged reading is tried first. For "-in" and "Mslow_pair" the tag length t is 1, so the
    // word tested is "slow_pair"; the bare value "slow_pair" fails the tag comparison and is
    // tested whole in the next branch.
    if (!strncmp(value, r->tag, t) && is_word_of_row(*r, value + t)) word = value + t;
    else if (is_word_of_row(*r, value)) word = value;  // an untagged word of "-in"
    if (!word) continue;
    const std::string meaning = word_meaning(*r, word);
    if (!own_file_at_word(word, meaning.c_str())) return value;
    // The set lasts as long as the process, so a word is warned about once, even when several
    // command lines of one batch use it.
    static std::set<std::string> said;
    if (said.insert(word).second)
      fprintf(stderr, "\nWARNING: %s is a file of yours: it is read in place of %s\n", word, meaning.c_str());
    // The part before the word, if any, is kept and the word becomes a path: "Mslow_pair" turns
    // into "M./slow_pair", and "slow_pair" into "./slow_pair". With the slash in it the value no
    // longer equals the bare word.
    return std::string(value, (size_t)(word - value)) + "./" + word;
  }
  // a method of the user's methods folder, named without its folder
  const bool in = !strcmp(option, "-in");
  // For "-in" only a value with the "M" tag is looked up in the folder, while any value of
  // "-method" is.
  if ((in && value[0] == 'M') || !strcmp(option, "-method")) {
    const char *word = in ? value + 1 : value;
    // A name with a slash already says where the file is, and a file that exists under the value,
    // with or without its tag, takes precedence over the folder.
    if (word[0] && !strchr(word, '/') && !check_file_exists(value) && !check_file_exists(word)) {
      std::string in_dir = get_methods_4_zorvak();
      // The slash is added only when the folder does not end in one. With folder "/m" and value
      // "Mfoo" the path tested is "/m/foo" and the result is "M/m/foo", so the tag survives in
      // front of the path.
      if (in_dir.empty() || in_dir.back() != '/') in_dir += '/';
      in_dir += word;
      if (check_file_exists(in_dir.c_str())) return std::string(value, (size_t)(word - value)) + in_dir;
    }
  }
  return value;
}

namespace {

// The first letter is enough: "S", "R_F" and "W_F" rows hold strings, which leaves "D" for numbers
// and "FL" for flags. A new type that begins with one of these letters would get text storage.
bool is_text_type(const char *type) { return type[0] == 'S' || type[0] == 'R' || type[0] == 'W'; }

// Gives at least one slot, so that text[0] and num[0] exist even for a row that declares 0 values.
// Allocation and release both use this count and have to agree on it.
int slots(const Option_row &r) { return r.max_values > 0 ? r.max_values : 1; }

// Words of the driver's own messages and checks.
const char *first_text(const Option_value &v) { return (v.text && v.text[0]) ? v.text[0] : ""; }

// Replaces the first value with a copy of the text. The old string is freed before the copy is
// made, so the text must not point into it, and the row must be a text row with its array
// allocated.
void set_first_text(Option_value &v, const char *text) {
  vfree(v.text[0]);
  size_t n = strlen(text) + 1;
  v.text[0] = static_cast<char *>(vcalloc(n, 1));
  memcpy(v.text[0], text, n);
  // A row that had no value so far now counts one, so loops that run up to v.n see the new text.
  if (v.n < 1) v.n = 1;
}

// Where a row's values go: rows that share the value of an earlier option.
int storage_row(int i) {
  const char *name = option_table[i].name;
  if (!strcmp(name, "-evaluate")) return option_index("-score");
  if (!strcmp(name, "-domain")) return option_index("-fennic");
  if (!strcmp(name, "-blast_server")) return option_index("-blast");
  // The values of these two rows land on "-version", whose test in declare_options comes at the
  // "-update" row, before either of them is declared.
  if (!strcmp(name, "-dpa_keep_tmpfile") || !strcmp(name, "-dpa_debug")) return option_index("-version");
  // Only the second "-split" row is redirected. The first one falls through to its own index, so
  // both readings end up in one value.
  if (!strcmp(name, "-split") && i == option_index("-split", 1)) return option_index("-split");
  return i;
}

// Rows declared only under a condition on an earlier value.
bool row_is_declared(Run_options *o, int i) {
  // The conditions read the value of the earlier row, so "-score", "-fennic" and "-blast" must
  // stand above their partners in the table. Skipping the partner protects the shared value: once
  // "-score" is set, reading an absent "-evaluate" has no chance to write over it.
  const char *name = option_table[i].name;
  if (!strcmp(name, "-evaluate")) return !run_option(o, "-score")->set;
  if (!strcmp(name, "-domain")) return !run_option(o, "-fennic")->set;
  // "-blast" has an empty default, so without that option "-blast_server" is declared and its
  // default "EBI" becomes the server.
  if (!strcmp(name, "-blast_server")) return option_text(o, "-blast")[0] == '\0';
  return true;
}

// The help of a list option says how its values are split.
std::string usage_text(const Option_row &r) {
  std::string usage = r.usage ? r.usage : "";
  // The sentence is added for text rows that take more than one value; number lists do not get it.
  if (is_text_type(r.type) && r.max_values > 1)
    usage += "; a list: values split at blanks, newlines, \",\", \";\" and \"=\"";
  return usage;
}

// Reads one option through get_cl_param and stores the result. The flag own.set belongs to row i
// itself, while the values go to the storage row s, which is a different row for options that
// share a value.
void declare_row(int argc, char **argv, Run_options *o, int i) {
  const Option_row &r = option_table[i];
  const std::string usage = usage_text(r);
  Option_value &own = o->value[i];
  const int s = storage_row(i);
  Option_value &into = o->value[s];
  const Option_row &into_row = option_table[s];
  void *dest;
  // The kind of storage written to is picked here. A flag writes into the set field; for other
  // rows the type of the storage row decides, because only that row's arrays are looked at later.
  if (!strcmp(r.type, "FL")) {
    dest = &into.set;
  } else if (is_text_type(into_row.type)) {
    dest = into.text;
  } else if (!strcmp(into_row.type, "FL")) {
    dest = &into.set;
  } else {
    dest = into.num;
  }
  // The first "-split" row has already left a number here. It is cleared so that the second
  // reading starts from 0 and not from the earlier result.
  if (s != i && !strcmp(r.name, "-split")) into.num[0] = 0;
  int count = get_cl_param(argc, argv, &o->log, r.name, &own.set, r.type, 1, r.max_values, usage.c_str(), dest,
                           r.def, r.alone, r.min, r.max);
  // values taken from the default are counted too
  if (!count && !own.set && r.def && strcmp(r.def, "NULL") && r.max_values > 0) {
    int n = 0;
    char **tokens = get_list_of_tokens(r.def, nullptr, &n);
    free_char(tokens, -1);
    count = n < r.max_values ? n : r.max_values;
  }
  // A sharing row that read nothing leaves the count of the earlier row alone; a row with its own
  // storage always records its count, 0 included.
  if (s == i || count) into.n = count;
  // For a sharing row that is not a flag, presence is copied to the storage row, so a test on the
  // earlier option sees it. Flag rows wrote that field directly as their value.
  if (s != i && !strcmp(r.type, "FL")) into.set = own.set;
}

// The values of the input options on the argument list, each also without
// its first character (a tag letter), for the outputs opened while the
// options are declared.
std::vector<std::string> input_values(int argc, char **argv) {
  // These options are picked out of the raw arguments because rows such as "-in" and "-seq" come
  // later in the table than "-quiet" and "-full_log", so their values are not stored yet when
  // those outputs are checked.
  static const char *const inputs[] = {"-in",       "-seq",    "-aln", "-infile",         "-profile",   "-profile1",
                                       "-profile2", "-lib",    "-usetree", "-exon_boundaries", "-parameters"};
  std::vector<std::string> values;
  for (int i = 1; i < argc; i++) {
    bool input = false;
    for (const char *name : inputs) input = input || !strcmp(argv[i], name);
    // Values run up to the next argument that starts with "-" and is not followed by a digit, so
    // "-5" still counts as a value. The cast is needed because isdigit is undefined for negative
    // char values.
    for (int j = i + 1; input && j < argc && !(argv[j][0] == '-' && !isdigit((unsigned char)argv[j][1])); j++) {
      values.push_back(argv[j]);
      // "Sseqs.fa" is stored both as it stands and as "seqs.fa", since it is not known here
      // whether the first letter is a tag. An empty argument has no character to drop and is
      // stored once.
      if (argv[j][0]) values.push_back(argv[j] + 1);
    }
  }
  return values;
}

// An output opened or named while the options are read, checked as every
// output of the run before anything is written.
void refuse_log_over_input(int argc, char **argv, const char *option, const char *name) {
  const std::vector<std::string> values = input_values(argc, argv);
  // The pointers refer to the strings in values, so they are collected only after that vector is
  // complete and must not be used once it is gone.
  std::vector<const char *> inputs;
  for (const std::string &v : values) inputs.push_back(v.c_str());
  refuse_output_over_input(option, name, inputs.data(), (int)inputs.size());
  refuse_unwritable_output(name);
}

void store_int_when(const char *name, int value, bool when) {
  if (when) set_int_variable(name, value);
}

// The comparison respects case, which is why the "-case" list spells out "upper", "Upper" and
// "UPPER".
bool is_word_of(const char *value, std::initializer_list<const char *> words) {
  for (const char *w : words)
    if (!strcmp(value, w)) return true;
  return false;
}

// The separator goes in front of each word but the first, so "input" and "aligned" give "input,
// aligned".
std::string joined_words(std::initializer_list<const char *> words) {
  std::string list;
  for (const char *w : words) list += std::string(list.empty() ? "" : ", ") + w;
  return list;
}

// The option, the rejected value and the accepted ones appear in one message, and the run ends
// with EXIT_FAILURE.
void refuse_value(const char *name, const char *value, const std::string &what_it_takes) {
  printf_exit(EXIT_FAILURE, stderr, "\n%s %s is unknown: use %s [FATAL:%s]\n", name, value, what_it_takes.c_str(),
              PROGRAM);
}

// A value outside the words an option knows ends the run naming the option
// and its words (and what else it takes, when other is given).
void refuse_unknown_word(const char *name, const char *value, std::initializer_list<const char *> words,
                         const char *other = nullptr) {
  if (is_word_of(value, words)) return;
  std::string list = joined_words(words);
  // With words "no" and "zorvak" and other set to "an existing weight file", the user reads "use
  // no, zorvak or an existing weight file".
  if (other) list += std::string(" or ") + other;
  refuse_value(name, value, list);
}

// Each template source is a template mode or an existing file.
void refuse_unknown_template_sources(const char *name, const Option_value &v) {
  // Only the counted values are checked. The default of both template options is empty and counts
  // 0 values, so a run without templates passes straight through.
  for (int k = 0; k < v.n; k++) {
    const char *value = v.text[k];
    if (!value || is_template_mode(value) || check_file_exists(value)) continue;
    // The list is put together only after a value has failed, with the mode names taken from
    // named_template_modes so that the message follows that table.
    std::string list = "an existing template list file, no_template";
    for (const char *const *w = named_template_modes; *w; w++) list += std::string(", ") + *w;
    refuse_value(name, value, list + ", SELF_<tags>, SEQFILE_<tag><file> or SCRIPT_<script>");
  }
}

// Each value of a word-or-file option as decided_word decides it.
void decide_words(const char *name, Option_value &v) {
  for (int k = 0; k < v.n && v.text; k++) {
    // Empty slots are skipped, because decided_word would turn a null into an empty string and the
    // slot would then look filled.
    if (!v.text[k]) continue;
    const std::string decided = decided_word(name, v.text[k]);
    // An unchanged value keeps its memory. Otherwise the decided string is a separate copy, so the
    // old slot can be freed before the new one is filled.
    if (decided == v.text[k]) continue;
    vfree(v.text[k]);
    v.text[k] = static_cast<char *>(vcalloc(decided.size() + 1, 1));
    memcpy(v.text[k], decided.c_str(), decided.size() + 1);
  }
}

// What the run does with a value right after it is read.
void apply_effect(int argc, char **argv, Run_options *o, int i) {
  // Called once per declared row, directly after declare_row, and not at all for a help request.
  // The value used is that of row i itself, so options that write into another row's value fetch
  // that row by name.
  const char *name = option_table[i].name;
  Option_value &v = o->value[i];
  // Flag and text rows have no number array, so num then tells whether the flag is set or the
  // option was given.
  const int num = v.num ? v.num[0] : v.set;
  if (!strcmp(name, "-quiet")) {
    // "-type_only" stands above "-quiet" in the table, so its value is known here. The log name is
    // replaced before declare_options opens the stream at the "-update" row.
    if (run_option(o, "-type_only")->set) set_first_text(v, "/dev/null");
  } else if (!strcmp(name, "-method") || !strcmp(name, "-in") || !strcmp(name, "-master")) {
    decide_words(name, v);
  } else if (!strcmp(name, "-debug")) {
    // 0 is the declared default, so a run without "-debug" also puts this word into the
    // environment. The value 1 changes neither variable.
    if (num == 0) cputenv("ERRORFILE_4_ZORVAK=NO");
    else if (num == 2) cputenv("DEBUG_TMP_FILE=1");
  } else if (!strcmp(name, "-full_log")) {
    // the log from here on is kept and written to the file at the end
    if (v.set && v.text[0] && v.text[0][0]) {
      // The name is checked now although the file is written at the end, so a clash with an input
      // is found before the alignment work starts.
      refuse_log_over_input(argc, argv, name, v.text[0]);
      // This row comes after "-update", where the log stream is opened. Moved above it, the stream
      // returned here would be replaced by that opening.
      o->log = keep_full_log(o->log);
    }
  } else if (!strcmp(name, "-flip") || !strcmp(name, "-remove_template_file") || !strcmp(name, "-nomatch") ||
             !strcmp(name, "-prot_min_sim") || !strcmp(name, "-prot_max_sim") || !strcmp(name, "-prot_min_cov") ||
             !strcmp(name, "-pdb_min_sim") || !strcmp(name, "-pdb_max_sim") || !strcmp(name, "-pdb_min_cov") ||
             !strcmp(name, "-run_local_script") || !strcmp(name, "-overaln_threshold") ||
             !strcmp(name, "-overaln_target")) {
    // The setting has the option's name without its dash, "-flip" becoming "flip". Renaming one of
    // these options would therefore rename the setting its readers ask for.
    set_int_variable(name + 1, num);
  } else if (!strcmp(name, "-pdb_type") || !strcmp(name, "-prune_lib_mode")) {
    set_string_variable(name + 1, first_text(v));
  } else if (!strcmp(name, "-quicktree")) {
    // The shorthand overrides an explicit "-distance_matrix_mode", because that row was read
    // earlier in the table.
    if (v.set) set_first_text(*run_option(o, "-distance_matrix_mode"), "very_fast");
  } else if (!strcmp(name, "-ulimit")) {
    // Only -1 leaves the memory limit alone; 0 is passed on, since it has a meaning of its own.
    if (num != -1) set_max_mem(num);
  } else if (!strcmp(name, "-sample_dp")) {
    if (num) cputenv("SAMPLE_DP_4_ZORVAK=%d", num);
  } else if (!strcmp(name, "-blast_server") || (!strcmp(name, "-blast") && first_text(v)[0])) {
    // Both options work on the value of "-blast", so "env" is replaced by the environment's server
    // in the same place whichever of the two was given.
    Option_value &b = *run_option(o, "-blast");
    if (!strcmp(first_text(b), "env")) set_first_text(b, get_env_variable("blast_server_4_ZORVAK", 1));
    set_string_variable("blast_server", first_text(b));
  } else if (!strcmp(name, "-pdb_db") || !strcmp(name, "-protein_db")) {
    const bool pdb = !strcmp(name, "-pdb_db");
    if (!strcmp(first_text(v), "env"))
      set_first_text(v, get_env_variable(pdb ? "pdb_db_4_ZORVAK" : "protein_db_4_ZORVAK", 1));
    // The setting for "-protein_db" is "prot_db" and not the option's own name, so the usual name
    // + 1 cannot be used here.
    set_string_variable(pdb ? "pdb_db" : "prot_db", first_text(v));
  } else if (!strcmp(name, "-method_log")) {
    set_string_variable("method_log", first_text(v));
  } else if (!strcmp(name, "-multi_core")) {
    if (first_text(v)[0]) set_string_variable("multi_core", first_text(v));
  } else if (!strcmp(name, "-n_core")) {
    store_int_when("n_core", num, num != 0);
  } else if (!strcmp(name, "-max_n_proc")) {
    // Both core options write "n_core", and this row comes later in the table, so a non-zero
    // "-max_n_proc" wins: "-n_core 4 -max_n_proc 2" leaves 2. A 0 leaves the setting as it was.
    store_int_when("n_core", num, num != 0);
  } else if (!strcmp(name, "-proxy")) {
    // The default word "unset" marks an option that was not given, which lets an empty proxy be
    // stored as a real choice.
    if (strcmp(first_text(v), "unset")) set_string_variable("cl_proxy", first_text(v));
  } else if (!strcmp(name, "-email")) {
    if (strchr(first_text(v), '@')) {
      set_string_variable("email", first_text(v));
      set_string_variable("cl_email", first_text(v));
    }
  } else if (!strcmp(name, "-overaln_mode") || !strcmp(name, "-exon_boundaries")) {
    if (first_text(v)[0]) set_string_variable(name + 1, first_text(v));
  } else if (!strcmp(name, "-overaln_model")) {
    // The model is stored only if "-overaln_mode" has a value, so that row must stay above this
    // one in the table.
    if (option_text(o, "-overaln_mode")[0]) set_string_variable("overaln_model", first_text(v));
  } else if (!strncmp(name, "-overaln_P", 10)) {
    // Ten characters take in the capital "P", so "-overaln_P1" to "-overaln_P4" match while
    // "-overaln_param" does not. The settings are named "overaln_P1" and so on.
    store_int_when(name + 1, num, num != 0);
  } else if (!strcmp(name, "-dump")) {
    if (strcmp(first_text(v), "no")) {
      refuse_log_over_input(argc, argv, name, first_text(v));  // written at the end of the run
      // The two temporary names are made only when a dump is asked for, and "dump" itself keeps
      // the name the user gave.
      set_string_variable("dump_output_file", vtmpnam(nullptr));
      set_string_variable("dump_output_file_list", vtmpnam(nullptr));
      set_string_variable("dump", first_text(v));
    }
  } else if (!strcmp(name, "-display")) {
    store_int_when("display", num, num != 0);
  } else if (!strcmp(name, "-case")) {
    // any other word writes upper case
    const auto words = {"keep", "retain", "upper", "Upper", "UPPER", "lower", "Lower", "LOWER"};
    if (!is_word_of(first_text(v), words))
      add_warning(stderr, "-case %s is unknown: the alignment is written in upper case (-case takes %s)",
                  first_text(v), joined_words(words).c_str());
  } else if (!strcmp(name, "-seq_weight")) {
    // An existing file is accepted before the words are compared; only a value that names no file
    // has to be "no" or "zorvak".
    if (!check_file_exists(first_text(v)))
      refuse_unknown_word(name, first_text(v), {"no", "zorvak"}, "an existing weight file");
  } else if (!strcmp(name, "-template_file") || !strcmp(name, "-template_mode")) {
    refuse_unknown_template_sources(name, v);
  } else if (!strcmp(name, "-outorder")) {
    // The words are decided first, so a file of the user's named "input" has become "./input" by
    // the time the file test and the word test run.
    decide_words(name, v);
    if (!check_file_exists(first_text(v)))
      refuse_unknown_word(name, first_text(v), {"input", "aligned"}, "an existing file of names");
  } else if (!strcmp(name, "-split") && i == option_index("-split", 1)) {
    // At this point the shared value holds the second reading of "-split", and "-trim" has been
    // read as well. With "-trim 30" and no "-split" the split becomes 30; an explicit "-split 5"
    // stays 5.
    Option_value &split = *run_option(o, "-split");
    const int trim = option_int(o, "-trim");
    if (trim && !split.num[0]) split.num[0] = trim;
  }
}

}  // namespace

// Creates zeroed storage with one value per table row, so row index and value index are the same.
// Text and number rows get an array sized by slots, while flags use only the set field. The result
// is to be released with free_run_options.
Run_options *declare_run_options() {
  Run_options *o = static_cast<Run_options *>(vcalloc(1, sizeof(Run_options)));
  o->n = option_table_size;
  o->value = static_cast<Option_value *>(vcalloc(option_table_size, sizeof(Option_value)));
  for (int i = 0; i < option_table_size; i++) {
    const Option_row &r = option_table[i];
    if (is_text_type(r.type))
      o->value[i].text = static_cast<char **>(vcalloc(slots(r), sizeof(char *)));
    else if (strcmp(r.type, "FL"))
      o->value[i].num = static_cast<int *>(vcalloc(slots(r), sizeof(int)));
  }
  return o;
}

void free_run_options(Run_options *o) {
  if (!o) return;
  for (int i = 0; i < o->n; i++) {
    Option_value &v = o->value[i];
    // All allocated slots are visited and not just the counted ones, since v.n tells how many
    // values were read and not how many slots may hold a string.
    if (v.text)
      for (int k = 0; k < slots(option_table[i]); k++) vfree(v.text[k]);
    vfree(v.text);
    vfree(v.num);
  }
  // The value array goes only after the strings and arrays it points to. The log stream is not
  // closed here.
  vfree(o->value);
  vfree(o);
}

// Here which selects among rows with the same name, 0 for the first and 1 for the second. It is
// counted down only on a name match, as the && stops earlier otherwise. For "-split" with 1, the
// first match lowers it to 0 and the second is returned. An unknown or null name gives -1.
int option_index(const char *name, int which) {
  for (int i = 0; name && i < option_table_size; i++)
    if (!strcmp(option_table[i].name, name) && which-- == 0) return i;
  return -1;
}

// Returns the row's own value and does not follow shared storage: what "-domain" or
// "-blast_server" wrote has to be asked for under "-fennic" or "-blast". An unknown name gives
// null.
Option_value *run_option(Run_options *o, const char *name, int which) {
  int i = option_index(name, which);
  return i < 0 ? nullptr : &o->value[i];
}

// The result is never null: an unknown name, a number or flag row and an empty slot all give "".
// The pointer belongs to the option and dies when set_first_text replaces the value.
const char *option_text(Run_options *o, const char *name, int which) {
  Option_value *v = run_option(o, name, which);
  return (v && v->text) ? first_text(*v) : "";
}

// Gives the first number of a number row and the set field of a flag or text row. An unknown name
// gives 0, the same as an unset flag.
int option_int(Run_options *o, const char *name, int which) {
  Option_value *v = run_option(o, name, which);
  if (!v) return 0;
  return v->num ? v->num[0] : v->set;
}

// Declares the rows from first to last, both included, and stops at the table's end if last lies
// beyond it. The result is -1 when the run should go on, or the exit status when an option has
// already been answered. Rows must be declared in ascending order, since conditions and effects
// use earlier values.
int declare_options(int argc, char **argv, Run_options *o, int first, int last) {
  const int update = option_index("-update");
  // a help request prints the usage of the declarations instead of reading them
  const bool help = name_is_in_list("-help", argv, argc, 300) != -1;
  for (int i = first; i <= last && i < option_table_size; i++) {
    if (!row_is_declared(o, i)) continue;
    declare_row(argc, argv, o, i);
    // A help request skips the effects, so printing the usage changes no settings and rejects no
    // words.
    if (!help) apply_effect(argc, argv, o, i);
    // What follows runs once, at the "-update" row. The options it asks about,
    // "-check_configuration", "-version" and "-quiet", have to stand above that row to be read by
    // then.
    if (i != update) continue;
    // the early exits, then the log stream
    if (option_int(o, "-check_configuration")) return 0;
    if (option_int(o, "-update")) {
      printf_exit(1, stderr,
                  "\nERROR: -update: this build has no update address and cannot check for a new version "
                  "[FATAL:%s]\n",
                  PROGRAM);
      return 1;
    }
    if (option_int(o, "-version")) {
      fprintf(stdout, "PROGRAM: %s %s (%s)\n", PROGRAM, VERSION, BUILD_INFO);
      return 0;
    }
    const char *log = option_text(o, "-quiet");
    // The check has to come before vfopen, because the stream is opened for writing and the name
    // might be one of the run's inputs.
    refuse_log_over_input(argc, argv, "-quiet", log);
    // as every output of the run, the log replaces an earlier file when the
    // run ends well
    o->log = vfopen(log[0] ? log : "stderr", "w");
    fprintf(o->log, "\nPROGRAM: %s %s (%s)\n", PROGRAM, VERSION, BUILD_INFO);
  }
  return -1;
}
