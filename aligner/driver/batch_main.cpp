// Main driver: dispatch and argument preparation.
#include "driver/batch_main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "structure/analysis_services.h"
#include "structure/contact_evaluation.h"
#include "structure/rna_fold.h"
#include "structure/structure_eval.h"
#include "comparison/aln_compare.h"
#include "driver/align_phase.h"
#include "driver/library_phase.h"
#include "driver/km_mode.h"
#include "driver/modes.h"
#include "driver/run_inputs.h"
#include "driver/run_state.h"
#include "driver/option_table.h"
#include "rapsel/rapsel.h"
#include "reformat/output_dispatch.h"
#include "reformat/pair_reports.h"
#include "reformat/reformat_steps.h"
#include "reformat/seq_reformat.h"
#include "reformat/gorbel_steps.h"
#include "reformat/tree_steps.h"
#include "jobs/lib_inputs.h"
#include "jobs/lib_production.h"
#include "library/method_log.h"
#include "methods/method_table.h"
#include "msa/two_sequences.h"
#include "pairhmm/pair_buffers.h"
#include "alphabet/seq_type.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/cl_param.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "system/output_open.h"
#include "system/output_report.h"
#include "base/memory.h"
#include "system/processes.h"
#include "system/quantile.h"
#include "base/program_info.h"
#include "system/scripts.h"
#include "base/strings.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

namespace {

const char *const SEPARATORS = "=;, \n";


bool option_word_in(char **list, int n, const char *word) { return name_is_in_list(word, list, n, 100) != -1; }

// A word that reads as an option but is no option of the table, no help
// request and the name of an existing regular file.
bool names_dash_file(const char *w) {
  struct stat s;
  return w[0] == '-' && !isdigit((unsigned char)w[1]) && option_index(w) < 0 && !strstr(w, "help") &&
         stat(w, &s) == 0 && S_ISREG(s.st_mode);
}

// A new list after splitting every word again and merging the options; the
// value of a file-name option stays whole.
char **split_and_merge(char **list, int *n) {
  char **split = break_list_keeping_values(list, n, SEPARATORS, whole_value_options());
  free_char(list, -1);
  return merge_list(split, n);
}

// The words of text (split at blanks, tabs and newlines, so that a file-name
// option and its value are two words) inserted at position.
char **insert_text(char **list, int *n, const std::string &text, int position) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  for (const std::string &w : words) {
    if (position >= *n) {
      list = static_cast<char **>(vrealloc(list, (*n + 1) * sizeof(char *)));
      list[(*n)++] = new_string(w);
    } else {
      list = push_string(new_string(w), list, n, position);
    }
    position++;
  }
  return list;
}

// The sequence type of the inputs, learned from a child run of the program
// itself with "-type_only"; its standard output goes to a temporary file of
// the run.
std::string learn_type(char **list, int n) {
  bool file = false;
  for (int i = 1; i < n && !file; i++) file = check_file_exists(list[i]) != nullptr;
  if (!file) return "";
  const std::string program = running_executable();
  const std::string out = vtmpnam(nullptr);
  std::vector<char *> args;
  args.push_back(const_cast<char *>(program.c_str()));
  for (int i = 1; i < n; i++) args.push_back(list[i]);
  args.push_back(const_cast<char *>("-type_only"));
  args.push_back(nullptr);
  const int fd = open_output_fd(out.c_str(), "w", 0600);
  fflush(nullptr);
  pid_t pid = fd < 0 ? -1 : fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0) _exit(127);
    dup2(fd, 1);
    dup2(null_fd, 2);
    close(fd);
    close(null_fd);
    execv(program.c_str(), args.data());
    _exit(127);
  }
  if (fd >= 0) close(fd);
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  std::string type;
  if (char *text = file2string(out.c_str())) {
    type = text;
    vfree(text);
  }
  vremove(out.c_str());
  return type;
}

int write_compared_aln(const char *format, Alignment *A, const char *file) {
  return output_format_aln(format, A, nullptr, file);
}

int run_seq_reformat(int argc, char **argv) { return seq_reformat(argc, argv); }

int run_aln_compare(int argc, char **argv) {
  connect_compare_aln_writer(write_compared_aln);
  return aln_compare(argc, argv);
}

int run_quantile(int argc, char **argv) {
  quantile(argc, argv);  // returns the rows read; it ends the run itself on failure
  return 0;
}

