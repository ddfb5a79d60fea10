// Step interpreter of the reformatting tool.
#include "reformat/reformat_actions.h"

#include <cstdio>
#include <cstring>

#include "records/alignment.h"
#include "base/errors.h"
#include "base/program_info.h"
#include "base/strings.h"

namespace {

// Matches a step name against a fixed table and hands the step to the handler registered for its
// family. Handlers arrive through set_reformat_step_family, which must happen before modify_data
// meets a step of that family. modify_data strips the data set digit and settles target and other,
// looks up the family, then calls the handler with one Reformat_step. Unknown names only draw a
// warning, while a missing data set or handler ends the run. The enumerators here are local
// aliases of the public families, used in the table.
enum {
  LAYOUT = REFORMAT_LAYOUT,
  ASSEMBLY = REFORMAT_ASSEMBLY,
  SELECTION = REFORMAT_SELECTION,
  RESIDUES = REFORMAT_RESIDUES,
  DNA = REFORMAT_DNA,
  TREES = REFORMAT_TREES,
  EVALUATION = REFORMAT_EVALUATION,
  OVERALN = REFORMAT_OVERALN,
  STRUCTURE = REFORMAT_STRUCTURE,
  ACTIVITY = REFORMAT_ACTIVITY,
  MATRIX = REFORMAT_MATRIX,
  GORBEL = REFORMAT_GORBEL,
  SAR = REFORMAT_SAR
};

// family holds one of the aliases above and indexes family_names and family_handlers directly, so
// it must stay below REFORMAT_N_FAMILIES.
struct Step_name {
  const char *name;
  int family;
};

// Every step name in matching order.
const Step_name step_names[] = {
    {"seqnos", LAYOUT},
    {"aln2bootstrap", LAYOUT},
    {"aln2sample", LAYOUT},
    {"aln2random_aln", LAYOUT},
    {"or_scan", SAR},
    {"or_sar", SAR},
    {"sar2subsar", SAR},
    {"display_sar", SAR},
    {"sar2simpred", SAR},
    {"sar2simpred2", SAR},
    {"sar_analyze", SAR},
    {"simple_sar_predict", SAR},
    {"display_sar_analyze", SAR},
    {"display_sar_analyze_pc", SAR},
    {"weight2sar", SAR},
    {"sar_weight", SAR},
    {"name2unique_name", LAYOUT},
    {"rm_tag", STRUCTURE},
    {"rm_template", STRUCTURE},
    {"add_template", STRUCTURE},
    {"swap_header", STRUCTURE},
    {"seq2template", STRUCTURE},
    {"seq2year", RESIDUES},
    {"swap_lib_header", STRUCTURE},
    {"weight_lib", EVALUATION},
    {"struc2nb", STRUCTURE},
    {"pdb2contacts", STRUCTURE},
    {"seq2contacts", STRUCTURE},
    {"redundate", TREES},
    {"treelist_prune", TREES},
    {"prune_treelist", TREES},
    {"tree2unresolved_nodes", TREES},
    {"tree_prune", TREES},
    {"prune_tree", TREES},
    {"tree2seq", TREES},
    {"seq2dpatree", TREES},
    {"tree2dpatree", TREES},
    {"tree2group", TREES},
    {"unroot", TREES},
    {"treelist2group", TREES},
    {"treelist2groups", TREES},
    {"splits2tree", TREES},
    {"count_splits", TREES},
    {"count_groups", TREES},
    {"tree2dist", TREES},
    {"treelist2lti", TREES},
    {"treelist2frame", TREES},
    {"treelist2seq", TREES},
    {"treelist2leafgroup", TREES},
    {"treelist2splits", TREES},
    {"treelist2dmat", TREES},
    {"tree2collapse", TREES},
    {"tree2node", TREES},
    {"tree_cmp_list", TREES},
    {"tree_cmp", TREES},
    {"tree_compare", TREES},
    {"tree_scan", TREES},
    {"split_cmp", TREES},
    {"node_sort", TREES},
    {"treelist2bs", TREES},
    {"tree2bs", TREES},
    {"tree2nni", TREES},
    {"tree2ns", TREES},
    {"print", TREES},
    {"genepred2acc", DNA},
    {"tree_cog_cmp", TREES},
    {"tree_aln_cmp", TREES},
    {"change_bootstrap", TREES},
    {"change_distances", TREES},
    {"aln2tree", TREES},
    {"aln2km_tree", TREES},
    {"similarities2tree", TREES},
    {"original_seqnos", LAYOUT},
    {"aln2pred", EVALUATION},
    {"color", EVALUATION},
    {"tree", EVALUATION},
    {"evaluateGroup", EVALUATION},
    {"evaluateTree", EVALUATION},
    {"evaluate3D", EVALUATION},
    {"evaluate", EVALUATION},
    {"sp_evaluate", EVALUATION},
    {"lat_evaluate", EVALUATION},
    {"add_scale", LAYOUT},
    {"RNAfold_cmp", STRUCTURE},
    {"aln2alifold", STRUCTURE},
    {"add_alifold", STRUCTURE},
    {"alifold2analyze", STRUCTURE},
    {"aln2conservation", EVALUATION},
    {"aln2cons", EVALUATION},
    {"seq2filter", SELECTION},
    {"aln2resindex", EVALUATION},
    {"keep_name", SELECTION},
    {"use_consensus", RESIDUES},
    {"use_cons", RESIDUES},
    {"ungap", LAYOUT},
    {"rmlower", LAYOUT},
    {"rm_lower", LAYOUT},
    {"rmgap", LAYOUT},
    {"rm_gap", LAYOUT},
    {"rmgap_col", LAYOUT},
    {"random", LAYOUT},
    {"landscape", LAYOUT},
    {"clean_maln", LAYOUT},
    {"extract", SELECTION},
    {"reorder_column", LAYOUT},
    {"reorder", LAYOUT},
    {"aln2replicate", LAYOUT},
    {"paralogous_cat", ASSEMBLY},
    {"cat_aln", ASSEMBLY},
    {"msalist2cat_pwaln", ASSEMBLY},
    {"collapse_tree", TREES},
    {"collapse_aln", ASSEMBLY},
    {"extract_aln", ASSEMBLY},
    {"remove_aa", LAYOUT},
    {"remove_nuc", DNA},
    {"conserved_positions", RESIDUES},
    {"extract_block", ASSEMBLY},
    {"extract_pos_list", ASSEMBLY},
    {"seq2msa", ASSEMBLY},
    {"realign_block", ASSEMBLY},
    {"extract_seq", SELECTION},
    {"ls_extract_seq", SELECTION},
    {"extract_lib_list", SELECTION},
    {"extract_seq_list", SELECTION},
    {"remove_seq", SELECTION},
    {"rm_seq", SELECTION},
    {"aln2overaln", OVERALN},
    {"overaln_param", OVERALN},
    {"unalign_groups", ASSEMBLY},
    {"aln2unalign", ASSEMBLY},
    {"clean_cdna", DNA},
    {"clean_cdna2", DNA},
    {"aln2short_aln", LAYOUT},
    {"complement", DNA},
    {"extend", DNA},
    {"unextend", DNA},
    {"translate", DNA},
    {"back_translate", DNA},
    {"backtranslate", DNA},
    {"rotate", LAYOUT},
    {"invert", LAYOUT},
    {"test_dna2gene", DNA},
    {"code_dna_aln", DNA},
    {"mutate", DNA},
    {"thread_profile_on_msa", STRUCTURE},
    {"thread_dna_on_prot_aln", DNA},
    {"thread_struc_on_aln", STRUCTURE},
    {"sim_filter", SELECTION},
    {"seq2blast", STRUCTURE},
    {"kmeans", SELECTION},
    {"gap_trim", SELECTION},
    {"trimRNA", STRUCTURE},
    {"trim", SELECTION},
    {"trimZV", SELECTION},
    {"trimZV2", SELECTION},
    {"chain", ASSEMBLY},
    {"master_trim", SELECTION},
    {"force_aln", ASSEMBLY},
    {"grep", SELECTION},
    {"find", RESIDUES},
    {"merge_annotation", ASSEMBLY},
    {"color_residue", RESIDUES},
    {"edit_residue", RESIDUES},
    {"clean_flag", RESIDUES},
    {"aln2case", RESIDUES},
    {"convert", RESIDUES},
    {"upper", RESIDUES},
    {"lower", RESIDUES},
    {"keep", RESIDUES},
    {"switchcase", RESIDUES},
    {"count_pairs", RESIDUES},
    {"count_misc", ACTIVITY},
    {"count", RESIDUES},
    {"species_weight", EVALUATION},
    {"aln2voronoi", EVALUATION},
    {"msa_weight", EVALUATION},
    {"gorbel_seq2random_seq", GORBEL},
    {"gorbel_seq2noisy_seq", GORBEL},
    {"gorbel_seq2gorbel_mat", GORBEL},
    {"gorbel_seq2gorbel_aln", GORBEL},
    {"gorbel_seq2gorbel_dm", GORBEL},
    {"gorbel_seq2gorbel_msa", GORBEL},
    {"gorbel_seq2gorbel_tree", GORBEL},
    {"gorbel_seq2gorbel_sort", GORBEL},
    {"aln2mat_diaa", MATRIX},
    {"aln2proba_mat", MATRIX},
    {"aln2mat", MATRIX},
    {"seq2latmat", MATRIX},
    {"rm_target_pdb", LAYOUT},
    {"mat2cmp", EVALUATION},
    {"overaln_list", OVERALN},
    {"overaln_list_scan", OVERALN},
    {"overaln", OVERALN},
    {"seq2ngs", MATRIX},
    {"aln2hitMat", EVALUATION},
};

// Indexed by Reformat_family, so the texts must follow the order of that enum: OVERALN is 7 and
// the eighth text is over-alignment. A family added without a text leaves a null here that the
// messages would print.
const char *const family_names[REFORMAT_N_FAMILIES] = {
    "alignment layout",         "alignment assembly", "sequence selection", "residue",  "DNA", "tree",
    "evaluation", "over-alignment", "structure and RNA", "activity", "matrix and read simulation", "gorbel",
    "sequence-activity"};

// Static storage starts as null, which modify_data reads as a family with no handler.
Reformat_step_fn family_handlers[REFORMAT_N_FAMILIES];

}  // namespace

