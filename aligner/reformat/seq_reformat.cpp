// The reformatting sub-program.
#include "reformat/seq_reformat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include "alnutil/aln_residues.h"
#include "alnutil/seq_names.h"
#include "formats/format_identify.h"
#include "formats/list_files.h"
#include "reformat/reformat_actions.h"
#include "reformat/reformat_input.h"
#include "alphabet/residue_codes.h"
#include "formats/similarity_files.h"
#include "library/residue_pairs.h"
#include "trees/tree_edit.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/var_store.h"

#include "reformat/output_dispatch.h"
#include "reformat/overaln_steps.h"
#include "reformat/reformat_evaluation.h"
#include "reformat/sar_steps.h"

namespace {

const int MAX_ACTIONS = 100;   // action words
const int ACTION_LEN = 100;    // characters per action word, terminator included
const int MAX_CONV = 300;      // -conv words and their length

struct Run_state {
  std::string in, in_format, in2, in2_format, struc_in, struc_in_format;
  std::string out, out_format, struc_out, struc_out_format;
  std::string cache = "use";
  std::string rename_file;
  int rename_mode = 1;
  int print_format = 0;
  std::vector<std::string> actions;
};

// The run's data live until the process ends or the next run of a batch.
struct Run_data {
  char **words, **start_words;
  Action_data_struc *settings;
  Sequence_data_struc *D1, *D2, *DST;
  char ***rename;
} run;

// A batch runs seq_reformat again: the previous run's words, settings,
// rename table and data set records go. Alignments and sequences belong to
// their own stacks.
void release_previous_run()
{
  if (run.start_words != run.words) free_char(run.start_words, -1);
  free_char(run.words, -1);
  if (run.settings) {
    free_char(run.settings->symbol_list, -1);
    vfree(run.settings->coor_file);
  }
  vfree(run.settings);
  if (run.rename) free_arrayN(run.rename, 3);
  for (Sequence_data_struc *D : {run.D1, run.D2, run.DST}) free_sequence_data_struc(D);
  run = Run_data{};
}

// The run's inputs, which no write of the run may replace, until it returns;
// its outputs replace the earlier files together when it returns, not when
// an exit (a fatal error) unwinds it.
class Run_inputs_kept {
 public:
  Run_inputs_kept(const char *const *inputs, int n)
  {
    set_run_inputs(inputs, n);
    begin_run_outputs();
  }
  ~Run_inputs_kept()
  {
    end_run_outputs(std::uncaught_exceptions() == 0);
    set_run_inputs(nullptr, 0);
  }
  Run_inputs_kept(const Run_inputs_kept &) = delete;
  Run_inputs_kept &operator=(const Run_inputs_kept &) = delete;
};

[[noreturn]] void refuse(const char *what, const char *word)
{
  printf_exit(1, stderr, "seq_reformat: %s: %s [FATAL:%s]", what, word, PROGRAM);
  abort();
}

// The value of the option at words[i]: the next word, refused when missing.
std::string value_of(char **words, int argc, int &i)
{
  // an empty word names nothing, as a missing one
  if (i + 1 >= argc || !words[i + 1][0]) refuse("option needs a value", words[i]);
  return words[++i];
}

// The input file an option's value names: a name that starts with "-" is
// read as "./" and the name, which the file tests do not take for an option.
std::string input_file(char **words, int argc, int &i)
{
  const std::string w = value_of(words, argc, i);
  return w[0] == '-' && file_exists(nullptr, w.c_str()) ? "./" + w : w;
}

void add_action(Run_state &R, const char *word)
{
  if ((int)R.actions.size() >= MAX_ACTIONS) refuse("more than 100 action words", word);
  if (strlen(word) >= (size_t)ACTION_LEN) refuse("action word of 100 characters or more", word);
  R.actions.push_back(word);
}

bool is_help(const char *w)
{
  return !strcmp(w, "h") || !strcmp(w, "-h") || !strcmp(w, "help") || !strcmp(w, "-help") || !strcmp(w, "-man") ||
         !strcmp(w, "?");
}

void write_output(Sequence_data_struc *D1, Sequence_data_struc *D2, Sequence_data_struc *DST, const std::string &format,
                  const std::string &file)
{
  if (format.empty()) return;
  main_output(D1, D2, DST, format.c_str(), file.c_str());
}

// The score input of a library: each entry's weight becomes the character
// of its residue in the data set's sequences, which are then threaded onto
// its alignment.
void library2score_seq(Sequence_data_struc *D)
{
  Sequence *S = D->S;
  extract_entry(nullptr);
  for (int *e; (e = extract_entry(D->CL));) {
    const int s = e[SEQ1], r = e[R1];
    if (S && s >= 0 && s < S->nseq && r >= 1 && r <= S->len[s]) S->seq[s][r - 1] = (char)e[WE];
  }
  if (S && D->A) D->A = thread_seq_struc2aln(D->A, S);
}

// "-conv": a named symbol set ("set..."), or the words that follow (up to
// 300 words of fewer than 300 characters).
void read_conversion_symbols(Action_data_struc *settings, char **words, int argc, int &i)
{
  free_char(settings->symbol_list, -1);
  if (i + 1 < argc && strncmp(words[i + 1], "set", 3) == 0) {
    settings->symbol_list = make_symbols(words[++i], &settings->n_symbol);
    return;
  }
  settings->symbol_list = declare_char(MAX_CONV, MAX_CONV);
  settings->n_symbol = 0;
  while (i + 1 < argc && (words[i + 1][0] != '-' || is_number(words[i + 1]))) {
    if (settings->n_symbol >= MAX_CONV) refuse("more than 300 -conv words", words[i + 1]);
    if (strlen(words[i + 1]) >= (size_t)MAX_CONV) refuse("-conv word of 300 characters or more", words[i + 1]);
    strcpy(settings->symbol_list[settings->n_symbol++], words[++i]);
  }
}

}  // namespace