int run_unpack(int, char **argv) {
  const char *word = argv[0];
  unpack_all_perl_script(strlen(word) > 7 ? strstr(word, "unpack_") + 7 : "");
  return 1;
}

// The sub-programs, each with the words that start it ("*" around a word:
// any word that holds it).
struct Sub_program {
  const char *word;
  int (*run)(int argc, char **argv);
};
const Sub_program sub_programs[] = {
    {"seq_reformat", run_seq_reformat}, {"pemmel", run_seq_reformat}, {"aln_compare", run_aln_compare},
    {"analyse_pdb", qarex},             {"qarex", qarex},             {"irmsd", qarex},
    {"trmsd", qarex},                   {"vemlor", qarex},            {"quantile", run_quantile},
    {"*unpack_*", run_unpack},          {"*rapsel*", rapsel_main},
};

bool starts(const Sub_program &p, const char *word) {
  const size_t n = strlen(p.word);
  return p.word[0] == '*' ? strstr(word, std::string(p.word + 1, n - 2).c_str()) != nullptr : !strcmp(word, p.word);
}

int run_other_pg(int argc, char **argv) {
  const char *word = argv[2];
  for (const Sub_program &p : sub_programs)
    if (starts(p, word)) return p.run(argc - 2, argv + 2);
  // any other word is an embedded script or a program; a word that names
  // neither (a mistyped sub-program) is refused before anything runs
  char *path = perl_script_index(word) >= 0 ? nullptr : pg2path(word);
  const bool runnable = perl_script_index(word) >= 0 || path || (strchr(word, '/') && access(word, X_OK) == 0);
  vfree(path);
  if (!runnable) {
    std::string words;
    for (const std::string &w : other_program_words()) words += (words.empty() ? "" : ", ") + w;
    printf_exit(1, stderr,
                "-other_pg %s: no sub-program, embedded script or installed program has that name; the "
                "sub-programs are %s [FATAL:%s]",
                word, words.c_str(), PROGRAM);
  }
  return my_system_cl(argc - 2, argv + 2);
}

// An empty word names nothing: where the program or one of its
// sub-programs expects a name or a value it is refused, as a missing one
// (the words given to an outside program stay as they are).
void refuse_empty_words(int argc, char **argv) {
  bool outside = false;
  if (argc > 2 && !strcmp(argv[1], "-other_pg")) {
    outside = true;
    for (const Sub_program &p : sub_programs) outside = outside && !starts(p, argv[2]);
  }
  for (int i = 1; i < argc && !outside; i++) {
    if (argv[i][0]) continue;
    if (i > 1 && argv[i - 1][0] == '-' && !isdigit((unsigned char)argv[i - 1][1]))
      printf_exit(1, stderr, "Param %s needs a value: the word after it is empty [FATAL:%s]", argv[i - 1],
                  PROGRAM);
    printf_exit(1, stderr, "argument %d is empty where a name or an option is expected [FATAL:%s]", i,
                PROGRAM);
  }
}

// A sub-program's outputs replace the earlier files together when it ends
// well (status 0), as those of an alignment run.
int other_pg(int argc, char **argv) {
  begin_run_outputs();
  const int status = run_other_pg(argc, argv);
  end_run_outputs(status == 0);
  return status;
}

// "-clean": the cache, lock and temporary directories named by the value.
void clean_directories(const char *value) {
  struct Target {
    const char *key, *variable, *word, *message;
  };
  const Target targets[] = {
      {"cache", "CACHE_4_ZORVAK", "cache",
       "For security reasons the cache dir must contain the string cache.\n Your cached data seems to be stored in "
       "[%s]\nYou must delete it manually."},
      {"lock", "LOCKDIR_4_ZORVAK", "lck",
       "For security reasons the cache dir must contain the string lck.\n Your lock data seems to be stored in "
       "[%s]\nYou must delete it manually."},
      {"tmp", "ROOT_TMP_4_ZORVAK", "tmp",
       "For security reasons the tmp dir must contain the string tmp.\n Your tmp data seems to be stored in "
       "[%s]\nYou must delete it manually."},
  };
  for (const Target &t : targets) {
    if (!strstr(value, "all") && !strstr(value, t.key)) continue;
    const char *dir = getenv(t.variable);
    if (!dir || !dir[0]) continue;
    const bool word_ok = strstr(dir, t.word) || (!strcmp(t.key, "lock") && strstr(dir, "lock"));
    if (!word_ok) {
      fprintf(stderr, t.message, dir);
      continue;
    }
    std::string target = dir;
    // the temporary base is shared with other programs: only the program's
    // own folders under it go
    if (!strcmp(t.key, "tmp") && !strstr(dir, "zorvak")) {
      const std::string base = std::string(dir) + "/zorvak.tmp";
      clean_program_dir((base + "." + std::to_string(geteuid())).c_str(), t.word);
      target = base;
    }
    clean_program_dir(target.c_str(), t.word);
  }
}

