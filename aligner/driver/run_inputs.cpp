// First phase of an alignment run: inputs, sequence set, masters, templates.
#include "driver/run_inputs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnfiles/template_fetch.h"
#include "alnutil/gap_trim.h"
#include "alnutil/templates.h"
#include "driver/option_table.h"
#include "driver/run_state.h"
#include "alnfiles/profile_files.h"
#include "alnfiles/set_trim.h"
#include "alphabet/dinucleotides.h"
#include "alphabet/residue_codes.h"
#include "alphabet/seq_type.h"
#include "formats/aln_readers.h"
#include "formats/aln_writers.h"
#include "formats/format_identify.h"
#include "formats/format_lists.h"
#include "formats/pdb_struc.h"
#include "reformat/output_dispatch.h"
#include "formats/seq_input.h"
#include "formats/seq_writers.h"
#include "library/constraint_list.h"
#include "jobs/lib_inputs.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_scan.h"
#include "system/file_text.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/output_report.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/sorting.h"
#include "base/strings.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

namespace {

// A null name counts as missing, so option values that may be null can be passed in directly.
bool exists(const char *name) { return name && check_file_exists(name) != nullptr; }
// A name that exists as given or without its tag letter.
bool exists_tagged(const char *name) { return exists(name) || (name && name[0] && exists(name + 1)); }

Option_value *values(Run_state *R, const char *name) { return run_option(R->o, name); }
const char *text(Run_state *R, const char *name, int which = 0) { return option_text(R->o, name, which); }
int number(Run_state *R, const char *name, int which = 0) { return option_int(R->o, name, which); }

// Keeps the text of the file an input word names, as given or without its
// tag letter.
void keep_input_text(const char *word) {
  // The name as given wins over the untagged one: with both "Sa.fa" and "a.fa" on disk, the word
  // "Sa.fa" keeps the text of "Sa.fa".
  if (exists(word)) keep_file_text(word);
  else if (exists_tagged(word)) keep_file_text(word + 1);
}

// Formats in two passes: the first only measures, the second writes into a buffer one byte longer
// for the terminator, which the resize then drops. A format with fewer than three %s ignores the
// spare arguments, so callers pass "" for them. With "%s%s.dnd", an empty path and the name "abc",
// n is 7 and the buffer 8.
std::string string_of(const char *fmt, const char *a, const char *b, const char *c) {
  const int n = snprintf(nullptr, 0, fmt, a, b, c);
  std::string s((size_t)n + 1, '\0');
  snprintf(&s[0], s.size(), fmt, a, b, c);
  s.resize((size_t)n);
  return s;
}

// The argument, as the program received it, that the list value was cut
// from at a blank, newline, ",", ";" or "="; "" when it was given whole.
std::string cut_from(Run_state *R, const char *value) {
  // Starts at 1 to pass over the program's own name; a null argument array gives "".
  for (int a = 1; a < R->n_given && R->given; a++) {
    const char *arg = R->given[a];
    // An argument equal to the value was given whole, so it cannot be what the value was cut from.
    if (!arg || !strcmp(arg, value)) continue;
    std::vector<std::string> pieces(1);
    for (const char *c = arg; *c; c++) {
      // Each separator opens a new piece, so "a.fa,b.fa" gives "a.fa" and "b.fa", and asking for
      // "b.fa" returns the whole argument. Two separators in a row leave an empty piece between
      // them.
      if (strchr("=;, \n", *c)) pieces.emplace_back();
      else pieces.back() += *c;
    }
    for (const std::string &p : pieces)
      if (pieces.size() > 1 && p == value) return arg;
  }
  return "";
}

// Whether the program received option with an empty value ("-x ''" or
// "-x="): the argument list drops empty words, so the option reads as given
// alone.
bool given_empty_value(Run_state *R, const char *option) {
  const std::string with_equals = std::string(option) + "=";
  for (int a = 1; a < R->n_given && R->given; a++) {
    const char *arg = R->given[a];
    if (!arg) continue;
    if (arg == with_equals) return true;
    // The empty word must directly follow the option, and the bound on a + 1 keeps an option that
    // ends the line from reading past the list.
    if (!strcmp(arg, option) && a + 1 < R->n_given && R->given[a + 1] && !R->given[a + 1][0]) return true;
  }
  return false;
}

// A file name of a list option that names no file: a piece of a name cut
// at a separator ends the run with a message naming the whole argument;
// -seq ends the run in any case.
void refuse_missing_name(Run_state *R, const char *value, bool always) {
  if (exists_tagged(value)) return;
  // a directory or a device (tagged or not) is named for what it is
  const char *named = value;
  // The first letter is taken as a tag only when the full word is not itself a directory or
  // device, so a directory whose name starts with "S" is reported under its own name.
  if (not_a_file_kind(named).empty() && value[0] && strchr("SALRPX", value[0])) named = value + 1;
  if (const std::string kind = not_a_file_kind(named); !kind.empty())
    printf_exit(1, stderr, "\nERROR: %s is %s, not a file [FATAL]", named, kind.c_str());
  const std::string whole = cut_from(R, value);
  if (!whole.empty())
    printf_exit(1, stderr,
                "\nERROR: %s does not exist: it is a piece of the argument \"%s\", which was split at blanks, "
                "newlines, \",\", \";\" and \"=\" [FATAL]",
                value, whole.c_str());
  // Without always, a missing name that was not cut from a longer argument passes through here,
  // and the caller still adds it to the inputs.
  if (always) printf_exit(1, stderr, "\nERROR: %s does not exist [FATAL]", value);
}

// Builds R->in, the one list of tagged words that the later steps work on. Values are added in a
// fixed order: -in, -infile, the profiles, -seq, -aln, -method, -lib, the exon file, then -pdb.
// The order matters because choose_run_name may fall back on the first usable word of the list.
// The default method comes last, once everything else is known.
void gather_inputs(Run_state *R) {
  // "-in" values first; words tagged as files (not methods) are names
  Option_value *in = values(R, "-in");
  for (int i = 0; i < in->n; i++) {
    const char *w = in->text[i];
    // The empty word must be skipped before the strchr below, which would match the string's
    // terminator and treat it as a tag. "M" is absent from the tag letters there because a method
    // need not be a file.
    if (!w || !w[0]) continue;
    if (strchr("SALRPX", w[0])) refuse_missing_name(R, w, false);
    add_input(R, w);
  }

  const char *infile = text(R, "-infile");
  const int evaluate = number(R, "-evaluate"), convert = number(R, "-convert");
  if (!infile[0]) {
    // -evaluate needs an alignment from -infile, so no other option can supply it.
    if (evaluate)
      fatal_exit(stderr, 1,
                 "\nERROR: When using -evaluate, Provide a multiple sequence alignment via the -infile flag "
                 "[FATAL:%s]\n",
                 PROGRAM);
    Option_value *seq = values(R, "-seq");
    // When converting without -infile, the first -seq value also becomes the -infile text, which
    // choose_run_name looks at before -seq. Only the option changes here; the file itself enters
    // the inputs through the -seq loop below.
    if (convert && seq->n > 0 && seq->text[0]) {
      Option_value *v = values(R, "-infile");
      vfree(v->text[0]);
      v->text[0] = static_cast<char *>(vcalloc(strlen(seq->text[0]) + 1, 1));
      strcpy(v->text[0], seq->text[0]);
    }
  } else if (!evaluate) {
    add_input(R, infile);
  } else {
    keep_input_text(infile);
    // The alignment is read only to prove that it can be read, and is freed at once; what the run
    // goes on with is the tagged name added below.
    Alignment *A = main_read_aln(infile, nullptr);
    if (!A)
      fatal_exit(stderr, 1,
                 "\nERROR: When using -evaluate, Provide a multiple sequence alignment via the -infile flag "
                 "[FATAL:%s]\n",
                 PROGRAM);
    free_sequence(free_aln(A), -1);
    // A leading "A" or "S" is dropped as a tag only when no file has the full name. "Sx.aln"
    // beside a file "x.aln" ends up as "Sx.aln", while an existing file "Sample.aln" becomes
    // "SSample.aln".
    const char *name = (infile[0] == 'A' || infile[0] == 'S') && !exists(infile) ? infile + 1 : infile;
    add_input(R, (std::string("S") + name).c_str());
  }

  for (const char *p : {"-profile1", "-profile2"})
    if (text(R, p)[0]) add_input(R, (std::string("R") + text(R, p)).c_str());

  Option_value *profile = values(R, "-profile");
  if (profile->n > 0) {
    int n = profile->n;
    // The one-character strings made by declare_char are placeholders, each replaced by a copy of
    // the right size. A null value becomes an empty string, so the expansion gets no null entry.
    char **list = declare_char(n, 1);
    for (int i = 0; i < n; i++) {
      vfree(list[i]);
      list[i] = static_cast<char *>(vcalloc(strlen(profile->text[i] ? profile->text[i] : "") + 1, 1));
      strcpy(list[i], profile->text[i] ? profile->text[i] : "");
    }
    // The expansion updates n through the pointer, so the loop below runs over the new count and
    // not over the number of values given.
    char **expanded = list2expanded_flist(list, &n, "FILE::");
    for (int i = 0; i < n; i++) {
      // A file holding several alignments is split: each one is written to a temporary FASTA file
      // of its own and added as a separate profile. A file with a single alignment is added under
      // its own name.
      if (format_is_conc_aln(expanded[i])) {
        for (Alignment *A = input_conc_aln(expanded[i], nullptr), *next = nullptr; A; A = next) {
          // The link is saved and then cut before the record is written and freed, so each
          // alignment is handled alone and the walk does not read freed memory.
          next = A->next;
          A->next = nullptr;
          const char *tmp = vtmpnam(nullptr);
          output_fasta_aln(tmp, A);
          add_input(R, (std::string("R") + tmp).c_str());
          free_sequence(free_aln(A), -1);
        }
      } else {
        add_input(R, (std::string("R") + expanded[i]).c_str());
      }
    }
    free_char(expanded, -1);  // the expansion frees the list it replaces
  }

  Option_value *seq = values(R, "-seq");
  for (int i = 0; i < seq->n; i++) {
    const char *s = seq->text[i];
    if (!s || !s[0]) continue;
    // After this call the name exists, either as given or without its first letter. One that
    // exists as given gets an "S" in front; otherwise its own first letter already serves as the
    // tag.
    refuse_missing_name(R, s, true);
    if (exists(s)) add_input(R, (std::string("S") + s).c_str());
    else add_input(R, s);
  }
  for (auto [option, tag] : {std::pair<const char *, const char *>{"-aln", "A"}, {"-method", "M"}, {"-lib", "L"}}) {
    Option_value *v = values(R, option);
    for (int i = 0; i < v->n; i++) {
      if (!v->text[i] || !v->text[i][0]) continue;
      // Methods are named by word and not by file, so a missing file is no error for them.
      if (*tag != 'M') refuse_missing_name(R, v->text[i], false);
      add_input(R, (std::string(tag) + v->text[i]).c_str());
    }
  }

  const char *exon = text(R, "-exon_boundaries");
  if (exon[0] && exists(exon)) {
    Sequence *S = main_read_seq(exon);
    if (S) {
      // The exon sequences are filtered with the letters B, O and J in both cases, and the result
      // goes to a temporary FASTA file. That copy is added to the inputs, not the file the user
      // named.
      seq2clean_seq(S, "BOJboj");
      Alignment *A = seq2aln(S, nullptr, 1);
      const char *tmp = vtmpnam(nullptr);
      main_output_fasta_seq(tmp, A, 0);
      add_input(R, (std::string("S") + tmp).c_str());
      free_aln(A);
      free_sequence(S, -1);
    }
  }

  Option_value *pdb = values(R, "-pdb");
  for (int i = 0; i < pdb->n; i++) {
    const char *name = pdb->text[i];
    // Numbers in the list belong to the name before them and are passed over here. With "x.pdb 10
    // 50 y.pdb", x.pdb is fetched with first 10 and last 50, and y.pdb with 0 and 0.
    if (!name || is_number(name)) continue;
    int first = 0, last = 0;
    if (i + 1 < pdb->n && is_number(pdb->text[i + 1])) first = atoi(pdb->text[i + 1]);
    if (i + 2 < pdb->n && is_number(pdb->text[i + 2])) last = atoi(pdb->text[i + 2]);
    // A structure that cannot be obtained adds no input, and the loop goes on to the next name.
    if (char *file = get_pdb_struc(name, first, last)) add_input(R, (std::string("P") + file).c_str());
  }

  // every input file is read once for the whole run
  for (int i = 0; i < R->n_in; i++) keep_input_text(R->in[i]);

  // tag census: the default method when no library source was named
  int n_a = 0, n_l = 0, n_m = 0;
  // A word that exists as a file in full has no tag, so its content decides; for other words the
  // first letter is the tag. The tests run in order, so a file accepted as sequences is not tried
  // as an alignment or a library.
  for (int i = 0; i < R->n_in; i++) {
    const char *w = R->in[i];
    char tag = w[0];
    if (exists(w)) {
      if (is_seq(w)) tag = 'S';
      else if (is_aln(w)) tag = 'A';
      else if (is_lib(w)) tag = 'L';
      else if (is_method(w)) tag = 'M';
      else {
        add_warning(stderr, "\nWARNING: File %s was not properly tagged. Potential ambiguity\n", w);
        tag = '?';
      }
    }
    n_a += tag == 'A';
    n_l += tag == 'L';
    n_m += tag == 'M';
  }
  // One alignment, library or method is enough to leave the default out. A run given only
  // sequences, profiles or structures gets Mproba_pair.
  if (!n_a && !n_l && !n_m) add_input(R, decided_word("-in", "Mproba_pair").c_str());
}

// Sets R->F, from which the default output names are built. The source is the first argument if it
// names a file, then -infile, -exon_boundaries, -seq, -aln, and last the first usable word of
// R->in. The first of these options that is set decides alone: an -infile that names no file
// leaves the name empty instead of falling through to -seq.
void choose_run_name(Run_state *R) {
  if (R->n_in == 0 || R->argc <= 1)
    fatal_exit(stderr, 1, "\nERROR: You have NOT provided enough arguments [FATAL:%s]", PROGRAM);
  std::string name;
  bool from_profile = false;
  const char *w1 = R->argv[1];
  // A first argument that starts with "-" is an option even if a file has that name.
  if (w1[0] == '-' || !exists_tagged(w1)) {
    // Returns the name that exists, with or without its first letter, or "" when neither does. The
    // test of v[0] keeps v + 1 inside an empty string.
    auto tagged_file = [](const char *v) -> std::string {
      if (exists(v)) return v;
      if (v[0] && exists(v + 1)) return v + 1;
      return "";
    };
    const char *infile = text(R, "-infile"), *exon = text(R, "-exon_boundaries");
    if (infile[0]) {
      name = tagged_file(infile);
    } else if (exon[0]) {
      name = tagged_file(exon);
    } else if (values(R, "-seq")->n > 0 && values(R, "-seq")->text[0]) {
      name = values(R, "-seq")->text[0];
    } else if (values(R, "-aln")->n > 0 && values(R, "-aln")->text[0]) {
      name = values(R, "-aln")->text[0];
    } else {
      // The walk stops at the first word that yields a name. Method words are passed over first,
      // so a file that happens to bear a method's tagged name does not name the run.
      for (int i = 0; i < R->n_in && name.empty(); i++) {
        const char *w = R->in[i];
        if (w[0] == 'M' && is_method(w + 1)) continue;
        if (exists(w)) name = w;
        else if (strchr("ASLX", w[0]) && exists(w + 1)) name = w + 1;
        else if (w[0] == 'R' && exists(w + 1)) name = w + 1, from_profile = true;
        else if (w[0] == 'P') {
          // A structure word gives the name of its file, not the identifier the user typed.
          if (char *f = is_pdb_struc(w + 1)) name = f;
        }
      }
    }
  } else {
    name = exists(w1) ? w1 : w1 + 1;
  }
  // structures named without a local file become their files
  for (int i = 0; i < R->n_in; i++)
    if (R->in[i][0] == 'P' && !exists(R->in[i]))
      if (char *f = is_pdb_struc(R->in[i] + 1)) set_text(&R->in[i], (std::string("P") + f).c_str());

  // Tested only after the structures are resolved; an empty name means that no source above led to
  // a file.
  if (name.empty()) {
    fprintf_error(stderr, "You have not provided any sequence");
    myexit(1);
  }
  // the standard input's copy is a file of the run's own: the outputs are
  // named after the word the user gave
  if (is_stdin_copy(name.c_str())) name = "stdin";
  const char *run_name = text(R, "-run_name");
  if (run_name[0]) {
    // The path is kept only for -run_name. A name derived from an input loses its directory, so
    // the default outputs go to the current directory and not beside the input.
    R->F = parse_fname(run_name);
  } else {
    R->F = parse_fname(name.c_str());
    R->F->path[0] = '\0';
  }
  // A run named after a profile word gets a suffix: "prof" becomes "prof_1". A name given with
  // -run_name is left as it is.
  if (from_profile && !run_name[0]) {
    std::string n = std::string(R->F->name) + "_1";
    set_text(&R->F->name, n.c_str());
  }
}

// From here on each word of R->in is read as one tag letter followed by a name. Words tagged A, S,
// P or R must be files whose format holds sequences, and the first one that fails ends the run.
// Other tags are only logged.
void tag_and_check_inputs(Run_state *R) {
  identify_list_format(R->in, R->n_in);
  fprintf(R->log, "\nINPUT FILES\n");
  for (int i = 0; i < R->n_in; i++) {
    const char *w = R->in[i];
    fprintf(R->log, "\tInput File (%c) %s ", w[0], w + 1);
    if (strchr("ASPR", w[0])) {
      // A file that does not exist gets a null format, which takes the same error path as a format
      // without sequences.
      char *format = exists(w + 1) ? identify_seq_format(w + 1) : nullptr;
      // trees (a NEXUS file among them) hold no sequence to read
      const bool sequences = format && (strstr(format, "aln") || strstr(format, "seq") || strstr(format, "pdb") ||
                                        strstr(format, "zv_lib"));
      if (!sequences) {
        // the copy for inspection stays in the run's temporary folder
        file_cat(w + 1, vtmpnam(nullptr));
        // A specific reason, when there is one, replaces the general message about unsupported
        // formats.
        const std::string reason = unreadable_input_reason(w + 1);
        if (!reason.empty())
          fprintf_error(stderr, "%s %s", w + 1, reason.c_str());
        else
          fprintf_error(stderr, "The format of %s is not supported. %s", w + 1, read_formats_note());
        myexit(1);
      }
      fprintf(R->log, " Format %s\n", format);
      vfree(format);
    } else {
      fprintf(R->log, "\n");
    }
  }
}

// Leaves at most one action set. The order of flags is the order of priority: with -convert and
// -evaluate both given, convert stays and evaluate is zeroed. Since align comes last, it survives
// only when no other action was asked. name_outputs relies on this being settled.
void resolve_action(Run_state *R) {
  R->genepred = number(R, "-genepred");
  R->extend_matrix = number(R, "-extend_matrix");
  R->convert = number(R, "-convert");
  R->evaluate = number(R, "-evaluate");
  R->fennic = number(R, "-fennic");
  R->align = number(R, "-align");
  int *flags[] = {&R->genepred, &R->extend_matrix, &R->convert, &R->evaluate, &R->fennic, &R->align};
  bool found = false;
  for (int *f : flags) {
    if (found) *f = 0;
    else if (*f) found = true;
  }
}

// Every output file named so far against every input (tagged words are
// looked up with and without their tag, and the files of "-parameters" and
// of the template options count), against the other outputs and against
// what can be written: a clash ends the run before anything is read or
// written. A guide tree given with -usetree is read, not written. The
// inputs stay the run's inputs, which no later write may replace.
void refuse_outputs_over_inputs(Run_state *R, bool read_tree) {
  // The list borrows its pointers from R->in and from the option texts, so neither may be changed
  // while this function runs.
  std::vector<const char *> inputs;
  for (int i = 0; i < R->n_in; i++) {
    inputs.push_back(R->in[i]);
    // Both spellings go in, since the word alone does not show whether its first letter is a tag
    // or part of the file's name.
    if (R->in[i][0]) inputs.push_back(R->in[i] + 1);
  }
  if (const char *usetree = text(R, "-usetree"); usetree[0]) inputs.push_back(usetree);
  for (const char *option : {"-parameters", "-template_file", "-profile_template_file"}) {
    Option_value *v = values(R, option);
    for (int i = 0; i < v->n; i++)
      if (v->text[i] && v->text[i][0]) inputs.push_back(v->text[i]);
  }
  const int n = (int)inputs.size();
  set_run_inputs(inputs.data(), n);

  // only what the run writes: a -lib_only run ends with its library, a
  // -type_only or -get_type run once it has read the sequences
  struct Named_output {
    // Names the option for the error messages. For alignment outputs it includes the format, which
    // lets the pairwise test below tell two formats from one format asked twice.
    std::string option;
    // Borrowed from the run state, an option text or trim_file.
    const char *file;
    bool one_file;  // the name is one file (not the prefix of several)
  };
  std::vector<Named_output> outputs;
  // Declared outside the loop because the outputs list keeps a pointer into it until the last
  // check; it must not be changed after that pointer is stored.
  std::string trim_file;
  const bool lib_only = number(R, "-lib_only"), writes = !number(R, "-type_only") && !number(R, "-get_type");
  const bool outfile = strcmp(text(R, "-outfile"), "default") != 0;
  // Only the first alignment is reported as -outfile, and only when -outfile was given a name; the
  // rest are reported by their format.
  for (int i = 0; writes && !lib_only && i < R->n_out; i++)
    outputs.push_back({i == 0 && outfile ? std::string("-outfile") : "-output " + std::string(R->out_format[i]),
                       R->out_file[i], output_format_writes_its_file(R->out_format[i]) != 0});
  // the log options are checked as they are read; -outfile names the alignments
  for (const char *const *o = run_output_options(); *o; o++) {
    const std::string option = *o;
    if (option == "-quiet" || option == "-full_log" || option == "-dump" || option == "-outfile") continue;
    // The library and the method log are checked in a -lib_only run too, unlike the trees, the
    // alignments and the remaining outputs.
    if (option == "-out_lib") {
      if (writes) outputs.push_back({option, R->out_lib, true});
    } else if (option == "-method_log") {
      if (writes) outputs.push_back({option, text(R, *o), true});
    } else if (!writes || lib_only) {
      continue;
    } else if (option == "-newtree") {
      // When the tree is read, R->newtree is not an output of the run; only a separately asked
      // tree is, if there is one.
      if (!read_tree) outputs.push_back({option, R->newtree, true});
      else if (R->asked_tree) outputs.push_back({option, R->asked_tree, true});
    } else if (option == "-tree") {
      outputs.push_back({option, R->tree, true});
    } else if (option == "-trimfile") {
      // written by a run that trims the set; "default" names it after the run
      if (!number(R, "-trim")) continue;
      if (!strcmp(text(R, *o), "default")) trim_file = std::string(R->F->path) + R->F->name + ".trim.fasta_aln";
      else trim_file = text(R, *o);
      outputs.push_back({option, trim_file.c_str(), true});
    } else {
      outputs.push_back({option, text(R, *o), true});
    }
  }
  for (const Named_output &o : outputs) refuse_output_over_input(o.option.c_str(), o.file, inputs.data(), n);
  // two outputs of one name would leave one of them (one format asked twice
  // writes the same file twice)
  for (size_t a = 0; a < outputs.size(); a++)
    for (size_t b = a + 1; b < outputs.size(); b++)
      if (outputs[a].option != outputs[b].option && same_output_file(outputs[a].file, outputs[b].file))
        printf_exit(1, stderr, "\nERROR: %s and %s would both write %s [FATAL:%s]\n", outputs[a].option.c_str(),
                    outputs[b].option.c_str(), outputs[b].file, PROGRAM);
  // A name that is only the prefix of several files is left out, since no file of that exact name
  // is written. This pass comes last, after the clashes with inputs and between outputs have been
  // ruled out.
  for (const Named_output &o : outputs)
    if (o.one_file) refuse_unwritable_output(o.file);
}

// Turns the output options into final names, replacing "default" by the run's path and name plus a
// suffix. It needs R->F from choose_run_name and the single action left by resolve_action. All
// names must be settled before refuse_outputs_over_inputs is called near the end, because that
// check compares them with the inputs and with each other.
void name_outputs(Run_state *R) {
  set_text(&R->newtree, text(R, "-newtree"));
  set_text(&R->tree, text(R, "-tree"));
  set_text(&R->out_lib, text(R, "-out_lib"));
  R->clean_aln = number(R, "-clean_aln");
  // Converting switches off only the default tree, so one named with -newtree stays. Evaluation
  // and gene prediction switch the tree off even when it was named.
  if (R->convert && !strcmp(R->newtree, "default")) set_text(&R->newtree, "no");
  if (R->evaluate) {
    set_text(&R->out_lib, "no");
    set_text(&R->newtree, "no");
    R->clean_aln = 0;
  }
  if (R->genepred) {
    set_text(&R->newtree, "no");
    R->clean_aln = 0;
  }
  const char *path = R->F->path, *name = R->F->name;
  if (!strcmp(R->newtree, "default")) set_text(&R->newtree, string_of("%s%s.dnd", path, name, "").c_str());
  if (!strcmp(R->tree, "default")) set_text(&R->tree, string_of("%s%s.ph", path, name, "").c_str());

  Option_value *output = values(R, "-output");
  std::vector<std::string> formats;
  for (int i = 0; i < output->n; i++) {
    const char *f = output->text[i];
    if (!f || !f[0]) continue;
    if (!is_out_format_list(f)) {
      // The empty word was dropped from the argument list, so f is not what the user typed; this
      // message shows the empty value instead of f.
      if (output->n == 1 && given_empty_value(R, "-output"))
        fatal_exit(stderr, 1, "\n-output was given an empty value: \"\" is not a valid format [FATAL:%s]\n", PROGRAM);
      fatal_exit(stderr, 1, "\n%s is not a valid format [FATAL:%s]\n", f, PROGRAM);
    }
    std::string copy = f;
    // The hundred extra zero bytes give the conversion room to work in the buffer; the result is
    // then copied into formats as an ordinary string.
    copy.resize(copy.size() + 100, '\0');
    formats.emplace_back(format_name2aln_format_name(&copy[0]));
  }
  const char *outfile = text(R, "-outfile");
  for (size_t i = 0; i < formats.size(); i++) {
    std::string file;
    // -outfile is used exactly as given for the first format, and as a stem for the others: with
    // "res" and the formats f1 and f2, the files are "res" and "res.f2", the second behind the
    // run's path.
    if (strcmp(outfile, "default")) file = i == 0 ? outfile : string_of("%s%s.%s", path, outfile, formats[i].c_str());
    else file = string_of("%s%s.%s", path, name, formats[i].c_str());
    add_output(R, formats[i].c_str(), file.c_str());
  }
  if (!strcmp(R->out_lib, "default")) set_text(&R->out_lib, string_of("%s%s.zv_lib", path, name, "").c_str());

  const char *type = text(R, "-type");
  std::string t = type;
  // Only these spellings are normalised; other values pass through unchanged. check_sequence_set
  // compares with the upper-case forms.
  if (t == "Protein" || t == "protein") t = "PROTEIN";
  else if (t == "DNA" || t == "dna") t = "DNA";
  else if (t == "RNA" || t == "rna") t = "RNA";
  set_text(&R->type, t.c_str());

  Option_value *usetree = values(R, "-usetree");
  // -usetree with the value "default" does not count as a tree to read.
  const bool read_tree = usetree->set && usetree->text[0] && strcmp(usetree->text[0], "default");
  // a tree asked with -newtree beside -usetree is the tree used, as read
  // (nothing to write when it names the given file itself)
  if (read_tree && strcmp(text(R, "-newtree"), "default") && !is_no_file_name(R->newtree) &&
      !same_output_file(R->newtree, usetree->text[0]))
    set_text(&R->asked_tree, R->newtree);
  refuse_outputs_over_inputs(R, read_tree);
  // a tree left under the output name by an earlier run is never read: it
  // stays until the new tree takes its place
  R->read_tree = read_tree;
  // From here R->newtree names the tree to read. The name asked with -newtree had to be saved in
  // asked_tree before this line overwrites it.
  if (read_tree) set_text(&R->newtree, usetree->text[0]);
}

// Lowers -maxnseq and -maxlen to the limits of the methods in use. It has to run before
// read_sequence_set and before the length check in run_inputs, which both read these options.
void apply_method_limits(Run_state *R) {
  Option_value *limits = values(R, "-method_limits");
  Option_value *maxnseq = values(R, "-maxnseq"), *maxlen = values(R, "-maxlen");
  // The values come in threes: method, sequence count, length. An incomplete group at the end is
  // ignored.
  for (int t = 0; t + 2 < limits->n; t += 3) {
    const std::string word = std::string("M") + limits->text[t];
    bool used = false;
    // The whole word must match, so a limit for "abc" applies to "Mabc" but not to "Mabcd".
    for (int i = 0; i < R->n_in && !used; i++) used = word == R->in[i];
    if (!used) continue;
    const int ns = atoi(limits->text[t + 1]), len = atoi(limits->text[t + 2]);
    // Here -1 means no limit, and the smaller limit wins: a method limit of 50 turns -1 into 50
    // and 80 into 50, but leaves 30 alone.
    if (ns != -1 && (maxnseq->num[0] == -1 || maxnseq->num[0] > ns)) maxnseq->num[0] = ns;
    if (len != -1 && (maxlen->num[0] == -1 || maxlen->num[0] > len)) maxlen->num[0] = len;
  }
}

void read_sequence_set(Run_state *R) {
  R->S = read_seq_in_n_list(R->in, R->n_in, R->type, text(R, "-seq_source"));
  const int maxnseq = number(R, "-maxnseq");
  // The count is checked before the database step, so a set that is too large ends the run without
  // that work.
  if (maxnseq != -1 && R->S && R->S->nseq > maxnseq)
    printf_exit(1, stderr, "\nNumber of sequences (%d) exceeds the allowed maximum (%d) [FATAL:%s]", R->S->nseq,
                maxnseq, PROGRAM);
  Option_value *method = values(R, "-method");
  // The returned set replaces R->S, so later code must use R->S and not a pointer taken before
  // this call.
  if (R->S) R->S = precompute_blast_db(R->S, method->text, method->n);
}

void check_sequence_set(Run_state *R) {
  Sequence *S = R->S;
  if (number(R, "-check_type") && S) {
    // Compares the type computed from the letters with the type recorded for the set; a type that
    // cannot be computed counts as a mismatch.
    char *computed = get_array_type(S->nseq, S->seq);
    const bool same = computed && S->type && !strcmp(computed, S->type);
    vfree(computed);
    if (!same) fatal_exit(stderr, 1, "\nINCORRECT SEQUENCE TYPE (USE %s ONLY) [FATAL:%s]", S->type, PROGRAM);
  }
  // Only -fennic may go on with an empty set. Despite the wording of the message, a single
  // sequence passes this test.
  if ((!S || S->nseq == 0) && !R->fennic)
    printf_exit(1, stderr,
                "\nERROR: Your Dataset Contains %d Sequence. For multiple alignments you need at least 2 "
                "sequences[FATAL:%s]",
                S ? S->nseq : 0, PROGRAM);
  if (S) store_seq_type(S->type);
  // a type forced with -type that the letters contradict
  const std::string forced = R->type ? R->type : "";
  if (S && S->nseq > 0 && (forced == "PROTEIN" || forced == "DNA" || forced == "RNA")) {
    char *letters = get_array_type(S->nseq, S->seq);
    const std::string found = letters ? letters : "";
    vfree(letters);
    // Letters that read as UNKNOWN, or give no type, do not contradict the forced type. A real
    // mismatch only warns, and the run keeps the type given.
    if (found != "UNKNOWN" && !found.empty() && found != forced)
      add_warning(stderr, "-type %s was given, but the letters of the sequences read as %s: they are treated as %s",
                  text(R, "-type"), found.c_str(), R->type);
  }
}

// Records the names in the order they were read, then puts the set in working order. The recording
// must come first, since reorder_seq changes the order of S.
void keep_input_order(Run_state *R) {
  Sequence *S = R->S;
  R->n_input_order = S->nseq;
  // The extra zeroed entry leaves a null pointer after the last name.
  R->input_order = static_cast<char **>(vcalloc(S->nseq + 1, sizeof(char *)));
  for (int i = 0; i < S->nseq; i++) set_text(&R->input_order[i], S->name[i]);
  std::vector<char *> names(R->input_order, R->input_order + S->nseq);
  // Sorting works on copies, so R->input_order keeps the order read. When "aligned" is set, names
  // points into sorted, which must therefore stay alive and unchanged until reorder_seq returns.
  std::vector<std::string> sorted(names.begin(), names.end());
  if (!strcmp(text(R, "-inorder"), "aligned")) {
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < S->nseq; i++) names[i] = &sorted[i][0];
  }
  reorder_seq(S, names.data(), S->nseq);
}

