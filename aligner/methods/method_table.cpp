// Built-in method table.
#include "methods/method_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alphabet/seq_type.h"
#include "methods/method_file.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "system/tmp_files.h"

namespace {

// Keeps the built-in alignment methods as tables and writes a method file for each one on demand.
// A method word is reduced to its table name, the writers of the method families are tried in turn
// until one knows it, and the file goes to a temporary path held in a process-wide table. Choosing
// a method also checks that its program is installed and appends settings given in the word
// itself. The listing writes all the files and reads their keys back to print what is available.
// Some files depend on the sequence type of the run, so that type has to be set before they are
// written.
const char *const names[] = {
    "test_pair",      "fast_pair",       "exon3_pair",         "exon2_pair",      "exon_pair",
    "blastr_pair",    "promo_pair",      "clean_slow_pair",    "slow_pair",       "hash_pair",
    "biphasic_pair",  "proba_pair",      "best_pair4prot",     "best_pair4rna",   "lalign_id_pair",
    "align_pdbpair",  "lalign_pdbpair",  "ktup_msa",           "seq_pair",        "extern_pdbpair",
    "externprofile_pair", "thread_pair", "fugue_pair",         "pdb_pair",        "hh_pair",
    "co_pair",        "cwprofile_pair",  "sap_pair",           "sara_pair",       "daliweb_pair",
    "dali_pair",      "mustang_pair",    "TMalign_pair",       "cdna_fast_pair",  "cdna_cfast_pair",
    "blastp_msa",     "blastp_o2a",      "clustalo_pair",      "clustalo_msa",    "clustalw2_pair",
    "clustalw2_msa",  "clustalw_pair",   "clustalw_msa",       "mafftdef_pair",   "mafftdef_msa",
    "mafft_pair",     "mafft_msa",       "mafftjtt_pair",      "mafftjtt_msa",    "mafftgins_pair",
    "mafftgins_msa",  "dialigntx_pair",  "dialigntx_msa",      "dialignt_pair",   "dialignt_msa",
    "poa_pair",       "poa_msa",         "probcons_pair",      "probcons_msa",    "probconsRNA_pair",
    "probconsRNA_msa", "muscle_pair",    "muscle_msa",         "mus4_msa",        "mus4_pair",
    "zorvak_pair",    "zorvak_msa",      "pcma_pair",          "pcma_msa",        "kalign_pair",
    "kalign_msa",     "amap_pair",       "amap_msa",           "proda_pair",      "proda_msa",
    "prank_pair",     "fsa_pair",        "fsa_msa",            "tblastx_msa",     "tblastpx_msa",
    "plib_msa",       "em",              "consan_pair",        "RNAplfold",       "HMMtop",
    "GOR4",           "wublast_client",  "blastpgp_client",    "local_ncbiblast"};
// Also the index of the null entry that ends the method table and the name list.
const int n_methods = (int)(sizeof names / sizeof names[0]);
static_assert(sizeof names / sizeof names[0] == 89, "89 built-in methods");

// Where an outside program can be obtained.
std::string address_of(const std::string &program) { return std::string(ZV_WEB_ADDRESS) + "methods/" + program; }

bool nucleic_run()
{
  // An unset sequence type counts as not nucleic, so the protein settings apply.
  const char *t = retrieve_seq_type();
  return t && (strcmp(t, "DNA") == 0 || strcmp(t, "RNA") == 0);
}

// Writes the key lines of one method file. It only borrows the stream, which write_method opens
// and closes.
struct Writer {
  FILE *fp;
  // The layout keys are padded to one column; the others take one blank.
  void line(const char *key, const std::string &v)
  {
    static const char *const padded[] = {"EXECUTABLE", "ALN_MODE", "OUT_MODE", "IN_FLAG", "IN_FLAG2",
                                         "OUT_FLAG",   "PARAM",    "SEQ_TYPE", "EXECUTABLE2"};
    // Padding is for the eye only: readers skip any white space after the key. EXECUTABLE2 is
    // longer than the column and simply gets one blank.
    bool pad = false;
    for (const char *p : padded) pad = pad || !strcmp(p, key);
    fprintf(fp, pad ? "%-10s %s\n" : "%s %s\n", key, v.c_str());
  }
  // The method's address and the program to test are read back from the finished file, both to
  // check the installation and to print the listing.
  void tail(const std::string &address, const std::string &program)
  {
    fprintf(fp, "ADDRESS    %s\n", address.c_str());
    fprintf(fp, "PROGRAM    %s\n", program.c_str());
  }
};

// name is the method word and exe the internal method that does the work. Several words can share
// one exe and differ only in settings, as blastr_pair, promo_pair and slow_pair do. A null doc
// writes no DOC line.
struct Internal_pair {
  const char *name, *exe, *seq_type, *doc;
};

// Family 1: internal pairwise methods.
const Internal_pair internal_pairs[] = {
    {"test_pair", "test_pair", "S", "Fast alignmnents on the best diagonals"},
    {"fast_pair", "fast_pair", "S", "Fast alignmnents on the best diagonals"},
    {"exon3_pair", "exon3_pair", "G", nullptr},
    {"exon2_pair", "exon2_pair", "G", nullptr},
    {"exon_pair", "exon_pair", "G", nullptr},
    {"blastr_pair", "slow_pair", "S", nullptr},
    {"promo_pair", "slow_pair", "S", nullptr},
    {"clean_slow_pair", "slow_pair", "S", "regular dynamic Programming"},
    {"slow_pair", "slow_pair", "S", "regular dynamic Programming"},
    {"hash_pair", "hash_pair", "S", "regular dynamic Programming"},
    {"biphasic_pair", "biphasic_pair", "S", "bi-phasic dynamic Programming"},
    {"proba_pair", "proba_pair", "S", "Probabilistic pairwise alignment"},
    {"best_pair4prot", "best_pair4prot", "S", "Combination of the best template methods"},
    {"best_pair4rna", "best_pair4rna", "S", "Combination of the best template methods"},
    {"lalign_id_pair", "lalign_id_pair", "S", "local alignment reporting the N best pairwise local alignments"},
    {"align_pdbpair", "align_pdb_pair", "P", nullptr},
    {"lalign_pdbpair", "lalign_pdb_pair", "P", nullptr},
    {"seq_pair", "seq_pair", "s", nullptr},
    {"cdna_fast_pair", "cdna_fast_pair", "S", nullptr},
    {"cdna_cfast_pair", "cdna_cfast_pair", "S", nullptr},
};

bool write_internal_pair(Writer &w, const std::string &name, bool listing)
{
  const Internal_pair *m = nullptr;
  for (auto &x : internal_pairs)
    if (name == x.name) m = &x;
  // Nothing has been written at this point, so the next family can still use the empty file.
  if (!m) return false;
  bool nuc = nucleic_run();
  // Choosing this method for a nucleic run ends the program. The listing has to get past it,
  // because it writes every method file whatever the run's type is.
  if (name == "best_pair4prot" && nuc && !listing)
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: The mode best_pair4prot is only suited for Proteins [FATAL:%s]\n",
                PROGRAM);
  bool doc_after = name == "test_pair" || name == "fast_pair";
  if (m->doc && !doc_after) w.line("DOC", m->doc);
  w.line("EXECUTABLE", m->exe);
  if (m->doc && doc_after) w.line("DOC", m->doc);
  w.line("ALN_MODE", "pairwise");
  w.line("OUT_MODE", "fL");
  w.line("IN_FLAG", "no_name");
  w.line("OUT_FLAG", "no_name");
  bool lalign = name == "lalign_id_pair";
  if (!lalign) w.line("SEQ_TYPE", m->seq_type);
  // In a protein run this writes nothing, and the matrix and gap penalties are left at the
  // reader's defaults.
  auto dna_gaps = [&](const char *gop) {
    if (!nuc) return;
    w.line("MATRIX", "dna_idmat");
    w.line("GOP", gop);
    w.line("GEP", "-1");
  };
  if (name == "fast_pair") dna_gaps("-50");
  if (name == "exon3_pair") w.line("MATRIX", "exon2mt"), w.line("GOP", "0"), w.line("GEP", "-1");
  if (name == "exon2_pair" || name == "exon_pair")
    w.line("MATRIX", "exon2mt"), w.line("GOP", "-10"), w.line("GEP", "-1");
  if (name == "blastr_pair")
    w.line("EXTEND_SEQ", "1"), w.line("MATRIX", "blosumR"), w.line("GOP", "-20"), w.line("GEP", "0"),
        w.line("WEIGHT", "extend_sim");
  if (name == "promo_pair")
    w.line("EXTEND_SEQ", "1"), w.line("MATRIX", "promoter_tf1"), w.line("GOP", "-60"), w.line("GEP", "-1"),
        w.line("WEIGHT", "extend_sim");
  if (name == "clean_slow_pair") w.line("WEIGHT", "clean"), dna_gaps("-10");
  if (name == "slow_pair" || name == "hash_pair" || name == "biphasic_pair") dna_gaps("-10");
  // Unlike the other gap settings here, these are positive: 20 for nucleic sequences and 10
  // otherwise.
  if (name == "proba_pair") w.line("GOP", nuc ? "20" : "10");
  // This method sets a matrix and gap penalties for both kinds of sequence, and its SEQ_TYPE line
  // comes after them.
  if (lalign) {
    w.line("MATRIX", nuc ? "dna_idmat" : "blosum50mt");
    w.line("GOP", "-10");
    w.line("GEP", nuc ? "-1" : "-4");
    w.line("MAXID", "100");
    w.line("SEQ_TYPE", m->seq_type);
  }
  w.tail("built_in", "zorvak");
  return true;
}