// A second registration for the same family replaces the first; a family out of range is ignored
// without a message.
void set_reformat_step_family(Reformat_family family, Reformat_step_fn fn)
{
  if (family >= 0 && family < REFORMAT_N_FAMILIES) family_handlers[family] = fn;
}

int reformat_step_family(const char *name)
{
  if (!name) return -1;
  // The scan stops at the first entry whose name compares equal. The family follows the table and
  // not the look of the name: tree is an evaluation step, while tree_cmp belongs to the trees.
  for (const Step_name &s : step_names)
    if (vstrcmp(s.name, name) == 0) return s.family;
  return -1;
}

const char *reformat_step_name(int i)
{
  return i >= 0 && i < (int)(sizeof step_names / sizeof step_names[0]) ? step_names[i].name : nullptr;
}

// Out of range gives an empty text instead of null, so the -1 of an unknown step can be passed
// straight in.
const char *reformat_family_name(int family)
{
  return family >= 0 && family < REFORMAT_N_FAMILIES ? family_names[family] : "";
}

// Runs one step. It returns after a step that was unknown or only changed data, but a handler may
// also end the run, so callers cannot count on the code after the call.
void modify_data(Sequence_data_struc *first, Sequence_data_struc *second, Sequence_data_struc *score, char **words,
                 int n, Action_data_struc *settings)
{
  // No words, a count of 0 or a null first word all give an empty name, which ends in the
  // unknown-step warning.
  const char *name = words && n > 0 && words[0] ? words[0] : "";
  Sequence_data_struc *target = first, *other = second;
  // The table has no name starting with a digit, so the prefix cannot be mistaken for part of one.
  // 2upper works on second with first as the other set, 3upper on score with first, and 1upper is
  // the same as upper.
  if (name[0] == '1' || name[0] == '2' || name[0] == '3') {
    if (name[0] == '2') {
      target = second;
      other = first;
    } else if (name[0] == '3') {
      target = score;
      other = first;
    }
    name++;
  }
  int family = reformat_step_family(name);
  if (family < 0) {
    fprintf(stderr, "\nWARNING: ACTION %s UNKNOWN and IGNORED\n", name);
    return;
  }
  // Tested after the lookup, so an unknown step aimed at an absent data set is only warned about.
  if (!target)
    printf_exit(1, stderr, "action %s needs a data set that was not given [FATAL:%s]", name, PROGRAM);
  // A data set without an alignment starts from a copy of the first one's, so 2upper then edits
  // that copy and not the first alignment. The copy stays in the data set after the step.
  if (!target->A && first && first->A) target->A = copy_aln(first->A, nullptr);
  if (!family_handlers[family])
    printf_exit(1, stderr, "action %s (%s steps) is not available in this version [FATAL:%s]", name,
                family_names[family], PROGRAM);
  // Filled by position in the order of Reformat_step. name points into words[0] past the digit,
  // while words keeps it; the struct lives on this stack, so a handler must not keep its address.
  Reformat_step step = {name, target, other, first, second, score, words, n, settings};
  family_handlers[family](&step);
}