// Mode words of "-mode" then "-special_mode", without "unspecified".
std::vector<std::string> mode_list(Run_options *o) {
  std::vector<std::string> modes;
  for (const char *name : {"-mode", "-special_mode"}) {
    Option_value *v = run_option(o, name);
    for (int i = 0; i < v->n; i++)
      if (v->text[i] && strcmp(v->text[i], "unspecified")) modes.push_back(v->text[i]);
  }
  return modes;
}

void list_methods() { display_method_names("display", stdout); }

// Phases of an alignment run after the option declarations.
int run_alignment(Run_options *o, int argc, char **list, int n_given, char **given) {
  Run_state *R = declare_run_state(o, o->log, argc, list);
  R->n_given = n_given;
  R->given = given;
  int status = run_inputs(R);
  if (status == -1) refuse_unusable_dp_mode(R);
  if (status == -1) status = library_phase(R);
  if (status == -1) status = align_phase(R);
  free_run_state(R);
  return status;
}

}  // namespace

std::vector<std::string> other_program_words() {
  std::vector<std::string> words;
  for (const Sub_program &p : sub_programs) {
    const std::string w = p.word;
    if (w == "*unpack_*") words.push_back("unpack_<script>");
    else if (w[0] == '*') words.push_back(w.substr(1, w.size() - 2));
    else words.push_back(w);
  }
  return words;
}

int clean_program_dir(const char *name, const char *word) {
  if (!name || !name[0]) return 0;
  // a trailing "/" would make lstat follow a link
  std::string given = name;
  while (given.size() > 1 && given.back() == '/') given.pop_back();
  const char *path = given.c_str();
  struct stat s;
  if (lstat(path, &s) != 0) return 0;
  char real[PATH_MAX];
  std::string home;
  if (const char *h = getenv("HOME")) {
    char hr[PATH_MAX];
    home = realpath(h, hr) ? hr : h;
  }
  bool refuse = S_ISLNK(s.st_mode) || !S_ISDIR(s.st_mode) || s.st_uid != geteuid() || !realpath(path, real);
  if (!refuse) {
    const std::string r = real;
    refuse = r == "/" || !strstr(real, word) || !strstr(real, "zorvak") ||
             (!home.empty() && (home == r || home.compare(0, r.size() + 1, r + "/") == 0));
  }
  if (refuse) {
    fprintf(stderr, "\nFor security reasons [%s] is not removed: it is not a folder of %s.\nYou must delete it manually.\n",
            path, PROGRAM);
    return 0;
  }
  HERE("Remove recursively the directory %s", real);
  return rrmdir(real) == 0;
}