// exe names the internal method and exe2 the program handed to it, which is why fugue_pair and
// thread_pair can share one exe. program is the name tested for installation; with built_in set
// the address becomes the word "built_in", which the listing counts as installed without a test.
struct Runner_pair {
  const char *name, *exe, *exe2, *aln_mode, *in_flag, *in_flag2, *out_flag, *seq_type, *doc;
  bool built_in;
  const char *program;
  bool unsupported;
};

// The order is first input, second input, output, matching in_flag, in_flag2 and out_flag of a
// row.
const char *const pdb_flags[3] = {"-pdbfile1=", "-pdbfile2=", "-outfile="};
const char *const prf_flags[3] = {"-profile1=", "-profile2=", "-outfile="};

// Family 2: internal methods that run an outside program.
const Runner_pair runner_pairs[] = {
    {"thread_pair", "thread_pair", "zorvak", "pairwise", "-infile=", "-pdbfile1=", "-outfile=", "Ps", nullptr, true,
     "zorvak", false},
    {"fugue_pair", "thread_pair", "fugueali", "pairwise", "-infile=", "-pdbfile1=", "-outfile=", "Ps", nullptr,
     false, "fugueali", false},
    {"pdb_pair", "pdb_pair", "zorvak", "pairwise", pdb_flags[0], pdb_flags[1], pdb_flags[2], "P", nullptr, true,
     "zorvak", false},
    {"hh_pair", "profile_pair", "hhalign", "pairwise", prf_flags[0], prf_flags[1], prf_flags[2], "R", nullptr, true,
     "zorvak", true},
    {"co_pair", "profile_pair", "clustalo", "pairwise", prf_flags[0], prf_flags[1], prf_flags[2], "R", nullptr, true,
     "zorvak", true},
    {"cwprofile_pair", "profile_pair", "clustalw2", "pairwise", prf_flags[0], prf_flags[1], prf_flags[2], "R",
     nullptr, true, "zorvak", true},
    {"sap_pair", "sap_pair", nullptr, "pairwise", "no_name", nullptr, "no_name", "P", nullptr, false, "sap", false},
    {"sara_pair", "rnapdb_pair", "runsara.py", "pairwise", pdb_flags[0], pdb_flags[1], pdb_flags[2], "P", nullptr,
     true, "zorvak", false},
    {"daliweb_pair", "pdbid_pair", "daliweb", "pairwise", pdb_flags[0], pdb_flags[1], pdb_flags[2], "P", nullptr,
     true, "dalilite.pl", false},
    {"dali_pair", "pdb_pair", "DaliLite", "pairwise", pdb_flags[0], pdb_flags[1], pdb_flags[2], "P", nullptr, true,
     "dalilite.pl", false},
    {"mustang_pair", "pdb_pair", "mustang", "pairwise", pdb_flags[0], pdb_flags[1], pdb_flags[2], "P", nullptr,
     false, "mustang", false},
    {"TMalign_pair", "pdb_pair", "TMalign", "pairwise", pdb_flags[0], pdb_flags[1], pdb_flags[2], "P",
     "TM-Align: pairwise structural aligner [https://zorvak.invalid/methods/TMalign]", false, "TMalign", false},
    // the program tested is the one the method runs (the legacy wrapper is
    // never run, and Debian installs it without its ".pl")
    {"blastp_msa", "seq_msa", "blastp", "multiple", "-infile=", nullptr, "-outfile=", "S", nullptr, false,
     "blastp", false},
    {"blastp_o2a", "seq_msa", "blastp", "o2a", "-infile=", nullptr, "-outfile=", "S", nullptr, false,
     "blastp", false},
};