void print_seq_reformat_help()
{
  FILE *o = stdout;
  fprintf(o, "\n%s (%s,%s,%s [%s])\n", PROGRAM, VERSION, "Tesmir Brolvane ", "07 Mar 2019 - 10:41",
          "http://www.zorvak.org");
  fprintf(o, "\n***********     MINIMUM SYNTAX        *****************");
  fprintf(o, "\nseq_reformat -in <in_file> -output <out_format>");
  fprintf(o, "\nSome File formats are automatically recognised");
  fprintf(o, "\nSee Format section");
  fprintf(o, "\n");
  fprintf(o, "\n***********        MAIN FLAGS              ******************");
  const char *flags[] = {
      "-in     name........Name of the file read",
      "-input  format......Name of the format read, see Input Format Section",
      "...................Automatic detection, except for seqs of numbers",
      "...................-input number_aln | number_fasta",
      "-in2    fname......Second alignment",
      "-input2 format.....See -input",
      "-exon_boundaries   obj file",
      "-out    fname......Output file (defualt is STDOUT",
      "-output format.....Output Format, default is fasta_aln",
      "-struc_in   name...File containing a coded aln",
      "-struc_in_f format.See -input and output format section",
      "-struc_out  fname..Name of the output structure",
      "-struc_out_f symbol",
      "-keep_case=on|off..keep case, On by default",
      "-action +ac1 +ac2..See the action section",
      "-rename <file>.....Rename the sequences following <file> indications",
      "...................File Format: One couple <name1><space><name2>/line",
      "...................Rename order <name1> into <name2>",
      "...................code file: -output code_name",
      "-code   <file>     Rename file <name1> to <name2>",
      "-decode <file>     Rename file <name2> to <name1>",
      "-no_warning........Suppresses all warnings",
      "-cache.............use,ignore,update,local, DirectoryName",
  };
  for (const char *l : flags) fprintf(o, "\n%s", l);
  fprintf(o, "\n");
  fprintf(o, "\n***********     REFORMAT ACTIONS               *****************");
  fprintf(o, "\n-action +<action> <arguments>: actions run in the order given;");
  fprintf(o, "\n+1<action>, +2<action>, +3<action>: apply to -in, -in2 or -struc_in");
  // Step names by section; a section shows the names of its family that
  // pass its filter (null: all).
  auto rna = [](const char *n) { return strstr(n, "RNA") || strstr(n, "alifold"); };
  const struct {
    const char *heading;
    std::vector<int> families;
    int filter;  // 0 all, 1 RNA names only, 2 no RNA names, 3 mat2cmp only, 4 not mat2cmp
  } groups[] = {{"General actions", {REFORMAT_LAYOUT, REFORMAT_ASSEMBLY, REFORMAT_SELECTION, REFORMAT_RESIDUES,
                                     REFORMAT_DNA},
                 0},
                {"RNA analysis Post Processing", {REFORMAT_STRUCTURE}, 1},
                {"MSA Post Processing", {REFORMAT_EVALUATION, REFORMAT_OVERALN}, 4},
                {"Tree Analysis", {REFORMAT_TREES}, 0},
                {"Matrix Analysis", {REFORMAT_ACTIVITY, REFORMAT_MATRIX, REFORMAT_GORBEL, REFORMAT_SAR}, 0},
                {"Structure Analysis", {REFORMAT_STRUCTURE}, 2},
                {"Matrix Comparison", {REFORMAT_EVALUATION}, 3}};
  for (const auto &g : groups) {
    fprintf(o, "\n_________________________________________________________");
    fprintf(o, "\n%s:", g.heading);
    int col = 0;
    for (int f = 0;; f++) {
      const char *name = reformat_step_name(f);
      if (!name) break;
      bool in = false;
      for (int fam : g.families) in = in || reformat_step_family(name) == fam;
      bool mat = strcmp(name, "mat2cmp") == 0;
      if (!in || (g.filter == 1 && !rna(name)) || (g.filter == 2 && rna(name)) || (g.filter == 3 && !mat) ||
          (g.filter == 4 && mat))
        continue;
      if (col == 0) fprintf(o, "\n   ");
      fprintf(o, " +%s", name);
      col = (col + 1) % 4;
    }
  }
  fprintf(o, "\n");
  fprintf(o, "\n***********     INPUT FORMATS               *****************");
  fprintf(o, "\nAlignments:  kelda_aln clustal_aln msf_aln blast_aln number_aln stockholm_aln gotoh_aln amps_aln");
  fprintf(o, "\n             dialign_aln dali_aln pima_aln fasta_aln pir_aln");
  fprintf(o, "\nSequences:   fasta_seq pir_seq gor_seq swissprot_seq raw_fasta number_fasta excel_seq gorbel_seq");
  fprintf(o, "\n             dali_seq file_list list perl_<script>");
  fprintf(o, "\nStructures:  pdb pdb_struc gor_struc");
  fprintf(o, "\nRNA:         alifold rna_number (with -struc_in)");
  fprintf(o, "\nWeights:     amps_sd_scores");
  fprintf(o, "\nSpecial:     matrix newick_tree nexus treelist fasta_tree zv_lib lib corlith_list_zv");
  fprintf(o, "\n");
  fprintf(o, "\n***********     OUTPUT FORMATS               *****************");
  fprintf(o, "\nAlignments:  clustal_aln msf_aln fasta_aln pir_aln phylip_aln stockholm_aln kelda_aln");
  fprintf(o, "\nSequences:   fasta_seq pir_seq");
  fprintf(o, "\nSpecial:     code_name hasch and the score and colour outputs");
  fprintf(o, "\n");
}

