/*
 * Runs the evaluation of an alignment against known structures from the command line. qarex reads
 * the options, collects sequences and templates, loads an alpha-carbon trace per structure, and
 * passes the alignment to the chosen mode before the formatted alignments are written. The traces
 * hang on the Constraint_list, which the modes reach through A->CL, and share one Pdb_param;
 * Run_records releases all of these when qarex returns. Order matters: the parameter file may
 * replace the argument vector, the log opens next, and template files must be named before traces
 * are read.
 */
#include "structure/structure_eval.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnfiles/template_fetch.h"
#include "alnutil/pair_services.h"
#include "alnutil/templates.h"
#include "structure/analysis_services.h"
#include "structure/ca_trace.h"
#include "structure/program_io.h"
#include "structure/qarex_report.h"
#include "structure/struc_trees.h"
#include "formats/aln_readers.h"
#include "formats/format_identify.h"
#include "formats/pdb_struc.h"
#include "formats/seq_input.h"
#include "formats/seq_writers.h"
#include "library/constraint_list.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/cl_param.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/output_report.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "records/small_records.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

namespace {

// One option value list: accounted string slots (get_cl_param grows them).
struct Texts {
  char **v;
  int max;
  int n = 0;
  // Slots start at two characters; get_cl_param receives the array itself and may replace its
  // strings.
  explicit Texts(int max_values) : v(declare_char(max_values, 2)), max(max_values) {}
  ~Texts() { free_char(v, -1); }
  // Not copyable, since two copies would free the same slots.
  Texts(const Texts &) = delete;
  Texts &operator=(const Texts &) = delete;
  // Gives "" until count() has run, because n starts at 0.
  const char *first() const { return n > 0 && v[0] ? v[0] : ""; }
  // The values read or taken from the default: the leading filled slots.
  int count() {
    // Counting stops at the first empty slot, so values have to fill the array from the front.
    n = 0;
    while (n < max && v[n] && v[n][0]) n++;
    return n;
  }
};

struct Command_line {
  int argc;
  char **argv;
  // Null until start_command_line opens it; declare passes its address only for logged options.
  FILE *log = nullptr;
  std::string log_name;  // the "-quiet" value
  char **own = nullptr;  // the vector split again after the parameter file
};

// What a run that returns releases (a run that ends the process keeps all).
struct Run_records {
  Pdb_param *P = nullptr;
  Sequence *S = nullptr;
  Constraint_list *CL = nullptr;
  Alignment *A = nullptr, *EA = nullptr;
  Fname *F = nullptr;
  Command_line *cl = nullptr;
  Run_records() = default;
  Run_records(const Run_records &) = delete;
  Run_records &operator=(const Run_records &) = delete;
  ~Run_records() {
    if (CL) {
      // The traces go first, while CL->S still tells how many there are. The pointer is then
      // cleared so that free_constraint_list finds no trace table.
      for (int i = 0; CL->ca_trace && CL->S && i < CL->S->nseq; i++) free_ca_trace(CL->ca_trace[i]);
      vfree(CL->ca_trace);
      CL->ca_trace = nullptr;
      free_constraint_list(CL);
    }
    // The constraint list is gone by now, so the alignment must not keep a pointer to it when it
    // is freed.
    if (A) A->CL = nullptr;
    free_aln(EA);
    free_aln(A);
    if (S) free_sequence(free_seq_templates(S), -1);
    // Released after the traces, which all point to this one record; the traces do not own it.
    free_pdb_param(P);
    free_fname(F);
    if (cl && cl->own) free_char(cl->own, -1);
  }
};

// A declaration without logging before "-in", logged from it on.
int declare(Command_line &cl, bool logged, const char *name, const char *type, int max, const char *usage, void *dest,
            const char *absent, const char *alone, const char *min = "any", const char *max_value = "any") {
  // The flag is required by get_cl_param but dropped here: callers judge an option by the value
  // left in its destination, which is the default when the option is absent.
  int set = 0;
  return get_cl_param(cl.argc, cl.argv, logged ? &cl.log : nullptr, name, &set, type, 1, max, usage, dest, absent,
                      alone, min, max_value);
}

int text_option(Command_line &cl, const char *name, const char *type, int max, Texts &t, const char *absent,
                const char *alone, const char *usage = "ND") {
  declare(cl, true, name, type, max, usage, t.v, absent, alone);
  return t.count();
}

// The value of an option that takes one text ("" when none).
std::string one_text_option(Command_line &cl, const char *name, const char *type, const char *absent,
                            const char *alone, const char *usage = "ND") {
  Texts t(1);
  text_option(cl, name, type, 1, t, absent, alone, usage);
  return t.first();
}

int int_option(Command_line &cl, const char *name, const char *absent, const char *alone, const char *usage = "ND",
               const char *min = "any", const char *max = "any") {
  int v = 0;
  declare(cl, true, name, "D", 1, usage, &v, absent, alone, min, max);
  return v;
}

float float_option(Command_line &cl, const char *name, const char *absent, const char *alone,
                   const char *usage = "ND", const char *min = "any", const char *max = "any") {
  float v = 0;
  declare(cl, true, name, "F", 1, usage, &v, absent, alone, min, max);
  return v;
}

// The destination must hold 1025 bytes: longer text is cut to 1024 characters plus the terminator,
// and null becomes "".
void set_text(char *to, const char *from) { snprintf(to, 1025, "%s", from ? from : ""); }

// The whole parameter file as one more argument, then the vector split
// again; the file may be of any size.
void add_parameter_file(Command_line &cl, const char *file) {
  char *text = file2string(file);
  // The words point into the current vector, so that vector has to stay alive until break_list has
  // split them.
  std::vector<char *> words(cl.argv, cl.argv + cl.argc);
  words.push_back(text ? text : const_cast<char *>(""));
  int n = (int)words.size();
  char **split = break_list(words.data(), &n, "=:;, \n");
  // Only a vector made by an earlier split is freed; the one handed to the program does not belong
  // to this code.
  if (cl.own) free_char(cl.own, -1);
  cl.argv = cl.own = split;
  cl.argc = n;
  vfree(text);
}

// "drmsd": never returns.
void run_drmsd(Alignment *A, float maximum_distance, float ratio) {
  const float r = drmsd(A, maximum_distance, ratio);
  // drmsd returns a fraction, printed as a percentage: 0.85 becomes 85.00%.
  fprintf(stdout, "DRMSD: %.2f%% MaxDistance: %.2f +/- %.2f\n", r * 100, maximum_distance, ratio);
  myexit(0);
}

// "vemlor": the alignment and a template list go to the outside scorer.
void run_vemlor(Sequence *S, const char *aln) {
  char *list = vtmpnam(nullptr);
  FILE *fp = vfopen(list, "w");
  const char *cache = get_cache_4_zorvak();
  for (int i = 0; i < S->nseq; i++) {
    // Sequences without a structure template are left out of the list. The cache path is put
    // before the file name with no separator between them.
    const char *file = seq2T_value(S, i, "template_file", "_P_");
    if (file) fprintf(fp, "%s _P_ %s%s\n", S->name[i], cache ? cache : "", file);
  }
  vfclose(fp);
  fprintf(stdout, "\n\nVEMLOR out:\n");
  // Flushed before the other program starts, so that the heading cannot come out after that
  // program's own output.
  fflush(stdout);
  const int status = run_program_io("vemlor", {"-a", aln, "-c", list}, nullptr, nullptr, false, nullptr);
  // the mode's result is vemlor's: without it the run fails
  if (status == -1)
    printf_exit(1, stderr, "\nvemlor could not be started: it is not installed or not on the PATH [FATAL:%s]\n",
                PROGRAM);
  if (status != 0) printf_exit(1, stderr, "\nvemlor ended with status %d [FATAL:%s]\n", status, PROGRAM);
  myexit(0);
}

const char *kNotEnough[] = {
    "\nYour Alignment Does Not Contain Enough Sequences With a known Structure\n",
    "To Use QAREX, your alignment must include at least TWO sequences with a known structure.\n",
    "These sequences must be named according to their PDB identifier, followed by the chain index (if any) ex: "
    "1fnkA\n"};

// The settings of one qarex run, as read from its options.
struct Qarex_options {
  std::vector<std::string> in, output, template_file;
  std::string aln, repeat_seq, repeat_pdb, io_format, run_name, outfile, qarex_outfile, color_mode, cache,
      local_mode, mode;
  int n_excluded_nb = 0, filter_aln = 0, irmsd_graph = 0, nirmsd_graph = 0, print_rqarex = 0, gapped = 0,
      min_ncol = 0;
  float similarity_threshold = 0, filter = 0, md_threshold = 0, maximum_distance = 0, maximum_ratio = 0;
};

// Copies the counted values into strings of their own, since the slots are freed when the Texts
// object goes out of scope.
std::vector<std::string> values(const Texts &t) {
  std::vector<std::string> v;
  for (int i = 0; i < t.n; i++) v.push_back(t.v[i] ? t.v[i] : "");
  return v;
}

// The parameter file joins the options; the log opens on "-quiet".
void start_command_line(Command_line &cl) {
  standard_initialisation(cl.argv, &cl.argc);
  Texts parameters(1), quiet(1);
  declare(cl, false, "-parameters", "R_F", 1, "Read the files in the parameter file", parameters.v, "NULL", "stdin");
  parameters.count();
  // Handled before any other option is looked up: it replaces cl.argc and cl.argv, and settings
  // from the file must be visible to all the lookups that follow.
  if (parameters.n > 0 && parameters.v[0]) add_parameter_file(cl, parameters.v[0]);
  declare(cl, false, "-quiet", "W_F", 1, "ND", quiet.v, "stderr", "/dev/null");
  quiet.count();
  cl.log_name = quiet.first();
  // checked as every output before it opens: the inputs are the values of
  // the input options (and a first word that is no option)
  std::vector<const char *> inputs;
  // The input options have not been parsed yet, so the vector is scanned directly. Values run up
  // to the next word that starts with '-': "-in a.fa b.fa -mode irmsd" yields a.fa and b.fa.
  for (int i = 1; i < cl.argc; i++) {
    const bool input = !strcmp(cl.argv[i], "-aln") || !strcmp(cl.argv[i], "-in") ||
                       !strcmp(cl.argv[i], "-template_file") || !strcmp(cl.argv[i], "-repeat_seq") ||
                       !strcmp(cl.argv[i], "-repeat_pdb");
    if (i == 1 && cl.argv[i][0] != '-') inputs.push_back(cl.argv[i]);
    for (int j = i + 1; input && j < cl.argc && cl.argv[j][0] != '-'; j++) inputs.push_back(cl.argv[j]);
  }
  // Both checks come before vfopen, because opening a file for writing empties it.
  refuse_output_over_input("-quiet", quiet.first(), inputs.data(), (int)inputs.size());
  refuse_unwritable_output(quiet.first());
  cl.log = vfopen(quiet.first(), "w");
  fprintf(cl.log, "\nPROGRAM: %s\n", cl.argv[0]);
}

// Every option in declaration order (the log lists them so); the search
// settings go to the variable store.
Qarex_options read_qarex_options(Command_line &cl) {
  Qarex_options o;
  Texts in(200), struc_to_use(200), io_format(200);
  text_option(cl, "-in", "S", 200, in, "", "stdin");
  text_option(cl, "-struc_to_use", "S", 200, struc_to_use, "", "stdin");
  text_option(cl, "-io_format", "S", 200, io_format, "hsgd0123456", "");
  o.io_format = io_format.first();
  o.aln = one_text_option(cl, "-aln", "S", "", "stdin");
  o.repeat_seq = one_text_option(cl, "-repeat_seq", "S", "", "stdin");
  o.repeat_pdb = one_text_option(cl, "-repeat_pdb", "S", "", "stdin");
  // The default -1 is kept as read; qarex_pdb_param turns it into a number once the maximum
  // distance is known.
  o.n_excluded_nb = int_option(cl, "-n_excluded_nb", "-1", "1",
                               "Exclude the N Nb on each side of the central residue. -1 triggers an automatic "
                               "setting equal to the window size corresponding to the sphere");
  o.similarity_threshold = float_option(cl, "-similarity_threshold", "70", "70");
  o.filter = float_option(cl, "-filter", "1.00", "1.00", "Filter by only keeping the best quantile", "-1.00", "1.00");
  o.filter_aln = int_option(cl, "-filter_aln", "0", "1", "Lower Case For Residues Filtered Out", "0", "1");
  o.irmsd_graph = int_option(cl, "-irmsd_graph", "0", "1", "Outputs the irmsd, position/position", "0", "1");
  o.nirmsd_graph =
      int_option(cl, "-nirmsd_graph", "0", "1", "Outputs the NIRMSD VS N Removed Residues Curve", "0", "1");
  o.md_threshold = float_option(cl, "-md_threshold", "1", "1");
  o.maximum_distance = float_option(cl, "-maximum_distance", "10", "10");
  o.maximum_ratio = float_option(cl, "-maximum_ratio", "0.1", "0.1");
  o.print_rqarex = int_option(
      cl, "-print_rqarex", "0", "1",
      "Prints the neighborhood of each pair of aligned residues, along with the associated local score");
  Texts output(200), template_file(1000);
  o.run_name = one_text_option(cl, "-run_name", "W_F", "default", "");
  o.outfile = one_text_option(cl, "-outfile", "W_F", "no", "default");
  o.qarex_outfile = one_text_option(cl, "-qarex_outfile", "W_F", "stdout", "default");
  text_option(cl, "-output", "S", 200, output, "score_html", "");
  o.color_mode = one_text_option(cl, "-color_mode", "S", "qarex", "irmsd");
  one_text_option(cl, "-seqnos", "S", "off", "on");
  o.cache = one_text_option(cl, "-cache", "W_F", "use", "update", "use,ignore,update,local, directory name");
  o.local_mode = one_text_option(
      cl, "-local_mode", "W_F", "sphere", "window",
      "Mode for choosing the Neighborhood (bubble or window)\nWhen selecting window, maximum distance becomes the "
      "window 1/2 size, in residues\nWhen using sphere, maximum_distance is the sphere radius in Angstrom");
  text_option(cl, "-template_file", "S", 1000, template_file, "_SELF_P_", "stdin",
              "List of templates file for the sequences");
  o.mode = one_text_option(cl, "-mode", "S", "irmsd", "stdin", "Mode: irmsd, ");
  set_int_variable("prot_min_sim", int_option(cl, "-prot_min_sim", "0", "20"));
  set_int_variable("prot_max_sim", int_option(cl, "-prot_max_sim", "90", "100"));
  set_int_variable("prot_min_cov", int_option(cl, "-prot_min_cov", "0", "0"));
  set_int_variable("pdb_min_sim", int_option(cl, "-pdb_min_sim", "35", "35"));
  set_int_variable("pdb_max_sim", int_option(cl, "-pdb_max_sim", "100", "0"));
  set_int_variable("pdb_min_cov", int_option(cl, "-pdb_min_cov", "50", "25"));
  Texts pdb_blast_server(1), blast(1), pdb_db(1), protein_db(1), blast_server(1);
  text_option(cl, "-pdb_blast_server", "W_F", 1, pdb_blast_server, "EBI", "default");
  text_option(cl, "-blast", "W_F", 1, blast, "", "");
  // A value given to "-blast" becomes the blast_server variable, and "-blast_server" is then not
  // declared at all; it is read further down only when "-blast" is empty.
  if (blast.first()[0]) set_string_variable("blast_server", blast.first());
  text_option(cl, "-pdb_db", "W_F", 1, pdb_db, "pdb", "default", "Non Redundant PDB database");
  set_string_variable("pdb_db", pdb_db.first());
  text_option(cl, "-protein_db", "W_F", 1, protein_db, "uniprot", "default");
  o.gapped = int_option(cl, "-gapped", "0", "1");
  o.min_ncol = int_option(cl, "-min_ncol", "4", "1", "minimum number of columns (negative: fraction)");
  // The name the program was started under wins over "-mode", so this follows the reading of that
  // option. The whole of argv[0] is compared.
  if (!strcmp(cl.argv[0], "trmsd")) o.mode = "trmsd";
  else if (!strcmp(cl.argv[0], "vemlor")) o.mode = "vemlor";
  set_string_variable("prot_db", protein_db.first());
  if (!blast.first()[0]) {
    text_option(cl, "-blast_server", "W_F", 1, blast_server, "EBI", "default");
    set_string_variable("blast_server", blast_server.first());
  }
  for (const std::string &v : values(in))
    if (!v.empty()) o.in.push_back(v);
  o.output = values(output);
  o.template_file = values(template_file);
  return o;
}

Pdb_param *qarex_pdb_param(const Qarex_options &o) {
  Pdb_param *P = declare_pdb_param();
  // A positive value is taken as it is. -1 derives it from the distance, cut to a whole number: 10
  // / 1.57 gives 6. Zero and other negative values exclude no neighbours.
  P->n_excluded_nb =
      o.n_excluded_nb > 0 ? o.n_excluded_nb : (o.n_excluded_nb == -1 ? (int)(o.maximum_distance / 1.57f) : 0);
  P->similarity_threshold = o.similarity_threshold;
  P->md_threshold = o.md_threshold;
  P->maximum_distance = o.maximum_distance;
  P->print_rqarex = o.print_rqarex;
  set_text(P->io_format, o.io_format.c_str());
  set_text(P->local_mode, o.local_mode.c_str());
  set_text(P->color_mode, o.color_mode.c_str());
  // Lower-cased once here, so "QAREX" and "qarex" reach the later code as the same mode.
  for (char *c = P->color_mode; *c; c++) *c = (char)tolower((unsigned char)*c);
  P->filter = o.filter;
  P->filter_aln = o.filter_aln;
  P->irmsd_graph = o.irmsd_graph;
  P->nirmsd_graph = o.nirmsd_graph;
  return P;
}

// The sequences of the inputs and the alignment, with their templates (a
// repeat list becomes the first template file).
Sequence *read_qarex_sequences(const Qarex_options &o, const std::string &aln_file, FILE *log) {
  std::vector<std::string> sources = o.in;
  sources.push_back("S" + aln_file);
  std::vector<std::string> templates = o.template_file;
  // Guarantees at least one entry, which the repeat list below relies on when it overwrites
  // templates[0].
  if (templates.empty()) templates.push_back("_SELF_P_");
  if (!o.repeat_seq.empty()) {
    const char *file = process_repeat(aln_file.c_str(), o.repeat_seq.c_str(), o.repeat_pdb.c_str());
    // Only the first entry is replaced; further template files are still applied after it, in
    // their given order.
    templates[0] = file;
    fprintf(log, "\n##Turn a repeat List into a Template File\n");
    display_file_content(log, file);
    fprintf(log, "\n\n");
  }
  std::vector<char *> source_list;
  // The list borrows the characters of sources, so sources must neither grow nor go away before
  // the sequences are read.
  for (std::string &s : sources) source_list.push_back(&s[0]);
  Sequence *S = analysis_read_seq_in_n_list(source_list.data(), (int)source_list.size(), nullptr, nullptr);
  if (!S) printf_exit(1, stderr, "\nERROR: no sequence could be read from %s [FATAL:%s]\n", aln_file.c_str(), PROGRAM);
  display_sequences_names(S, log, 0, 0);
  fprintf(log, "\nLooking For Sequence Templates:\n");
  for (const std::string &t : templates) {
    fprintf(log, "\n\tTemplate Type: [%s] Mode Or File: [%s] [Start", template_type2type_name(t.c_str()), t.c_str());
    seq2template_seq(S, t.c_str(), nullptr);
    fprintf(log, "]");
  }
  return S;
}

// The name the output files are made from.
Fname *qarex_run_name(const Qarex_options &o, const std::string &aln_file) {
  // The word "default" is a marker, not a name: the output files are then named after the
  // alignment file.
  if (o.run_name == "default") return parse_fname(aln_file.c_str());
  Fname *F = declare_fname((int)o.run_name.size() + 1);
  snprintf(F->name, o.run_name.size() + 1, "%s", o.run_name.c_str());
  return F;
}

// Every sequence with a structure template takes the template's file as
// its file name.
void name_files_after_templates(Sequence *S) {
  for (int i = 0; i < S->nseq; i++) {
    const char *file = seq2T_value(S, i, "template_file", "_P_");
    if (!file) continue;
    // Copied before the buffer of S->file[i] may be moved, so the text stays valid whatever
    // storage the template value uses.
    const std::string name = file;
    // The buffer needs one byte more than the name for the terminator: a name of 10 characters in
    // a buffer of 10 makes it grow to 11.
    if (read_array_size(S->file[i], 1) <= (long)name.size())
      S->file[i] = static_cast<char *>(vrealloc(S->file[i], name.size() + 1));
    memcpy(S->file[i], name.c_str(), name.size() + 1);
  }
}

// The alpha-carbon trace of every sequence whose file is a PDB file; the
// number read.
int read_ca_traces(Constraint_list *CL, Sequence *S, Pdb_param *P) {
  // Zeroed memory, so a sequence without a PDB file keeps a null trace, which drmsd and the tree
  // code test for.
  CL->ca_trace = static_cast<Ca_trace **>(vcalloc((size_t)S->nseq, sizeof(Ca_trace *)));
  int n_traces = 0;
  for (int i = 0; i < S->nseq; i++) {
    // S->file holds the template's file only after name_files_after_templates has run; before that
    // this would test the original file name.
    if (!is_pdb_file(S->file[i])) continue;
    Ca_trace *T = read_ca_trace(S->file[i], "ATOM");
    // The trace is fitted to the sequence as read, because later code looks up residue p of the
    // sequence at index p - 1 of the trace.
    trim_ca_trace(T, S->seq[i]);
    // One parameter record serves all traces, so a change through one trace is seen by the others.
    T->pdb_param = P;
    CL->ca_trace[i] = T;
    n_traces++;
  }
  return n_traces;
}

void write_not_enough_structures(const std::string &report, FILE *log) {
  // The explanation takes the place of the report under the same name, so whoever opens the
  // expected result file finds the reason there.
  FILE *fp = vfopen(report.c_str(), "w");
  for (const char *line : kNotEnough) fputs(line, fp);
  fprintf(fp, "[FATAL:%s]\n", PROGRAM);
  vfclose(fp);
  display_output_filename(log, "QAREX_RESULT", "QAREX_RESULT_FORMAT_01", report.c_str(), 0);
}

// The report's name: "-qarex_outfile", or after the run's name.
std::string qarex_report_name(const Qarex_options &o, Fname *F) {
  return o.qarex_outfile == "default" ? std::string(F->name) + ".qarex_result" : o.qarex_outfile;
}

// The file of one "-output" format, named after "-outfile" or the run's name.
std::string qarex_output_name(const Qarex_options &o, Fname *F, const std::string &format) {
  const std::string &base = o.outfile;
  // The standard streams get no suffix, so with several formats they all go to the same stream one
  // after another. Otherwise "-outfile out" with score_html gives out.score_html.
  if (base == "stdout" || base == "stderr") return base;
  if (base == "default") return std::string(F->name) + "." + format;
  return base + "." + format;
}

// The log, the report and the alignments are checked before the work: none
// replaces an input, and what stands at their names may be replaced.
void refuse_qarex_outputs(const Qarex_options &o, Fname *F, const std::string &aln_file, const std::string &log) {
  std::vector<const char *> inputs = {aln_file.c_str()};
  for (const std::string &f : o.in) inputs.push_back(f.c_str());
  for (const std::string &f : o.template_file) inputs.push_back(f.c_str());
  // The names come from the same two helpers that the writing code uses, so the files checked here
  // are the files written later.
  std::vector<std::pair<std::string, std::string>> outputs = {{"-quiet", log},
                                                               {"-qarex_outfile", qarex_report_name(o, F)}};
  for (const std::string &f : o.output) outputs.push_back({"-output " + f, qarex_output_name(o, F, f)});
  for (const auto &[option, file] : outputs) {
    refuse_output_over_input(option.c_str(), file.c_str(), inputs.data(), (int)inputs.size());
    refuse_unwritable_output(file.c_str());
  }
}

// The "-output" formats of the alignment, into files named after
// "-outfile" or the run's name.
void write_qarex_outputs(const Qarex_options &o, Fname *F, Alignment *A, Alignment *EA, FILE *log) {
  for (const std::string &f : o.output) {
    const std::string file = qarex_output_name(o, F, f);
    analysis_output_aln(f.c_str(), A, EA, file.c_str());
    display_output_filename(log, "MSA", f.c_str(), file.c_str(), 0);
  }
}

}  // namespace