bool write_runner_pair(Writer &w, const std::string &name)
{
  const Runner_pair *m = nullptr;
  for (auto &x : runner_pairs)
    if (name == x.name) m = &x;
  if (!m) return false;
  // Null columns leave their line out, so the reader keeps that field empty.
  if (m->doc) w.line("DOC", m->doc);
  w.line("EXECUTABLE", m->exe);
  if (m->exe2) w.line("EXECUTABLE2", m->exe2);
  w.line("ALN_MODE", m->aln_mode);
  w.line("OUT_MODE", "fL");
  w.line("IN_FLAG", m->in_flag);
  if (m->in_flag2) w.line("IN_FLAG2", m->in_flag2);
  w.line("OUT_FLAG", m->out_flag);
  if (name == "sap_pair") w.line("WEIGHT", "100");
  // For this method SEQ_TYPE follows the address and program lines. The reader finds keys by name,
  // so the place does not change the result.
  bool tm = name == "TMalign_pair";
  if (!tm) w.line("SEQ_TYPE", m->seq_type);
  w.tail(m->built_in ? "built_in" : address_of(m->program), m->program);
  if (tm) w.line("SEQ_TYPE", m->seq_type);
  // There is no newline after this text, so it has to be the last thing written here.
  if (m->unsupported) fprintf(w.fp, "SUPPORTED  NO");
  return true;
}

bool write_internal_msa(Writer &w, const std::string &name)
{
  if (name == "ktup_msa") {
    w.line("EXECUTABLE", "ktup_msa");
    w.line("ALN_MODE", "multiple");
    w.line("OUT_MODE", "fL");
    w.line("IN_FLAG", "no_name");
    w.line("OUT_FLAG", "no_name");
    w.line("SEQ_TYPE", "s");
    w.tail("built_in", "zorvak");
    return true;
  }
  // No IN_FLAG or OUT_FLAG is written for this method, so both stay empty in the record.
  if (name == "plib_msa") {
    w.line("DOC", "zorvak multiple alignment of a library");
    w.line("EXECUTABLE", "plib_msa");
    w.line("ALN_MODE", "multiple");
    w.line("OUT_MODE", "fL");
    w.line("SEQ_TYPE", "S");
    w.tail(ZV_WEB_ADDRESS, "zorvak");
    return true;
  }
  return false;
}