void declare_library(Run_state *R) {
  FILE *backing = nullptr;
  // Only the disk mode opens a backing file; otherwise the library is declared with a null stream.
  if (!strcmp(text(R, "-mem_mode"), "disk")) backing = vfopen(vtmpnam(nullptr), "w+");
  Constraint_list *CL = declare_constraint_list(R->S, nullptr, nullptr, 0, backing, nullptr);
  snprintf(CL->method_evaluate_mode, sizeof CL->method_evaluate_mode, "%s", text(R, "-method_evaluate_mode"));
  // the option text outlives the record
  if (CL->param) CL->param->external_aligner = const_cast<char *>(text(R, "-external_aligner"));
  CL->log_stream = R->log;
  snprintf(CL->genepred_score, sizeof CL->genepred_score, "%s", text(R, "-genepred_score"));
  if (number(R, "-extend_seq")) {
    extend_seqaln(CL->S, nullptr);
    unextend_seqaln(CL->S, nullptr);
  }
  R->CL = CL;
}

// Marks the masters in CL->master and builds R->master_set from them. The value is a file of
// names, a word meaning everyone, or a mode with a count. It needs the library record made by
// declare_library.
void select_masters(Run_state *R) {
  Sequence *S = R->S;
  Constraint_list *CL = R->CL;
  const std::string value = text(R, "-master");
  fprintf(R->log, "\nIdentify Master Sequences [%s]:\n", value.c_str());
  const int nseq = S->nseq;
  if (!CL->master) CL->master = static_cast<int *>(vcalloc(nseq > 0 ? nseq : 1, sizeof(int)));
  for (int i = 0; i < nseq; i++) CL->master[i] = 0;
  auto all_masters = [&] {
    for (int i = 0; i < nseq; i++) CL->master[i] = 1;
  };
  // a count or a mode is the word, whatever stands at its name now (the
  // words were decided where the options were read)
  if (!is_option_word("-master", value.c_str()) && exists(value.c_str())) {
    Sequence *M = main_read_seq(value.c_str());
    // A sequence is a master when its name appears in the file; the sequences in that file are not
    // compared.
    for (int i = 0; M && i < nseq; i++)
      CL->master[i] = name_is_in_list(S->name[i], M->name, M->nseq, 100) >= 0;
    free_sequence(M, -1);
  } else if (nseq == 2 || value == "no" || value == "default") {
    all_masters();
  } else {
    int k = 0;
    const bool counted = is_number(value.c_str()) || value.find("_N") != std::string::npos ||
                         value.find("_n") != std::string::npos;
    // An upper-case N gives a percentage of the set and a lower-case n a plain count. With 40
    // sequences, "_N_25" gives 10 and "_n_25" gives 25. The fraction is cut off, so 25 percent of
    // 10 sequences gives 2. The forms with a closing underscore are tried first, because "_N"
    // would also match "_N_".
    if (counted) {
      size_t at;
      if ((at = value.find("_N_")) != std::string::npos) k = (int)((float)nseq * ((float)atoi(value.c_str() + at + 3) / 100));
      else if ((at = value.find("_n_")) != std::string::npos) k = atoi(value.c_str() + at + 3);
      else if ((at = value.find("_N")) != std::string::npos) k = (int)((float)nseq * ((float)atoi(value.c_str() + at + 2) / 100));
      else if ((at = value.find("_n")) != std::string::npos) k = atoi(value.c_str() + at + 2);
      else k = atoi(value.c_str());
    }
    // A count of zero, or one that reaches the whole set, makes everyone a master. So does a mode
    // word without a count, since k stays 0.
    if (k > 0 && k < nseq) {
      // The modes below are separate tests and add their marks together, so a value naming two of
      // them gets the masters of both. For this one, each row keeps the sequence's index beside
      // its length, so the index survives the sort and the first k rows are the longest.
      if (value.find("_NLONG_") != std::string::npos) {
        int **len = declare_int(nseq, 2);
        for (int i = 0; i < nseq; i++) len[i][0] = i, len[i][1] = S->len[i];
        sort_int_inv(len, 2, 1, 0, nseq - 1);
        for (int i = 0; i < k; i++) CL->master[len[i][0]] = 1;
        free_int(len, -1);
      }
      // Stores a number for later use and marks no master by itself.
      if (size_t at = value.find("_PLIB_"); at != std::string::npos)
        set_int_variable("N_4_PLIB", atoi(value.c_str() + at + 6));
      if (value.find("_P_") != std::string::npos)
        for (int i = 0; i < nseq; i++)
          if (seq_has_template(S, i, "_P_")) CL->master[i] = 1;
      if (value.find("_TRIM_") != std::string::npos) {
        Alignment *A = seq2aln(S, declare_aln(S), 1);
        const std::string mode = "_kmeans_n" + std::to_string(k) + "_";
        fprintf(R->log, "------- Master Mode For Trimming: %s\n", mode.c_str());
        Alignment *T = simple_trimseq(A, nullptr, mode.c_str(), nullptr, nullptr);
        for (int i = 0; i < T->nseq; i++) {
          // When trimming removed nothing, position i is used directly; otherwise the kept
          // sequence is found again by name.
          const int at = T->nseq == nseq ? i : name_is_in_list(T->name[i], S->name, nseq, 100);
          if (at >= 0) CL->master[at] = 1;
        }
        free_aln(T);
        free_aln(A);
      }
      // Marks a single sequence whatever k is; among equal lengths the first one wins.
      if (value.find("_LONG_") != std::string::npos) {
        int best = 0;
        for (int i = 1; i < nseq; i++)
          if (S->len[i] > S->len[best]) best = i;
        CL->master[best] = 1;
      }
      fprintf(R->log, "\n");
      int n_master = 0;
      for (int i = 0; i < nseq; i++)
        if (CL->master[i]) {
          fprintf(R->log, "\tMaster_sequence: %s\n", S->name[i]);
          n_master++;
        }
      fprintf(R->log, "------- Selected a total of %d Master Sequences\n", n_master);
      // A value whose modes marked nobody ends the run here.
      if (!n_master)
        printf_exit(1, stderr, "ERROR: %s defines an invalid mode for -master [FATAL:%s]\n", value.c_str(), PROGRAM);
    } else {
      all_masters();
    }
  }
  int n_master = 0;
  for (int i = 0; i < nseq; i++) n_master += CL->master[i] != 0;
  if (n_master == nseq) {
    // With everyone a master the two sets are the same object, not a copy. attach_templates
    // compares the pointers to decide whether templates must be handed back.
    R->master_set = S;
  } else {
    // Moves the masters to the front of a duplicate, keeping their order. Slots below j hold the
    // masters found so far. With marks 1, 0, 1, the third sequence is swapped into slot 1 and nseq
    // becomes 2. Swapping keeps each pointer in the arrays exactly once, where overwriting would
    // lose one and duplicate another.
    Sequence *M = duplicate_sequence(S);
    int j = 0;
    for (int i = 0; i < nseq; i++)
      if (CL->master[i]) {
        if (j != i) {
          std::swap(M->seq[j], M->seq[i]);
          std::swap(M->name[j], M->name[i]);
          std::swap(M->len[j], M->len[i]);
        }
        j++;
      }
    M->nseq = j;
    // The reduced set keeps a pointer to the full one, so R->S must outlive it.
    M->blastdb_seq = S;
    R->master_set = M;
  }
  fprintf(R->log, "\nMaster Sequences Identified");
  // This is -blast_nseq, or the size of the full set when that is 0; it is not the number of
  // sequences marked above.
  CL->n_master = number(R, "-blast_nseq") ? number(R, "-blast_nseq") : nseq;
}

