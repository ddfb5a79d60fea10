// Named modes table.
#include "driver/modes.h"

#include <cstring>
#include <string>

#include "base/errors.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "base/strings.h"

// Expands a mode word into option text through a table whose rows pair the word with a rule that
// builds the text. special_mode2text finds the row, calls its rule with the sequence type and
// hands back a copy of the result, or null when the result is empty. The rules run at lookup and
// not at start-up, so they see NO_METHODS_IN_CL as it stands at that moment, and a check for an
// outside program runs only when a mode that needs it is expanded. NO_METHODS_IN_CL must therefore
// hold its final value before the first expansion.
int NO_METHODS_IN_CL = 0;

namespace {

// Where the outside programs of the RNA and structure modes can be obtained.
const char *const RNAPLFOLD_ADDRESS = "https://www.tbi.univie.ac.at/RNA/";
const char *const SARA_ADDRESS = "http://structure.biofold.org/sara/";
const char *const SAP_ADDRESS = "https://mathbio.crick.ac.uk/wiki/Software";
const char *const MUSTANG_ADDRESS = "https://lcb.infotech.monash.edu/mustang/";

// The method goes in only while NO_METHODS_IN_CL is non-zero; at 0 the text starts with the
// template options. The pieces are joined as they are, so each one ends in a blank that keeps its
// last word apart from the next option.
std::string protein_text() {
  std::string t;
  if (NO_METHODS_IN_CL) t += "-in Mbest_pair4prot ";
  t += "-template_file BLAST -template_file RISTRAL  -output aln, expanded_fasta_aln ";
  return t;
}

// Only the middle piece depends on NO_METHODS_IN_CL. The pieces around it are added in both cases,
// so the result is never empty and special_mode2text has text to return.
std::string dna_text() {
  std::string t = "-distance_matrix_mode=idscore ";
  if (NO_METHODS_IN_CL) t += "-method lalign_id_pair slow_pair ";
  t += "-dp_mode=linked_pair_wise ";
  return t;
}

// The rules call this before they build their text, so a missing program ends the run before any
// option of that mode is handed out.
void need(const char *program, const char *address) {
  check_program_is_installed(program, nullptr, nullptr, address, 4);
}

std::string rna_text() {
  need("RNAplfold", RNAPLFOLD_ADDRESS);
  return " -extend_mode rna2 -template_file RZORVAK -transform dna2rna -check_type -type DNA -relax_lib 0";
}

// The match is exact and in capitals: "dna" or a null type falls through to the empty text, which
// special_mode2text turns into null, so the mode then adds no option. "RNA" also brings in the
// program check of rna_text.
std::string by_type(const char *type) {
  const char *t = type ? type : "";
  if (!strcmp(t, "PROTEIN")) return protein_text();
  if (!strcmp(t, "DNA")) return dna_text();
  if (!strcmp(t, "RNA")) return rna_text();
  return "";
}

std::string rzorvak_consan() {
  need("RNAplfold", RNAPLFOLD_ADDRESS);
  std::string t;
  if (NO_METHODS_IN_CL) t += "-in Mconsan_pair -multi_core templates_relax_msa ";
  t += "-dp_mode myers_miller_pair_wise -extend_mode rna2 -template_file RZORVAK -transform dna2rna -type DNA "
       "-relax_lib 0";
  return t;
}

// Adds several alignment methods when NO_METHODS_IN_CL is non-zero; otherwise only the scoring and
// template options remain, and the methods already chosen stay as they are.
std::string rmzorvak() {
  need("RNAplfold", RNAPLFOLD_ADDRESS);
  std::string t;
  if (NO_METHODS_IN_CL) t += "-in Mprobcons_msa Mmafft_msa Mmuscle_msa ";
  t += "-extend_mode rna2 -template_file RZORVAK -transform dna2rna -check_type -type DNA -relax_lib 0";
  return t;
}

// For rows that consist of nothing but a method choice: with NO_METHODS_IN_CL at 0 the text is
// empty and the mode yields null.
std::string when_no_methods(const char *text) { return NO_METHODS_IN_CL ? text : ""; }

// Rows hold plain function pointers, so a lambda in the table must not capture anything. A rule
// that has no use for the type still has to accept it.
typedef std::string (*Rule)(const char *type);

struct Mode_row {
  const char *word;
  Rule rule;
};

// The text may be several adjacent string literals, which the compiler joins into one.
#define FIXED(text) [](const char *) { return std::string(text); }

// A row with FIXED("") still matters: its word is known and yields null, while a word without a
// row ends the run. The search takes the first match, so a second row with the same word would not
// be reached.
const Mode_row mode_table[] = {
    {"genepredx", FIXED("-method tblastx_msa -evaluate_mode sequences  -genepred  -relax_lib 0 -output "
                        "fasta_seq,exons,texons,wexons -seq_weight no -check_type -type DNA -out_lib")},
    {"genepredpx", FIXED("-method tblastpx_msa -evaluate_mode sequences  -genepred  -relax_lib 0 -output "
                         "fasta_seq,exons,texons,wexons -seq_weight no -check_type -type DNA -out_lib")},
    {"regular", FIXED("")},
    {"regular_fast", FIXED("")},
    {"default", FIXED("")},
    {"genome", FIXED(" -seq_weight=no  -dp_mode sim_pair_wise_lalign  -output glalign  -iterate 0  "
                     "-distance_matrix_mode ktup  -evaluate_mode zorvak_slow  -gapopen 100 -gapext 20 -nomatch 30  "
                     "-clean_aln 0 -output clustalw,score_ascii ")},
    {"quickaln", FIXED("-in Xblosum62mt -distance_matrix_mode ktup -maxnseq 10000 -dpa_maxnseq 0 -dp_mode "
                       "gotoh_pair_wise_lgp -extend_mode matrix -gapopen -25 -gapext -1 -iterate 0 ")},
    {"dali", FIXED("-cosmetic_penalty=-50 -distance_matrix_mode=slow -output clustalw,score_ascii "
                   "-evaluate_mode=non_extended_zorvak -clean_aln 0 ")},
    {"evaluate", FIXED(" -quiet=stdout  -output score_ascii html  -iterate 0  -evaluate ")},
    {"precomputed", FIXED(" -msa_mode=precomputed  -seq_weight=no  -evaluate_mode no  -in Xpam250mt ")},
    {"3dzorvak", FIXED("-in Msap_pair  -template_file SELF_P_ -profile_template_file SELF_P_")},
    {"ristral", FIXED("-method sap_pair  -template_file RISTRAL -profile_template_file RISTRAL")},
    {"repeats", FIXED("-in slow_pair -matrix idmat -out_lib -profile_comparison profile -profile_mode "
                      "channel_profile_profile -dp_mode myers_miller_pair_wise ")},
    {"sample", FIXED("-extend_mode matrix -dp_mode gotoh_pair_wise -sample_dp -in Xblosum62mt")},
    {"psizorvak", FIXED("-in Mproba_pair -template_file BLAST   ")},
    {"razurodir", FIXED("-in Mpromo_pair -extend_seq  ")},
    {"blastr", FIXED("-in Mblastr_pair -extend_seq   ")},
    {"accurate", by_type},
    {"accurate_slow", by_type},
    {"psizorvak_ristral", by_type},
    {"accurate4DNA", [](const char *) { return dna_text(); }},
    {"accurate4RNA", [](const char *) { return rna_text(); }},
    {"best4RNA",
     [](const char *) {
       need("RNAplfold", RNAPLFOLD_ADDRESS);
       return std::string(" -extend_mode rna2 -template_file PDB,RNA -in Mbest_pair4rna -transform dna2rna "
                          "-relax_lib 0");
     }},
    {"accurate4PROTEIN", [](const char *) { return protein_text(); }},
    {"low_memory", [](const char *) { return dna_text(); }},
    {"memory", [](const char *) { return dna_text(); }},
    {"dna", FIXED("")},
    {"cdna", FIXED("")},
    {"protein", [](const char *) { return dna_text(); }},
    {"mzorvak",
     [](const char *) {
       return when_no_methods("-in Mclustalw2_msa Mzorvak_msa Mpoa_msa Mmuscle_msa Mmafft_msa Mdialignt_msa "
                              "Mpcma_msa Mprobcons_msa -multi_core methods_relax_msa  ");
     }},
    {"xzorvak", FIXED(" -master _kmeans_N_25_LONG_  -dp_mode linked_pair_wise -tree_mode kmeans ")},
    {"dmzorvak",
     [](const char *) {
       return when_no_methods("-in Mkalign_msa Mzorvak_msa Mpoa_msa Mmuscle_msa Mmafft_msa Mdialignt_msa "
                              "Mprobcons_msa Mamap_msa -multi_core methods_relax_msa");
     }},
    {"fmzorvak",
     [](const char *) { return when_no_methods("-in Mkalign_msa  Mmuscle_msa Mmafft_msa -multi_core methods_relax_msa"); }},
    {"rzorvak_consan", [](const char *) { return rzorvak_consan(); }},
    {"rmzorvak", [](const char *) { return rmzorvak(); }},
    {"mrzorvak", [](const char *) { return rmzorvak(); }},
    {"rzorvak", [](const char *) { return rna_text(); }},
    {"rzorvak_slow_accurate", [](const char *) { return rzorvak_consan(); }},
    {"rzorvak_fast_approximate", [](const char *) { return rmzorvak(); }},
    {"zorvak", FIXED("")},
    {"sarazorvak",
     [](const char *) {
       need("sara.py", SARA_ADDRESS);
       return std::string("-method sara_pair -template_file=RNA -extend_mode rna2 -relax_lib 0 -output "
                          "clustalw,html -transform dna2rna");
     }},
    {"srazorvak",
     [](const char *) {
       // The checks run in turn: when sap is missing, the run ends before mustang is looked for.
       need("sap", SAP_ADDRESS);
       need("mustang", MUSTANG_ADDRESS);
       return std::string("-method sap_pair mustang_pair -template_file=RNA -extend_mode rna2 -output "
                          "clustalw,html -transform dna2rna");
     }},
    {"unspecified", FIXED("")},
};

#undef FIXED

const int n_modes = sizeof mode_table / sizeof mode_table[0];

// The result points into the static table and is not to be freed. A null mode matches no row,
// which lets is_special_mode and special_mode2text accept null.
const Mode_row *find_mode(const char *mode) {
  for (const Mode_row &r : mode_table)
    if (mode && !strcmp(r.word, mode)) return &r;
  return nullptr;
}

}  // namespace

int is_special_mode(const char *mode) { return find_mode(mode) != nullptr; }

const char *const *special_mode_names() {
  // The extra slot holds the closing null. The array is static and filled with the same words on
  // each call, so callers share it and must not free it.
  static const char *names[n_modes + 1];
  for (int i = 0; i < n_modes; i++) names[i] = mode_table[i].word;
  names[n_modes] = nullptr;
  return names;
}

char *special_mode2text(const char *mode, const char *type) {
  const Mode_row *row = find_mode(mode);
  if (!row) {
    printf_exit(1, stderr, "\nERROR: special_mode %s is unknown [FATAL:%s]\n", mode ? mode : "", PROGRAM);
    return nullptr;
  }
  std::string text = row->rule(type);
  if (text.empty()) return nullptr;
  // Text of 1000 characters or more is cut to 999, which with the closing zero makes 1000 bytes.
  // The cut can fall inside an option, so keep new rows shorter than that.
  if (text.size() >= 1000) text.resize(999);
  return duplicate_string(text.c_str());
}