bool write_script_method(Writer &w, const std::string &name)
{
  if (name == "extern_pdbpair" || name == "externprofile_pair") {
    // One layout serves both scripts; the flag picks the script and the matching sequence type, P
    // or R.
    bool pdb = name == "extern_pdbpair";
    w.line("EXECUTABLE", pdb ? "zv_P_generic_method.pl" : "zv_R_generic_method");
    w.line("ALN_MODE", "pairwise");
    w.line("OUT_MODE", "A");
    w.line("IN_FLAG", "no_name");
    w.line("OUT_FLAG", "no_name");
    w.line("SEQ_TYPE", pdb ? "P" : "R");
    w.tail("built_in", "zorvak");
    return true;
  }
  if (name == "prank_pair") {
    // The environment variable replaces the program that the script runs, and an empty value
    // counts as unset. The program tested for installation remains "prank".
    const char *prank = getenv("PRANK_4_ZORVAK");
    w.line("DOC", "Prank [" + address_of("prank") + "]");
    w.line("EXECUTABLE", "zv_generic_method.pl");
    w.line("ALN_MODE", "pairwise");
    w.line("OUT_MODE", "aln");
    w.line("PARAM", std::string("-method=") + (prank && prank[0] ? prank : "prank") +
                        " -mode=seq_msa -tmpdir=" + get_tmp_4_zorvak());
    w.line("IN_FLAG", "-infile=");
    w.line("OUT_FLAG", "-outfile=");
    w.line("SEQ_TYPE", "S");
    w.tail(address_of("prank"), "prank");
    return true;
  }
  // Debian's proda prints blocks of local alignments (a domain repeated
  // within a sequence gives it several rows) that no alignment reader takes:
  // the generic method script turns their residue pairs into a library
  if (name == "proda_pair" || name == "proda_msa") {
    w.line("DOC", "proda [" + address_of("proda") + "]");
    w.line("EXECUTABLE", "zv_generic_method.pl");
    // The pair and the multiple form differ only in this line.
    w.line("ALN_MODE", name == "proda_pair" ? "pairwise" : "multiple");
    w.line("OUT_MODE", "lib");
    w.line("PARAM", std::string("-method=proda -mode=seq_msa -tmpdir=") + get_tmp_4_zorvak());
    w.line("IN_FLAG", "-infile=");
    w.line("OUT_FLAG", "-outfile=");
    w.line("SEQ_TYPE", "S");
    w.tail(address_of("proda"), "proda");
    return true;
  }
  if (name == "tblastx_msa" || name == "tblastpx_msa") {
    w.line("DOC", "BLAST [" + address_of("legacy_blast.pl") + "]");
    w.line("EXECUTABLE", "zv_generic_method.pl");
    w.line("ALN_MODE", "multiple");
    w.line("OUT_MODE", "L");
    // The method's own name is the mode passed to the script, so renaming the method changes the
    // command too.
    w.line("PARAM", "-mode=" + name);
    w.line("IN_FLAG", "-infile=");
    w.line("OUT_FLAG", "-outfile=");
    // The reader joins this to the PARAM line above, so the command ends with the mode followed by
    // the redirection. "&bnsp" becomes a blank when the command is built.
    w.line("PARAM", "&bnsp2>/dev/null");
    w.line("SEQ_TYPE", "S");
    w.tail(address_of("legacy_blast.pl"), "legacy_blast.pl");
    return true;
  }
  if (name == "consan_pair") {
    w.line("DOC", "Consan [" + address_of("sfold") + "]");
    w.line("EXECUTABLE", "fasta_seq2consan_aln.pl");
    w.line("ALN_MODE", "pairwise");
    w.line("OUT_MODE", "aln");
    w.line("IN_FLAG", "-i&bnsp");
    w.line("OUT_FLAG", "-o&bnsp");
    // The blank between -d and the folder is written as "&bnsp" and turned into a real one only
    // when the command is built.
    w.line("PARAM", std::string("-d&bnsp") + get_mzorvak_4_zorvak() + "&bnsp2>/dev/null");
    w.line("SEQ_TYPE", "S");
    w.tail(address_of("sfold"), "sfold");
    return true;
  }
  return false;
}

// "em@program@mode": the generic method script on any program it knows.
void write_em(Writer &w, const std::string &name)
{
  if (name.compare(0, 3, "em@") == 0) {
    std::vector<std::string> words;
    size_t a = 0;
    // "em@mafft@pairwise" splits into em, mafft and pairwise, giving -method=mafft and ALN_MODE
    // pairwise. The text after the last "@" is added behind the loop, and a missing word leaves
    // its value empty.
    for (size_t b; (b = name.find('@', a)) != std::string::npos; a = b + 1) words.push_back(name.substr(a, b - a));
    words.push_back(name.substr(a));
    fprintf(w.fp, "PARAM -method=%s -mode=seq_msa -tmpdir=%s\n", words.size() > 1 ? words[1].c_str() : "",
            get_tmp_4_zorvak());
    fprintf(w.fp, "ALN_MODE  %s\n", words.size() > 2 ? words[2].c_str() : "");
  }
  fprintf(w.fp, "EXECUTABLE zv_generic_method.pl\nOUT_MODE  aln\nIN_FLAG -infile=\nOUT_FLAG -outfile=\n");
  w.line("SEQ_TYPE", "S");
  w.tail("built_in", "zorvak");
}