// Goes over ordered pairs of rows with traces: row i supplies the reference distances and row u is
// tested against them, and each pair is visited both ways. The result is the share of the
// reference distances up to maximum_distance that u reproduces within the given ratio, from 0 to
// 1. Distance matrices still missing are computed on the way and stay on the traces.
float drmsd(Alignment *A, float maximum_distance, float ratio) {
  Constraint_list *CL = A->CL;
  int **pos = aln2pos_simple(A, A->nseq);
  auto trace = [&](int row) -> Ca_trace * {
    if (!CL || !CL->ca_trace || !A->order) return nullptr;
    const int s = A->order[row][0];
    Ca_trace *T = s >= 0 && CL->S && s < CL->S->nseq ? CL->ca_trace[s] : nullptr;
    if (T && !T->ca_dist) T->ca_dist = trace2ca_distances(T, 0);
    return T;
  };
  auto distance = [&](Ca_trace *T, int p, int q) {
    // Positions count from 1 and the matrix from 0. A position beyond the trace gives the
    // undefined value instead of reading outside the matrix.
    return p > 0 && q > 0 && p <= T->len && q <= T->len ? T->ca_dist[p - 1][q - 1] : UNDEFINED_DISTANCE;
  };
  // The three counters are nested: all counts the residue pairs of row i that were looked at, near
  // those within the maximum distance, kept those that row u confirms.
  double all = 0, near = 0, kept = 0;
  for (int i = 0; i < A->nseq; i++) {
    Ca_trace *Ti = trace(i);
    for (int u = 0; Ti && u < A->nseq; u++) {
      Ca_trace *Tu = u == i ? nullptr : trace(u);
      if (!Tu) continue;
      for (int j = 0; j < A->len_aln; j++)
        for (int o = 0; o < A->len_aln; o++) {
          if (j == o || pos[i][j] <= 0 || pos[i][o] <= 0) continue;
          if (islower((unsigned char)A->seq_al[i][j]) || islower((unsigned char)A->seq_al[i][o])) continue;
          const float G = distance(Ti, pos[i][j], pos[i][o]);
          all++;
          // Very large negative values mark an undefined distance. Such a pair counts in all but
          // not in near, so it leaves the result unchanged.
          if (G <= -99999999 || G > maximum_distance) continue;
          near++;
          // A gap in row u comes after near++, so a reference pair that u does not align lowers
          // the result.
          if (pos[u][j] <= 0 || pos[u][o] <= 0) continue;
          const float L = distance(Tu, pos[u][j], pos[u][o]);
          // Both limits are exclusive and scale with the reference: for G = 10 and ratio 0.1, 9.5
          // is kept and 11.5 is not.
          if (L > -99999999 && L > G - ratio * G && L < G + ratio * G) kept++;
        }
    }
  }
  free_int(pos, -1);
  char line[200];
  snprintf(line, sizeof line, "MAX=%.0f Tot=%.0f Ratio: %.2f", all, near, all ? near / all : 0.0);
  HERE("%s", line);
  // no distance under the maximum: nothing was kept
  return near ? (float)(kept / near) : 0.0f;
}