// Looks up templates on the master set only, then hands them to the full set. The template files
// come before the template modes, and both are processed in the order given.
void attach_templates(Run_state *R) {
  Sequence *M = R->master_set;
  std::vector<std::string> modes;
  for (const char *name : {"-template_file", "-template_mode"}) {
    Option_value *v = values(R, name);
    for (int i = 0; i < v->n; i++)
      if (v->text[i] && v->text[i][0]) modes.push_back(v->text[i]);
  }
  if (!modes.empty()) {
    fprintf(R->log, "\nLooking For Sequence Templates:\n");
    for (const std::string &m : modes) {
      if (m == "RNA") {
        Option_value *ext = values(R, "-extend_mode");
        // RNA templates switch the extension mode to "rna2", unless the mode already contains
        // "rna". The five bytes hold the four letters and the terminator.
        if (!strstr(ext->text[0] ? ext->text[0] : "", "rna")) {
          vfree(ext->text[0]);
          ext->text[0] = static_cast<char *>(vcalloc(5, 1));
          strcpy(ext->text[0], "rna2");
        }
      }
      fprintf(R->log, "\n\tTemplate Type: [%s] Mode Or File: [%s] [Start", template_type2type_name(m.c_str()),
              m.c_str());
      if (!seq2template_seq(M, m.c_str(), R->F)) {
        add_warning(stderr,
                    "\nImpossible to find %s Templates\nCheck that your blast server is properly installed [See "
                    "documentation][FATAL:%s]\n",
                    m.c_str(), PROGRAM);
        myexit(1);
      }
      fprintf(R->log, "]");
    }
    // One sequence with a template of some kind is enough to have the list written.
    bool any = false;
    for (int i = 0; i < M->nseq && !any; i++) any = seq_has_template(M, i, "_*_") != nullptr;
    if (any) seq2template_file(M, nullptr);
  } else {
    // With no template option, sequences may already carry structure templates; these are written
    // to a file named after the run and reported to the user.
    bool pdb = false;
    for (int i = 0; i < M->nseq && !pdb; i++) pdb = seq_has_template(M, i, "_P_") != nullptr;
    if (pdb) {
      std::string file = string_of("%s%s.template_file", R->F->path, R->F->name, "");
      seq2template_file(M, &file[0]);
      display_output_filename(stdout, "Template_List", "fasta_seq", file.c_str(), 0);
    }
  }
  Option_value *profile = values(R, "-profile_template_file");
  // The heading is printed once, and only if the list has a value that is not empty.
  bool first = true;
  for (int i = 0; i < profile->n; i++) {
    const char *m = profile->text[i];
    if (!m || !m[0]) continue;
    if (first) fprintf(R->log, "\nLooking For Profile  Templates");
    first = false;
    fprintf(R->log, "\n\tTemplate Type: [%s] Mode Or File: [%s] [Start", template_type2type_name(m), m);
    if (!profile_seq2template_seq(M, m, R->F)) {
      add_warning(stderr,
                  "Impossible to find %s Templates\nCheck that your blast server is properly installed [See "
                  "documentation][FATAL:%s]\n",
                  m, PROGRAM);
      myexit(1);
    }
    fprintf(R->log, "]");
  }
  if (M != R->S) {
    // the masters' templates go back to the full set
    for (int i = 0; i < M->nseq; i++) {
      // The positions differ between the two sets because the masters were moved to the front, so
      // the match is made by name.
      const int k = name_is_in_list(M->name[i], R->S->name, R->S->nseq, 100);
      // The template records are exchanged and not copied, so each still belongs to exactly one
      // set.
      if (k >= 0 && M->templates && R->S->templates) std::swap(R->S->templates[k][0], M->templates[i][0]);
    }
  }
  // Runs on the full set after the hand-over, so sequences that are not masters are covered too.
  seq2template_seq(R->S, "SELF_S_", R->F);
  seq2template_type(R->S);
  display_sequences_names(R->S, R->log, number(R, "-check_pdb_status"), 1);
}

}  // namespace