// A stem serves two method words, and program is what the installation test looks for. In param1,
// null writes no line, while an empty text writes a blank line for the "_msa" form only. Two
// entries are markers, not options: "DIALIGN" in param1 becomes the configuration folder and "POA"
// in param the path of the matrix.
struct Outside {
  const char *stem, *exe, *param1, *in_flag, *out_flag, *param, *program, *doc;
};

// Family 5: outside aligners, each as "_pair" and "_msa".
const Outside outsides[] = {
    {"clustalo", "clustalo", nullptr, "-i&bnsp", "-o&bnsp", "--force", "clustalo", "clustalo"},
    {"clustalw2", "clustalw2", nullptr, "-INFILE=", "-OUTFILE=", "-OUTORDER=INPUT -NEWTREE=SCRATCH_FILE -align",
     "clustalw2", "clustalw"},
    {"clustalw", "clustalw2", nullptr, "-INFILE=", "-OUTFILE=", "-OUTORDER=INPUT -NEWTREE=SCRATCH_FILE -align",
     "clustalw", "clustalw"},
    {"mafftdef", "mafft", "", "&bnsp", ">", "&bnsp2>/dev/null", "mafft", "Mafft"},
    {"mafft", "mafft", "--localpair --maxiterate 1000", "&bnsp", ">", "&bnsp2>/dev/null", "mafft", "Mafft"},
    {"mafftjtt", "mafft", "--jtt 250 --localpair --maxiterate 1000", "&bnsp", ">", "&bnsp2>/dev/null", "mafft",
     "Mafft"},
    {"mafftgins", "mafft", "--globalpair --maxiterate 1000", "&bnsp", ">", "&bnsp2>/dev/null", "mafft", "Mafft"},
    {"dialigntx", "dialign-tx", "DIALIGN", "&bnsp", "&bnsp", ">/dev/null&bnsp2>/dev/null", "dialign-tx",
     "dialign-tx"},
    {"dialignt", "dialign-tx", "DIALIGN", "&bnsp", "&bnsp", ">/dev/null&bnsp2>/dev/null", "dialign-t", "dialign-t"},
    {"poa", "poa", "-toupper", "-read_fasta&bnsp", "-clustal&bnsp", "POA", "poa", "poa"},
    {"probcons", "probcons", nullptr, "&bnsp", ">", "&bnsp2>/dev/null", "probcons", "probcons"},
    {"probconsRNA", "probconsRNA", nullptr, "&bnsp", ">", "&bnsp2>/dev/null", "probconsRNA", "probconsRNA"},
    // The installed muscle (version 5) reads -align and -output. Muscle and
    // kalign run on one thread: the run's jobs are its parallel work.
    {"muscle", "muscle", nullptr, "-align&bnsp", "-output&bnsp", "-quiet&bnsp-threads&bnsp1&bnsp>/dev/null", "muscle",
     "muscle"},
    {"mus4", "mus4", nullptr, "--input&bnsp", "--output&bnsp", nullptr, "mus4", "mus4"},
    {"zorvak", "zorvak", nullptr, "-infile&bnsp", "-outfile&bnsp", "-n_core=1", "zorvak", "zorvak"},
    {"pcma", "pcma", nullptr, "-infile=", "-outfile=", nullptr, "pcma", "pcma"},
    {"kalign", "kalign", nullptr, "-i&bnsp", "-o&bnsp", "-n&bnsp1", "kalign", "kalign"},
    {"amap", "amap", nullptr, "&bnsp", ">", "&bnsp2>/dev/null", "amap", "amap"},
    {"fsa", "fsa", nullptr, "&bnsp", ">", "&bnsp2>/dev/null", "fsa", "fsa"},
};

// Older versions that Debian installs beside under a name of their own,
// with their own options: run where the program of the row is missing.
const Outside older_versions[] = {
    {"muscle", "muscle3", nullptr, "-in&bnsp", "-out&bnsp", "-quiet&bnsp>/dev/null", "muscle3", "muscle"},
};

bool installed(const char *program)
{
  // pg2path hands over a string that has to be released here, so the answer is taken before the
  // release.
  char *path = pg2path(program);
  const bool found = path != nullptr;
  vfree(path);
  return found;
}

std::string dialign_dir()
{
  // Debian's dialign-tx-data installs the configuration folder here
  const char *d = "/usr/share/dialign-tx/";
  if (isdir(d)) return d;
  // Without the system folder, the program's own data folder is named; it is not tested.
  return get_mzorvak_4_zorvak();
}