// Turns an alignment of repeats into a template list, with one extracted structure segment per
// repeat. Repeat names carry their range on the master sequence; the master is aligned with the
// structure's own sequence to translate that range into structure numbering. Unreadable input, or
// a repeat that does not match the master, ends the process. The returned name is a temporary
// file.
char *process_repeat(const char *master_file, const char *repeat_file, const char *master_structure) {
  Alignment *R = main_read_aln(repeat_file, nullptr);
  if (!R) printf_exit(1, stderr, "\nERROR: %s is not a readable alignment [FATAL:%s]\n", repeat_file, PROGRAM);
  // Gaps are removed because each row is compared below with a continuous stretch of the master.
  for (int i = 0; i < R->nseq; i++) ungap(R->seq_al[i]);
  Sequence *M = main_read_seq(master_file);
  if (!M || M->nseq < 1) printf_exit(1, stderr, "\nERROR: %s holds no sequence [FATAL:%s]\n", master_file, PROGRAM);
  Sequence *P = get_pdb_sequence(master_structure);
  if (!P || P->nseq < 1)
    printf_exit(1, stderr, "\nERROR: %s holds no structure sequence [FATAL:%s]\n", master_structure, PROGRAM);
  const std::string master = M->seq[0];
  Alignment *pair = align_two_sequences(M->seq[0], P->seq[0], "pam250mt", -10, -1, "myers_miller_pair_wise");
  // master residue (from 1) -> structure residue (from 1)
  std::vector<int> map(master.size() + 2, 0);
  int m = 0, s = 0;
  for (int c = 0; c < pair->len_aln; c++) {
    const bool rm = !is_gap(pair->seq_al[0][c]), rs = !is_gap(pair->seq_al[1][c]);
    s += rs;
    // A master residue facing a gap gets the last structure residue before it, or 0 when there is
    // none. Aligning ACDE with A-DE maps the residues 1, 2, 3 and 4 to 1, 1, 2 and 3.
    if (rm) map[(size_t)++m] = s;
  }
  free_sequence(free_aln(pair), -1);
  char *templates = vtmpnam(nullptr);
  FILE *out = vfopen(templates, "w");
  for (int i = 0; i < R->nseq; i++) {
    int n = 0;
    char **fields = get_list_of_tokens(R->name[i], "-", &n);
    // The range is the second and third field of the name: "rep-12-45" gives 12 and 45. A name
    // with fewer than three fields gives 0 and 0, which fails the test on start below.
    const int start = n >= 3 ? atoi(fields[1]) : 0, end = n >= 3 ? atoi(fields[2]) : 0;
    free_char(fields, -1);
    const std::string row = R->seq_al[i];
    bool ok = start >= 1 && end >= start && end <= (int)master.size();
    for (size_t k = 0; ok && k < row.size(); k++) {
      // The range counts from 1, so with a start of 12 the first residue is compared with
      // master[11]. Case is ignored.
      const size_t at = (size_t)start - 1 + k;
      ok = at < master.size() && tolower((unsigned char)row[k]) == tolower((unsigned char)master[at]);
    }
    if (!ok)
      printf_exit(1, stderr, "Incompatibility between the repeat [%s] and the master Sequence [%s]\n%s", R->name[i],
                  master_file, row.c_str());
    char *segment = vtmpnam(nullptr);
    // The mapped ends choose the part of the structure to cut out, so start and end must already
    // have been checked against the master's length: they index map directly.
    run_program_io("extract_from_pdb",
                   {master_structure, "-coor", std::to_string(map[(size_t)start]), std::to_string(map[(size_t)end]),
                    "-seq_field", "SEQRES"},
                   nullptr, segment, false, nullptr);
    fprintf(out, ">%s _P_ %s\n", R->name[i], segment);
  }
  vfclose(out);
  free_sequence(P, -1);
  free_sequence(M, -1);
  free_sequence(free_aln(R), -1);
  return templates;
}