// Runs the first phase in order, each step relying on what the earlier ones left in R. Returns -1
// when the run should go on, 0 after -type_only and 1 after -get_type; in those two cases the
// library and the masters are not set up.
int run_inputs(Run_state *R) {
  gather_inputs(R);
  choose_run_name(R);
  tag_and_check_inputs(R);
  resolve_action(R);
  name_outputs(R);
  apply_method_limits(R);
  read_sequence_set(R);
  check_sequence_set(R);
  if (number(R, "-type_only")) {
    fprintf(stdout, "%s", R->S->type);
    return 0;
  }
  // The transformation comes before the length check, so -maxlen applies to the sequences as
  // transformed.
  if (text(R, "-transform")[0]) R->S = transform_sequence(R->S, text(R, "-transform"));
  // This value may have been lowered by apply_method_limits; -1 means no limit.
  const int maxlen = number(R, "-maxlen");
  if (maxlen != -1 && R->S->max_len > maxlen)
    fatal_exit(stderr, 1, "\nSEQUENCES TOO LONG [Longuest=%d][MAX=%d][FATAL:%s]\n", R->S->max_len, maxlen, PROGRAM);
  if (number(R, "-get_type")) {
    R->S = get_sequence_type(R->S);
    fprintf(stdout, "%s\n", R->S->type);
    return 1;
  }
  // The order is fixed first because the library is declared on R->S and the master marks are
  // stored by position in it; reordering the set later would attach the marks to the wrong
  // sequences.
  keep_input_order(R);
  declare_library(R);
  select_masters(R);
  attach_templates(R);
  return -1;
}