std::string poa_matrix()
{
  // The first folder that holds the matrix wins. If neither does, the path in the program's own
  // data folder is returned without a test.
  for (const char *d : {"/usr/share", "/usr/share/poa"}) {
    std::string p = std::string(d) + "/blosum80.mat";
    if (check_file_exists(p.c_str())) return p;
  }
  return std::string(get_mzorvak_4_zorvak()) + "/blosum80.mat";
}

bool write_outside(Writer &w, const std::string &name)
{
  // The length test comes first because subtracting 5 from a shorter name would wrap around. It
  // also refuses a bare "_pair", whose stem would be empty.
  bool pair = name.size() > 5 && name.compare(name.size() - 5, 5, "_pair") == 0;
  bool msa = name.size() > 4 && name.compare(name.size() - 4, 4, "_msa") == 0;
  if (!pair && !msa) return false;
  // "clustalo_msa" becomes "clustalo", the text that the table is searched for.
  std::string stem = name.substr(0, name.size() - (pair ? 5 : 4));
  const Outside *m = nullptr;
  for (auto &x : outsides)
    if (stem == x.stem) m = &x;
  if (!m) return false;
  // The switch needs both conditions: the usual program missing and the older one present. With
  // neither installed the usual row stays, so its address is the one reported. The whole row
  // changes, because the options differ along with the program.
  for (auto &x : older_versions)
    if (stem == x.stem && !installed(m->exe) && installed(x.exe)) m = &x;
  std::string exe = m->exe;
  bool probcons = stem == "probcons" || stem == "probconsRNA";
  // Only the command changes for nucleic sequences; the options still come from the row of the
  // stem.
  if (stem == "probcons" && nucleic_run()) exe = "probconsRNA";
  // The place of the EXECUTABLE line varies: first for mafft, near the end for the two probcons
  // stems and after DOC for the rest. Each line sets its own field, so the record is the same
  // wherever it stands.
  bool exe_first = stem == "mafft";
  if (exe_first) w.line("EXECUTABLE", exe);
  w.line("DOC", std::string(m->doc) + " [" + address_of(m->program) + "]");
  if (!exe_first && !probcons) w.line("EXECUTABLE", exe);
  w.line("ALN_MODE", pair ? "pairwise" : "multiple");
  w.line("OUT_MODE", "aln");
  // The reader skips the blank line that an empty param1 leaves, so such a method has no first
  // parameter either way.
  if (m->param1) {
    if (!strcmp(m->param1, "DIALIGN"))
      fprintf(w.fp, "PARAM1 %s \n", dialign_dir().c_str());
    else if (m->param1[0])
      fprintf(w.fp, "PARAM1 %s \n", m->param1);
    else if (msa)
      fprintf(w.fp, "\n");
  }
  w.line("IN_FLAG", m->in_flag);
  w.line("OUT_FLAG", m->out_flag);
  // The matrix path is looked up while the file is being written, so it reflects what is on this
  // machine at that time.
  if (m->param) w.line("PARAM", strcmp(m->param, "POA") ? std::string(m->param) : poa_matrix() + "&bnsp2>/dev/null");
  // An empty PARAM line adds only blanks to the parameters read before it.
  if (stem == "mafft" && msa) w.line("PARAM", "");
  w.line("SEQ_TYPE", "S");
  if (probcons) w.line("EXECUTABLE", exe);
  w.tail(address_of(m->program), m->program);
  return true;
}

// Writes the programs that predict features instead of aligning. Their ALN_MODE "predict" is what
// puts them in a section of their own in the listing. A name found in no row writes nothing.
bool write_predictor(Writer &w, const std::string &name)
{
  struct P {
    const char *name, *exe, *seq_type, *program;
    bool built_in;
  } const preds[] = {{"RNAplfold", "RNAplfold", "RNA", "RNAplfold", false},
                     {"HMMtop", "HMMtop", "PROTEIN", "hmmtop", false},
                     {"GOR4", "GORIV", "PROTEIN", "gorIV", false},
                     {"wublast_client", "wublast.pl", "PROTEIN", "wublast.pl", true},
                     {"blastpgp_client", "blastpgp.pl", "PROTEIN", "blastpgp.pl", true},
                     {"local_ncbiblast", "blastall", "PROTEIN", "legacy_blast.pl", false}};
  for (auto &p : preds) {
    if (name != p.name) continue;
    fprintf(w.fp, "EXECUTABLE %s \n", p.exe);
    w.line("ALN_MODE", "predict");
    w.line("SEQ_TYPE", p.seq_type);
    w.tail(p.built_in ? "built_in" : address_of(p.program), p.program);
    return true;
  }
  return false;
}

void write_method(const std::string &name, const char *path, bool listing)
{
  FILE *fp = vfopen(path, "w");
  Writer w{fp};
  // The "em" forms go first because their words are part of the name and match no table row. After
  // that the chain stops at the first writer that returns true. A writer must therefore write
  // nothing before it returns false, or two methods would mix in one file.
  if (name == "em" || name.compare(0, 3, "em@") == 0)
    write_em(w, name);
  else if (!write_internal_pair(w, name, listing) && !write_runner_pair(w, name) && !write_internal_msa(w, name) &&
           !write_script_method(w, name) && !write_outside(w, name))
    write_predictor(w, name);
  vfclose(fp);
}