int qarex(int argc, char **argv) {
  // Declared before run and so destroyed after it: the destructor of Run_records still reads
  // cl.own.
  Command_line cl{argc, argv, nullptr, "", nullptr};
  Run_records run;
  run.cl = &cl;
  start_command_line(cl);
  Qarex_options o = read_qarex_options(cl);
  // Comes after the options are read, so a call without arguments still goes through their
  // declarations before it ends.
  if (cl.argc <= 1) myexit(0);
  // "no" is the default of "-outfile", so formatted alignments are written only on request.
  // Emptying the list also spares their names the output checks.
  if (o.outfile == "no") o.output.clear();
  get_cl_param(cl.argc, cl.argv, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr);

  prepare_cache(o.cache.c_str());
  // Without "-aln" the first word after the program name is taken, as in "qarex x.aln".
  std::string aln_file = !o.aln.empty() ? o.aln : (cl.argc > 1 ? cl.argv[1] : "");
  Fname *F = run.F = qarex_run_name(o, aln_file);
  refuse_qarex_outputs(o, F, aln_file, cl.log_name);
  Pdb_param *P = run.P = qarex_pdb_param(o);
  Sequence *S = run.S = read_qarex_sequences(o, aln_file, cl.log);
  // Needs the sequences and their templates but no traces, so it branches off here; the call ends
  // the process.
  if (o.mode == "vemlor") run_vemlor(S, aln_file.c_str());
  name_files_after_templates(S);

  Constraint_list *CL = run.CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
  const int n_traces = read_ca_traces(CL, S, P);
  Alignment *A = run.A = declare_aln(S);
  A->residue_case = 2;
  if (!main_read_aln(aln_file.c_str(), A))
    printf_exit(1, stderr, "\nERROR: %s is not a readable alignment [FATAL:%s]\n", aln_file.c_str(), PROGRAM);
  // Copied before A->CL is set, so EA does not pick up the link to the constraint list.
  Alignment *EA = run.EA = copy_aln(A, nullptr);
  A->CL = CL;

  const std::string report = qarex_report_name(o, F);
  // Comparing distances takes two structures. With fewer, the explanation is written as the report
  // and the run still returns 0.
  if (n_traces < 2) {
    write_not_enough_structures(report, cl.log);
    return 0;
  }
  // Prints its figure and ends the process, so neither a report nor formatted alignments follow in
  // this mode.
  if (o.mode == "drmsd") run_drmsd(A, o.maximum_distance, o.maximum_ratio);
  else if (o.mode == "irmsd") {
    // A null result leaves the plain copy in EA, so the output step below has an alignment to work
    // with either way.
    if (Alignment *scored = analyse_pdb(A, EA, report.c_str())) EA = run.EA = scored;
  }
  else if (o.mode == "msa2tree" || o.mode == "trmsd") msa2struc_dist(A, EA, F, o.gapped, o.min_ncol);
  display_output_filename(cl.log, "QAREX_RESULT", "QAREX_RESULT_FORMAT_01", report.c_str(), 0);
  write_qarex_outputs(o, F, A, EA, cl.log);
  return 0;
}