char **prepare_argument_list(char **argv, int *argc, Run_options *o) {
  int n = *argc;
  char **list = static_cast<char **>(vcalloc(n > 0 ? n : 1, sizeof(char *)));
  for (int i = 0; i < n; i++) {
    const char *w = argv[i] ? argv[i] : "";
    // a file whose name starts with "-" is a value, not an option word
    list[i] = new_string(i > 0 && names_dash_file(w) ? std::string("./") + w : std::string(w));
  }
  list = split_and_merge(list, &n);

  if (n > 1 && list[1][0] != '-') list = insert_text(list, &n, "-seq ", 1);
  if (!option_word_in(list, n, "-method")) NO_METHODS_IN_CL = 1;

  if (run_option(o, "-zorvak_defaults")->set) {
    std::vector<std::string> candidates;
    if (const char *v = option_text(o, "-zorvak_defaults"); v[0]) candidates.push_back(v);
    if (const char *e = getenv("ZORVAK_DEFAULTS")) candidates.push_back(e);
    if (const char *h = getenv("HOME")) candidates.push_back(std::string(h) + "/.zorvak_defaults");
    for (const std::string &c : candidates) {
      if (!check_file_exists(c.c_str())) continue;
      if (char *text = file2string(c.c_str())) {
        list = insert_text(list, &n, text, 1);
        vfree(text);
      }
      break;
    }
  }

  if (const char *p = option_text(o, "-parameters"); p[0]) {
    if (char *text = file2string(expanded_file_name(p).c_str())) {
      list = insert_text(list, &n, text, 1);
      vfree(text);
    }
  }

  const std::vector<std::string> modes = mode_list(o);
  if (!modes.empty() && !option_int(o, "-type_only")) {
    const char *given = option_text(o, "-type");
    const std::string type = given[0] ? given : learn_type(list, n);
    for (const std::string &m : modes) {
      store_mode(m.c_str());
      if (m.empty()) continue;
      if (char *text = special_mode2text(m.c_str(), type.c_str())) {
        list = insert_text(list, &n, text, 1);
        vfree(text);
      }
    }
  }

  if (const char *extra = getenv("ZORVAK_EXTRA_PARAM")) list = insert_text(list, &n, extra, n);
  list = split_and_merge(list, &n);
  *argc = n;
  return list;
}

int batch_main(int argc, char **argv) {
  refuse_empty_words(argc, argv);
  // "-h" and "-?" ask for the help, as "-help" does (a sub-program reads its own)
  static char help_word[] = "-help";
  for (int i = 1; i < argc && strcmp(argv[1], "-other_pg") != 0; i++)
    if (!strcmp(argv[i], "-h") || !strcmp(argv[i], "-?")) argv[i] = help_word;
  const int n_given = argc;
  set_whole_value_options(whole_value_options());
  char **words = standard_initialisation(argv, &argc);
  // end-of-run work of the layers below: pair-wise buffers, name codes
  connect_pair_wise_exit_step();
  connect_method_log_exit_step();
  // the two-sequence aligner that the utilities and readers call
  connect_pair_services();
  // the distance-matrix engines, also for a run whose library reads nothing
  // (a single sequence or profile)
  connect_library_engines();
  // each local alignment of the repeated Smith-Waterman engine, evaluated
  connect_lalign_report();
  // the alignment writer and the sequence gathering that the analyses call
  connect_analysis_services(output_format_aln, read_seq_in_n_list);
  // the "rna" evaluation mode: contacts of the rows' structures
  connect_contact_evaluation();
  // the fold libraries of the "rna4" extension mode
  connect_rna_fold_library();
  // the tree steps of the reformatting tool
  connect_tree_steps();
  // the gorbel steps of the reformatting tool
  connect_gorbel_steps();
  // the reformatting steps of layout, assembly, selection and residues
  connect_editing_steps();
  // the first call of the process returns a new list
  char **own_words = words != argv ? words : nullptr;
  set_string_variable("zorvak", argc > 0 ? words[0] : PROGRAM);

  if (argc > 2 && !strcmp(words[1], "-other_pg")) {
    const int result = other_pg(argc, words);
    free_char(own_words, -1);
    return result;
  }
  if (option_word_in(words, argc, "kmzorvak")) km_zorvak(argc, words);

  Run_options *o = declare_run_options();
  declare_options(argc, words, o, 0, option_index("-type"));
  char **list = prepare_argument_list(words, &argc, o);
  free_char(own_words, -1);

  // the run's outputs (log, tree, alignments, library...) replace the earlier
  // files together when it ends well, not one by one as they are written
  begin_run_outputs();
  int status = declare_options(argc, list, o, option_index("-version"), option_table_size - 1);
  if (status == -1 && argc == 1) {
    list_methods();
    status = 0;
  }
  if (status == -1) {
    get_cl_param(argc, list, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr);
    prepare_cache(option_text(o, "-cache"));
    const char *clean = option_text(o, "-clean");
    if (!strstr(clean, "no")) {
      clean_directories(clean);
      myexit(0);
    }
    status = run_alignment(o, argc, list, n_given, argv);
  }
  if (o->log) vfclose(o->log);
  if (status == 0) write_run_dump();  // an output of the run, replaced with the others
  end_run_outputs(status == 0);
  free_run_options(o);
  free_char(list, -1);
  return status;
}