// Each row holds a method name and the path of its file. The rows are kept for the life of the
// process.
char ***table = nullptr;

// Index of the built-in method that name designates, or -1.
int row_of(const std::string &name)
{
  // "em@mafft@pairwise" has no entry of its own and uses the row of "em".
  std::string key = name.compare(0, 3, "em@") == 0 ? "em" : name;
  for (int i = 0; i < n_methods; i++)
    if (key == names[i]) return i;
  return -1;
}

// The name a method word is looked up under: before any "@", except in the
// "em@" forms.
std::string lookup_key(const std::string &name)
{
  // "slow_pair@EP@GOP@-60" is looked up as "slow_pair". The "em@" forms stay whole because
  // write_em still needs their words.
  if (name.find('@') != std::string::npos && name.find("em@") == std::string::npos)
    return name.substr(0, name.find('@'));
  return name;
}

std::string mzorvak_dir_value;

}  // namespace

char ***produce_method_file(const char *name)
{
  // rows are made for the built-in methods only: every run makes this table
  if (!table) table = (char ***)vcalloc(1000, sizeof(char **));
  // A null name writes every file. With a name only the matching file is written, although all
  // rows get a path.
  bool all = name == nullptr;
  bool em = name && strncmp(name, "em@", 3) == 0;
  for (int i = 0; i < n_methods; i++) {
    // Both strings are allocated once and then reused by later calls.
    if (!table[i]) table[i] = declare_char(2, 2 * vtmpnam_size() + 1);
    snprintf(table[i][0], 2 * vtmpnam_size() + 1, "%s", names[i]);
    // Each call puts new paths into the same buffers. A path pointer obtained earlier then shows
    // another name, so callers that need it longer must copy it first.
    vtmpnam(table[i][1]);
    bool is_em = !strcmp(names[i], "em");
    // For an "em@" word the full word is passed on to the writer, while the row keeps the plain
    // name "em".
    if (all || (name && !strcmp(name, names[i])) || (is_em && em))
      write_method(is_em && em ? std::string(name) : std::string(names[i]), table[i][1], all);
  }
  if (table[n_methods]) free_char(table[n_methods], -1);
  // The null row is where loops over the table stop.
  table[n_methods] = nullptr;
  return table;
}

const char *const *built_in_method_names(void)
{
  static const char *list[n_methods + 1];
  // Static storage starts as null, so the entry behind the copied names remains the null that ends
  // the list.
  if (!list[0]) std::copy(names, names + n_methods, list);
  return list;
}

// Null and empty names are refused before a string is made from them.
int is_built_in_method(const char *name) { return name && name[0] && row_of(lookup_key(name)) >= 0; }

// Writes the file of one method and returns its path, or null for a word that is not built in. The
// path belongs to the method table and changes with the next call that produces files.
char *method_name2method_file(const char *in)
{
  if (!is_built_in_method(in)) return nullptr;
  std::string name = in;
  std::string lookup = lookup_key(in);
  int r = row_of(lookup);
  produce_method_file(lookup.c_str());
  char *path = table[r][1];
  // Both values are copied into strings because method_file_tag2value reuses one buffer; without
  // the copy the second call would overwrite the address.
  std::string address = method_file_tag2value(path, "ADDRESS");
  std::string program = method_file_tag2value(path, "PROGRAM");
  check_program_is_installed(program.c_str(), nullptr, nullptr, address.c_str(), 4);
  // Settings after "EP@" come as key and value in turn. "slow_pair@EP@GOP@-60@GEP@-1" appends the
  // lines "GOP -60" and "GEP -1".
  size_t ep = name.find("EP@");
  if (ep != std::string::npos) {
    std::vector<std::string> words;
    std::string rest = name.substr(ep);
    size_t a = 0;
    for (size_t b; (b = rest.find('@', a)) != std::string::npos; a = b + 1) words.push_back(rest.substr(a, b - a));
    words.push_back(rest.substr(a));
    FILE *fp = vfopen(path, "a");
    // k starts at 1 to skip "EP" itself, and a last key without a value is dropped. Being at the
    // end of the file, these lines replace earlier words and numbers when the record is read,
    // while PARAM values are added to the earlier ones.
    for (size_t k = 1; k + 1 < words.size(); k += 2) fprintf(fp, "%s %s\n", words[k].c_str(), words[k + 1].c_str());
    vfclose(fp);
  }
  return path;
}

int is_in_pre_set_method_list(char *name)
{
  char *path = method_name2method_file(name);
  if (!path) return 0;
  // The path replaces the name in the caller's own buffer, which must have room for it. When 0 is
  // returned the name is unchanged.
  strcpy(name, path);
  return 1;
}