namespace {

// Reads the options into R and the shared settings; an unknown option ends
// the run.
void read_options(Run_state &R, Action_data_struc *settings, char **words, int argc)
{
  for (int i = 1; i < argc; i++) {
    const char *w = words[i];
    if (i == 1 && w[0] != '-') {
      R.in = w;
    } else if (!strcmp(w, "-in_f")) {
      fprintf(stderr, "\nWARNING: %s deprecated, use -input instead", w);
      R.in_format = value_of(words, argc, i);
    } else if (vstrcmp(w, "-input") == 0) {
      R.in_format = value_of(words, argc, i);
    } else if (!strcmp(w, "-cache")) {
      R.cache = value_of(words, argc, i);
    } else if (!strcmp(w, "-exon_boundaries")) {
      set_string_variable("exon_boundaries", value_of(words, argc, i).c_str());
    } else if (!strcmp(w, "-overaln_threshold") || !strcmp(w, "-overaln_target") || !strcmp(w, "-overaln_P1") ||
               !strcmp(w, "-overaln_P2") || !strcmp(w, "-overaln_P3") || !strcmp(w, "-overaln_P4")) {
      std::string v = value_of(words, argc, i);
      set_int_variable(w + 1, atoi(v.c_str()));
    } else if (!strcmp(w, "-in2_f")) {
      fprintf(stderr, "\nWARNING: %s deprecated, use -input2 instead", w);
      R.in2_format = value_of(words, argc, i);
    } else if (vstrcmp(w, "-input2") == 0) {
      R.in2_format = value_of(words, argc, i);
    } else if (!strcmp(w, "-seqnos")) {
      add_action(R, "+seqnos");
    } else if (!strcmp(w, "-action")) {
      while (i + 1 < argc && words[i + 1][0] != '-') add_action(R, words[++i]);
    } else if (!strcmp(w, "-keep_case")) {
      // A following on/off word is the value; alone the switch means keep.
      settings->keep_case = 1;
      if (i + 1 < argc && words[i + 1][0] != '-' && words[i + 1][0] != '+') {
        const char *v = words[++i];
        settings->keep_case = (!strcmp(v, "on") || !strcmp(v, "ON") || !strcmp(v, "On") || !strcmp(v, "1")) ? 1 : 0;
      }
    } else if (!strcmp(w, "-conv")) {
      read_conversion_symbols(settings, words, argc, i);
    } else if (!strcmp(w, "-struc_in_f") || !strcmp(w, "-input3")) {
      R.struc_in_format = value_of(words, argc, i);
    } else if (!strcmp(w, "-out_f")) {
      fprintf(stderr, "\nWARNING: %s deprecated, use -output instead", w);
      R.out_format = value_of(words, argc, i);
    } else if (vstrcmp(w, "-output") == 0) {
      R.out_format = value_of(words, argc, i);
    } else if (vstrcmp(w, "-struc_out_f") == 0 || vstrcmp(w, "-output_struc") == 0) {
      R.struc_out_format = value_of(words, argc, i);
    } else if (!strcmp(w, "-in")) {
      R.in = input_file(words, argc, i);
    } else if (!strcmp(w, "-rename")) {
      R.rename_file = input_file(words, argc, i);
    } else if (!strcmp(w, "-code")) {
      R.rename_file = input_file(words, argc, i);
      R.rename_mode = 1;
    } else if (!strcmp(w, "-decode")) {
      R.rename_file = input_file(words, argc, i);
      R.rename_mode = 2;
    } else if (!strcmp(w, "-in2")) {
      R.in2 = input_file(words, argc, i);
    } else if (!strcmp(w, "-coor")) {
      vfree(settings->coor_file);
      settings->coor_file = new_string(input_file(words, argc, i));
    } else if (!strcmp(w, "-out")) {
      R.out = value_of(words, argc, i);
    } else if (!strcmp(w, "-out2")) {
      value_of(words, argc, i);
    } else if (!strcmp(w, "-struc_in") || !strcmp(w, "-in3")) {
      R.struc_in = input_file(words, argc, i);
    } else if (!strcmp(w, "-struc_out")) {
      R.struc_out = value_of(words, argc, i);
    } else if (!strcmp(w, "-rm_gap")) {
      settings->rm_gap = 1;
    } else if (!strcmp(w, "-print_format")) {
      R.print_format = 1;
    } else if (!strcmp(w, "-no_warning")) {
      set_warning_mode(13);
    } else {
      fprintf(stderr, "\nUNKNOWN OPTION: %s", w);
      myexit(1);
    }
  }
}

// The rename table of the run, null without a rename file; a missing file
// ends the run.
char ***read_rename_table(const Run_state &R)
{
  if (R.rename_file.empty()) return nullptr;
  if (!check_file_exists(R.rename_file.c_str()))
    printf_exit(1, stderr, "rename file %s does not exist [FATAL:%s]", R.rename_file.c_str(), PROGRAM);
  return read_rename_file(R.rename_file.c_str(), R.rename_mode);
}

// The first or second input: a data set, null when no file was given; a
// file of no known format ends the run (the message on standard error, so
// that redirected output holds no message). An empty format takes the
// format the file was read with; the format report goes to report.
Sequence_data_struc *read_input(const std::string &file, std::string &format, int print_format, FILE *report,
                                const char *not_supported, Action_data_struc *settings, int plain = 0)
{
  Sequence_data_struc *D = read_data_structure(format.c_str(), file.c_str(), settings, plain);
  if (D) {
    if (format.empty()) format = D->format;
    if (print_format) fprintf(report, "\nFILE:%s FORMAT:%s\n", file.c_str(), format.c_str());
  } else if (!file.empty()) {
    const std::string reason = unreadable_input_reason(file.c_str());
    if (!reason.empty()) printf_exit(1, stderr, "\n%s %s [FATAL:%s]\n", file.c_str(), reason.c_str(), PROGRAM);
    fprintf(stderr, not_supported, file.c_str(), PROGRAM);
    fprintf(stderr, "%s\n", read_formats_note());
    myexit(1);
  }
  return D;
}

// A plain conversion: one input written as unaligned sequences, with no
// step, second input, score input or renaming that could read its rows or
// its sequence set.
int plain_conversion(const Run_state &R, const Action_data_struc *settings)
{
  return R.actions.empty() && R.in2.empty() && R.struc_in.empty() && R.struc_in_format.empty() &&
         R.rename_file.empty() && R.struc_out_format.empty() && R.out_format == "fasta_seq" && !settings->rm_gap;
}

// A conversion of a FASTA sequence file that names no output writes the
// sequences as they were read: the rows are read unpadded and, when they
// hold gaps or stops ('*'), which the sequence writer drops, written by the
// FASTA alignment writer.
bool keeps_every_character(const Run_state &R, const Action_data_struc *settings)
{
  if (!R.out_format.empty() || R.in.empty()) return false;
  Run_state named = R;
  named.out_format = "fasta_seq";
  if (!plain_conversion(named, settings)) return false;
  if (!R.in_format.empty()) return R.in_format == "fasta_seq";
  char *format = identify_seq_format(R.in.c_str());
  const bool sequences = format && strcmp(format, "fasta_seq") == 0;
  vfree(format);
  return sequences;
}

bool rows_hold_gaps(const Alignment *A)
{
  for (int i = 0; A && i < A->nseq; i++)
    for (const char *p = A->seq_al[i]; p && *p; p++)
      if (is_gap(*p)) return true;
  return false;
}

// The score input: a score alignment threaded onto a copy of the first
// input's alignment, an RNA numbering, or an empty data set.
Sequence_data_struc *read_score_input(const Run_state &R, Sequence_data_struc *D1, Action_data_struc *settings)
{
  Sequence_data_struc *DST = nullptr;
  if (R.struc_in_format != "rna_number")
    DST = read_data_structure(R.struc_in_format.c_str(), R.struc_in.c_str(), settings);
  if (DST && DST->CL) {
    library2score_seq(DST);
  } else if (DST) {
    if (D1 && D1->A && name_is_in_list("cons", DST->A->name, DST->A->nseq, 100) == -1) {
      Sequence *ST = DST->S;
      DST->A = copy_aln(D1->A, nullptr);
      if (ST) DST->A = thread_seq_struc2aln(DST->A, ST);
    }
  } else if (R.struc_in_format == "rna_number" && !R.in.empty()) {
    DST = declare_sequence_data_struc();
    if (!D1 || !D1->A)
      printf_exit(1, stderr, "rna_number needs an alignment given with -in [FATAL:%s]", PROGRAM);
    DST->RNA = read_rna_struc_number(D1->A, R.struc_in.c_str());
  } else if (R.struc_in_format.empty() || R.struc_in.empty()) {
    DST = declare_sequence_data_struc();
  } else {
    fprintf(stderr, "\nSTRUC %s UNKNOWN[FATAL]", R.struc_in_format.c_str());
    myexit(1);
  }
  return DST;
}

// Runs the actions in their order: each "+name" word with the words that
// follow it up to the next "+" word is one step.
void run_actions(const Run_state &R, Sequence_data_struc *D1, Sequence_data_struc *D2, Sequence_data_struc *DST,
                 Action_data_struc *settings)
{
  char **step = declare_char(MAX_ACTIONS, ACTION_LEN);
  for (size_t a = 0; a < R.actions.size();) {
    if (R.actions[a][0] != '+') {
      fprintf(stderr, "\nWARNING: Action %s Unknown. Actions start with a +", R.actions[a].c_str());
      myexit(1);
    }
    for (int k = 0; k < MAX_ACTIONS; k++) step[k][0] = '\0';
    int n = 0;
    strcpy(step[n++], R.actions[a].c_str() + 1);
    for (a++; a < R.actions.size() && R.actions[a][0] != '+'; a++) strcpy(step[n++], R.actions[a].c_str());
    modify_data(D1, D2, DST, step, n, settings);
  }
  free_char(step, -1);
}

void rename_data_sets(char ***rename, std::initializer_list<Sequence_data_struc *> sets)
{
  if (!rename) return;
  for (Sequence_data_struc *D : sets) {
    if (!D) continue;
    if (D->A) D->A = rename_seq_in_aln(D->A, rename);
    if (D->T) D->T = rename_seq_in_tree(D->T, rename);
  }
}

}  // namespace

