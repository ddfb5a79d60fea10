// Named modes: the text of every mode word, by sequence type and by
// NO_METHODS_IN_CL, and the checks for outside programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "driver/modes.h"
#include "driver_test_support.h"
#include "base/memory.h"

namespace {

// The strings below are compared whole with what the mode text function returns, so doubled,
// leading and trailing blanks count. This one is PROT with "-in Mbest_pair4prot " in front, the
// form expected when NO_METHODS_IN_CL is 1.
const std::string PROT_NO = "-in Mbest_pair4prot -template_file BLAST -template_file RISTRAL  -output aln, expanded_fasta_aln ";
const std::string PROT = "-template_file BLAST -template_file RISTRAL  -output aln, expanded_fasta_aln ";
// Here the methods sit in the middle of the text, so DNA_NO is not DNA with a prefix and both are
// written out.
const std::string DNA_NO =
    "-distance_matrix_mode=idscore -method lalign_id_pair slow_pair -dp_mode=linked_pair_wise ";
const std::string DNA = "-distance_matrix_mode=idscore -dp_mode=linked_pair_wise ";
// The leading blank is part of the expected text. The rows below expect this same string with
// NO_METHODS_IN_CL at 0 (accurate, type RNA) and at 1 (rzorvak).
const std::string RNA =
    " -extend_mode rna2 -template_file RZORVAK -transform dna2rna -check_type -type DNA -relax_lib 0";
// Unlike RM_TAIL, this tail names a -dp_mode and has no -check_type.
const std::string CONSAN_TAIL =
    "-dp_mode myers_miller_pair_wise -extend_mode rna2 -template_file RZORVAK -transform dna2rna -type DNA -relax_lib 0";
// Same words as RNA but without the leading blank, so the two constants cannot stand in for each
// other.
const std::string RM_TAIL = "-extend_mode rna2 -template_file RZORVAK -transform dna2rna -check_type -type DNA -relax_lib 0";

// One call and its expected result: no_methods is the value given to the global NO_METHODS_IN_CL,
// while mode and type are passed as arguments.
struct Mode_case {
  const char *mode;
  const char *type;
  int no_methods;
  std::string text;
};

// Copies the returned text before freeing it, so the caller has nothing to release. A null result
// becomes "", so a row that expects "" accepts either a null or an empty text.
std::string text_of(const char *mode, const char *type) {
  char *t = special_mode2text(mode, type);
  std::string s = t ? t : "";
  vfree(t);
  return s;
}

// RNAplfold stand-in on the search path for the RNA rows.
class ModesTest : public testing::Test {
 protected:
  // The old values are saved before anything is changed, since TearDown puts them back. getenv
  // gives null for an unset variable, which a std::string cannot be built from, hence the fallback
  // to "".
  void SetUp() override {
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    old_home_ = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", box_.path("home").c_str(), 1);
    const std::string tool = box_.write("bin/RNAplfold", "#!/bin/sh\nexit 0\n");
    // A search of PATH for a program needs the execute bits.
    chmod(tool.c_str(), 0755);
    setenv("PATH", (box_.path("bin") + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    setenv("HOME", old_home_.c_str(), 1);
    // The flag is global and the last row of the table leaves it at 1, which would otherwise carry
    // over into the next test.
    NO_METHODS_IN_CL = 0;
  }
  Sandbox box_;
  std::string old_path_, old_home_;
};

// Rows repeat a word where type or flag changes the text. "accurate" follows the type, and case
// matters: "PROTEIN" gives PROT_NO, "protein" gives "". In "accurate4DNA" the word wins over the
// type, so PROTEIN still gives DNA_NO.
TEST_F(ModesTest, EveryModeWordYieldsItsText) {
  const Mode_case cases[] = {
      {"genepredx", "", 0,
       "-method tblastx_msa -evaluate_mode sequences  -genepred  -relax_lib 0 -output fasta_seq,exons,texons,wexons "
       "-seq_weight no -check_type -type DNA -out_lib"},
      {"genepredpx", "", 0,
       "-method tblastpx_msa -evaluate_mode sequences  -genepred  -relax_lib 0 -output fasta_seq,exons,texons,wexons "
       "-seq_weight no -check_type -type DNA -out_lib"},
      {"regular", "PROTEIN", 1, ""},
      {"regular_fast", "", 1, ""},
      {"default", "", 1, ""},
      {"genome", "", 0,
       " -seq_weight=no  -dp_mode sim_pair_wise_lalign  -output glalign  -iterate 0  -distance_matrix_mode ktup  "
       "-evaluate_mode zorvak_slow  -gapopen 100 -gapext 20 -nomatch 30  -clean_aln 0 -output clustalw,score_ascii "},
      {"quickaln", "", 0,
       "-in Xblosum62mt -distance_matrix_mode ktup -maxnseq 10000 -dpa_maxnseq 0 -dp_mode gotoh_pair_wise_lgp "
       "-extend_mode matrix -gapopen -25 -gapext -1 -iterate 0 "},
      {"dali", "", 0,
       "-cosmetic_penalty=-50 -distance_matrix_mode=slow -output clustalw,score_ascii "
       "-evaluate_mode=non_extended_zorvak -clean_aln 0 "},
      {"evaluate", "", 0, " -quiet=stdout  -output score_ascii html  -iterate 0  -evaluate "},
      {"precomputed", "", 0, " -msa_mode=precomputed  -seq_weight=no  -evaluate_mode no  -in Xpam250mt "},
      {"3dzorvak", "", 0, "-in Msap_pair  -template_file SELF_P_ -profile_template_file SELF_P_"},
      {"ristral", "", 0, "-method sap_pair  -template_file RISTRAL -profile_template_file RISTRAL"},
      {"repeats", "", 0,
       "-in slow_pair -matrix idmat -out_lib -profile_comparison profile -profile_mode channel_profile_profile "
       "-dp_mode myers_miller_pair_wise "},
      {"sample", "", 0, "-extend_mode matrix -dp_mode gotoh_pair_wise -sample_dp -in Xblosum62mt"},
      {"psizorvak", "", 0, "-in Mproba_pair -template_file BLAST   "},
      {"razurodir", "", 0, "-in Mpromo_pair -extend_seq  "},
      {"blastr", "", 0, "-in Mblastr_pair -extend_seq   "},
      {"accurate", "PROTEIN", 1, PROT_NO},
      {"accurate", "PROTEIN", 0, PROT},
      {"accurate", "DNA", 1, DNA_NO},
      {"accurate", "DNA", 0, DNA},
      {"accurate", "RNA", 0, RNA},
      {"accurate", "protein", 1, ""},
      {"accurate", "", 1, ""},
      {"accurate_slow", "DNA", 0, DNA},
      {"psizorvak_ristral", "PROTEIN", 0, PROT},
      {"accurate4DNA", "PROTEIN", 1, DNA_NO},
      {"accurate4RNA", "PROTEIN", 1, RNA},
      {"best4RNA", "", 0,
       " -extend_mode rna2 -template_file PDB,RNA -in Mbest_pair4rna -transform dna2rna -relax_lib 0"},
      {"accurate4PROTEIN", "DNA", 1, PROT_NO},
      {"low_memory", "PROTEIN", 0, DNA},
      {"memory", "", 1, DNA_NO},
      {"dna", "", 1, ""},
      {"cdna", "", 1, ""},
      {"protein", "PROTEIN", 0, DNA},
      {"mzorvak", "", 1,
       "-in Mclustalw2_msa Mzorvak_msa Mpoa_msa Mmuscle_msa Mmafft_msa Mdialignt_msa Mpcma_msa Mprobcons_msa "
       "-multi_core methods_relax_msa  "},
      {"mzorvak", "", 0, ""},
      {"xzorvak", "", 0, " -master _kmeans_N_25_LONG_  -dp_mode linked_pair_wise -tree_mode kmeans "},
      {"dmzorvak", "", 1,
       "-in Mkalign_msa Mzorvak_msa Mpoa_msa Mmuscle_msa Mmafft_msa Mdialignt_msa Mprobcons_msa Mamap_msa "
       "-multi_core methods_relax_msa"},
      {"dmzorvak", "", 0, ""},
      {"fmzorvak", "", 1, "-in Mkalign_msa  Mmuscle_msa Mmafft_msa -multi_core methods_relax_msa"},
      {"fmzorvak", "", 0, ""},
      {"rzorvak_consan", "", 1, "-in Mconsan_pair -multi_core templates_relax_msa " + CONSAN_TAIL},
      {"rzorvak_consan", "", 0, CONSAN_TAIL},
      {"rmzorvak", "", 1, "-in Mprobcons_msa Mmafft_msa Mmuscle_msa " + RM_TAIL},
      {"rmzorvak", "", 0, RM_TAIL},
      {"mrzorvak", "", 0, RM_TAIL},
      {"rzorvak", "", 1, RNA},
      {"rzorvak_slow_accurate", "", 0, CONSAN_TAIL},
      {"rzorvak_fast_approximate", "", 1, "-in Mprobcons_msa Mmafft_msa Mmuscle_msa " + RM_TAIL},
      {"zorvak", "", 1, ""},
      {"unspecified", "", 1, ""},
  };
  for (const Mode_case &c : cases) {
    // Must be set before text_of, which has no parameter for it.
    NO_METHODS_IN_CL = c.no_methods;
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the brackets make an
    // empty type visible in the message.
    EXPECT_EQ(text_of(c.mode, c.type), c.text) << c.mode << " type [" << c.type << "] no_methods " << c.no_methods;
  }
}

// A word added to or removed from the table changes the count here. The list of names ends with a
// null pointer, and lookup is case-sensitive: "Accurate" is no mode.
TEST_F(ModesTest, TableHoldsFortyThreeWords) {
  int n = 0;
  for (const char *const *w = special_mode_names(); *w; w++) {
    EXPECT_TRUE(is_special_mode(*w)) << *w;
    n++;
  }
  EXPECT_EQ(n, 43);
  EXPECT_FALSE(is_special_mode("Accurate"));
}

using ModesDeathTest = ModesTest;

// EXPECT_EXIT makes the call in a child process, so the exit with status 1 does not end the test
// program. The message is a regular expression matched against stderr, hence the escaped brackets.
TEST_F(ModesDeathTest, UnknownWordIsFatal) {
  EXPECT_EXIT(text_of("Accurate", "PROTEIN"), testing::ExitedWithCode(1),
              "special_mode Accurate is unknown \\[FATAL:ZORVAK\\]");
}

TEST_F(ModesDeathTest, MissingOutsideProgramIsFatal) {
  setenv("PATH", old_path_.c_str(), 1);
  // none of these is packaged for this system
  const struct {
    const char *mode, *program;
  } cases[] = {{"rzorvak", "RNAplfold"}, {"best4RNA", "RNAplfold"}, {"sarazorvak", "sara.py"}, {"srazorvak", "sap"}};
  for (const auto &c : cases)
    EXPECT_EXIT(text_of(c.mode, "RNA"), testing::ExitedWithCode(1),
                std::string("The Program ") + c.program + " Needed by");
}

}  // namespace