char **method_list2method4dna_list(char **list, int n)
{
  if (!list || n == 0) return list;
  for (int i = 0; i < n; i++) {
    std::string name = list[i];
    if (name == "4dna") continue;
    std::vector<std::string> words;
    size_t a = 0;
    for (size_t b; (b = name.find('@', a)) != std::string::npos; a = b + 1) words.push_back(name.substr(a, b - a));
    words.push_back(name.substr(a));
    std::string dna = words[0] + "4dna";
    // An entry changes only if the table has the "4dna" form of its first word. The second try
    // leaves out the first character, so a name carrying a one-letter prefix can match too; the
    // prefix stays in the entry.
    if (!method_name2method_file(dna.c_str()) && !method_name2method_file(dna.c_str() + 1)) continue;
    // The words after the first "@" are put back, so settings given with the method are kept.
    for (size_t k = 1; k < words.size(); k++) dna += "@" + words[k];
    long cap = read_array_size(list[i], 1);
    // The entry may move when it grows, so pointers to the old text must not be kept. The strings
    // have to come from the program's own allocator, since their size is read from it.
    if ((long)dna.size() + 1 > cap) list[i] = (char *)vrealloc(list[i], dna.size() + 1);
    strcpy(list[i], dna.c_str());
  }
  return list;
}

char ***display_method_names(const char *, FILE *fp)
{
  static char ***values = nullptr;
  fprintf(fp, "\n#######   Compiling the list of available methods ... (will take a few seconds)\n");
  // Writes all the method files, which the loop below then reads key by key.
  char ***t = produce_method_file(nullptr);
  if (!values) values = (char ***)declare_arrayN(3, sizeof(char), 1000, 10, 100);
  int wn = 0, wa = 0, wp = 0;
  for (int i = 0; t[i]; i++) {
    snprintf(values[i][0], 100, "%s", t[i][0]);
    // Each value is copied before the next lookup overwrites the shared buffer. Texts longer than
    // 99 characters are cut.
    snprintf(values[i][1], 100, "%s", method_file_tag2value(t[i][1], "ADDRESS"));
    snprintf(values[i][2], 100, "%s", method_file_tag2value(t[i][1], "PROGRAM"));
    snprintf(values[i][3], 100, "%s", method_file_tag2value(t[i][1], "ALN_MODE"));
    snprintf(values[i][4], 100, "%s", method_file_tag2value(t[i][1], "SEQ_TYPE"));
    bool built_in = !strcmp(values[i][1], "built_in");
    // Built-in methods count as installed without a test; the others are looked up by their
    // program name.
    int installed = built_in || check_program_is_installed(values[i][2], nullptr, nullptr, values[i][1], 2);
    values[i][5][0] = 0;
    if (built_in) {
      strcpy(values[i][5], "built_in");
    } else if (installed) {
      char *p = pg2path(values[i][2]);
      snprintf(values[i][5], 100, "%s", p ? p : "");
      vfree(p);
    }
    strcpy(values[i][6], installed ? "" : "NOT");
    // The longest name, address and program set the column widths, so all rows must be read before
    // the first one is printed.
    wn = std::max(wn, (int)strlen(values[i][0]));
    wa = std::max(wa, (int)strlen(values[i][1]));
    wp = std::max(wp, (int)strlen(values[i][2]));
  }
  fprintf(fp, "\n#######   Methods For which an Interface is available in Zorvak\n");
  fprintf(fp, "You must install the packages yourself when required (use the provided address)\n");
  fprintf(fp, "Contact us if you need an extra method to be added [%s]\n", ZV_CONTACT_ADDRESS);
  // keep gets ALN_MODE and SEQ_TYPE and decides whether a row belongs in the section. A method
  // that fits no section is not printed: "em" has no ALN_MODE in its plain form, and blastp_o2a
  // has the mode "o2a".
  auto section = [&](const char *title, int dashes, auto keep) {
    fprintf(fp, "%s", title);
    fprintf(fp, "%s\n", std::string(dashes, '-').c_str());
    for (int i = 0; t[i]; i++)
      if (keep(values[i][3], values[i][4]))
        fprintf(fp, "%-*s %-*s [pg: %*s is %s Installed][%s]\n", wn, values[i][0], wa, values[i][1], wp,
                values[i][2], values[i][6], values[i][5]);
  };
  // A 'P' in SEQ_TYPE marks a method that uses structures. thread_pair with "Ps" therefore goes to
  // the structural section, while hh_pair with "R" is listed here.
  section("\n****** Pairwise Sequence Alignment Methods:\n", 44,
          [](const char *m, const char *s) { return !strcmp(m, "pairwise") && !strchr(s, 'P'); });
  section("\n****** Pairwise Structural Alignment Methods:\n", 44,
          [](const char *m, const char *s) { return !strcmp(m, "pairwise") && strchr(s, 'P'); });
  section("\n****** Multiple Sequence Alignment Methods:\n", 44,
          [](const char *m, const char *) { return !strcmp(m, "multiple"); });
  fprintf(fp, "\n#######   Prediction Methods available to generate Templates\n");
  // The type is not looked at here, since "PROTEIN" also contains a 'P'.
  section("", 61, [](const char *m, const char *) { return !strcmp(m, "predict"); });
  fprintf(fp, "\n\n\nAll these Methods are supported by Zorvak, but you HAVE to install them yourself [use the "
              "provided address]\n\n");
  fprintf(fp, "\nThese methods were selected because they are freeware opensource, easy to install and well "
              "supported");
  fprintf(fp, "\nContact us if you need an extra method to be added [%s]\n", ZV_CONTACT_ADDRESS);
  // The returned table is kept by the process and filled again by the next call.
  return values;
}