int seq_reformat(int argc, char **argv)
{
  release_previous_run();
  connect_evaluation_steps();
  connect_sar_steps();
  connect_overaln_steps();
  Run_state R;
  Action_data_struc *settings = run.settings = (Action_data_struc *)vcalloc(1, sizeof(Action_data_struc));
  settings->keep_case = 1;

  // option=value and lists become words, file names stay as given; the
  // pairwise engines' random generator is not drawn from here
  static const char *const file_options[] = {"-in",  "-in2",   "-in3",  "-struc_in", "-out",   "-out2",
                                             "-struc_out", "-rename", "-code", "-decode", "-coor",
                                             "-exon_boundaries", nullptr};
  char **words = run.words = break_list_keeping_values(argv, &argc, "=;, \n", file_options);
  if (argc <= 1 || is_help(words[1])) {
    print_seq_reformat_help();
    return 0;
  }
  words = run.start_words = standard_initialisation(words, &argc);
  read_options(R, settings, words, argc);
  // the names as every check and reader reaches them ("-in=~/x.fa")
  for (std::string *name : {&R.in, &R.in2, &R.struc_in, &R.rename_file}) *name = expanded_file_name(name->c_str());
  const char *inputs[] = {R.in.c_str(), R.in2.c_str(), R.struc_in.c_str(), R.rename_file.c_str()};
  refuse_output_over_input("-out", R.out.c_str(), inputs, 4);
  refuse_output_over_input("-struc_out", R.struc_out.c_str(), inputs, 4);
  // what stands at the output names is checked before anything is read
  if (output_format_writes_its_file(R.out_format.empty() ? "fasta_aln" : R.out_format.c_str()))
    refuse_unwritable_output(R.out.c_str());
  if (!R.struc_out_format.empty() && output_format_writes_its_file(R.struc_out_format.c_str()))
    refuse_unwritable_output(R.struc_out.c_str());
  const Run_inputs_kept kept(inputs, 4);

  prepare_cache(R.cache.c_str());
  if (R.out_format == "hasch") {  // the hash of the first input only
    fprintf(stdout, "%d\n", (int)hash_file(R.in.c_str()));
    return 0;
  }
  char ***rename = run.rename = read_rename_table(R);

  const bool as_read = keeps_every_character(R, settings);
  Sequence_data_struc *D1 = run.D1 =
      read_input(R.in, R.in_format, R.print_format, stdout, "\nFORMAT of file %s Not Supported[FATAL:%s]\n", settings,
                 plain_conversion(R, settings) || as_read);
  Sequence_data_struc *D2 = run.D2 =
      read_input(R.in2, R.in2_format, R.print_format, stderr, "\nFORMAT of file %s Not Supported [FATAL:%s]\n", settings);
  Sequence_data_struc *DST = run.DST = read_score_input(R, D1, settings);

  run_actions(R, D1, D2, DST, settings);
  rename_data_sets(rename, {D1, D2, DST});

  if (R.out_format.empty() && R.struc_out_format.empty()) R.out_format = R.in_format.empty() ? "fasta_aln" : R.in_format;
  if (as_read && R.out_format == "fasta_seq" && D1 && rows_hold_gaps(D1->A)) R.out_format = "fasta_aln";
  write_output(D1, D2, DST, R.out_format, R.out);
  write_output(D1, D2, DST, R.struc_out_format, R.struc_out);
  return 0;
}
