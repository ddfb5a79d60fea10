/*
 * Attaches templates (structures, profiles, predictions) to the sequences of a set, mostly by
 * running external programs. A named mode is expanded into a script text, which goes through
 * seq2template_seq again and is run by script_mode; the resulting list file is read by list_mode,
 * which fills the templates in place. Server, databases and identity bounds come from the global
 * variable store, so they must be set before a mode is fetched. The remaining functions build on
 * this to return profiles or structure names, or run a topology predictor directly and map its
 * letters onto alignment rows.
 */
#include "alnfiles/template_fetch.h"

#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "alnutil/alnutil_text.h"
#include "alnfiles/program_runs.h"
#include "alnfiles/template_files.h"
#include "alnutil/profiles.h"
#include "alnutil/seq_sets.h"
#include "alnutil/templates.h"
#include "formats/aln_writers.h"
#include "formats/seq_readers.h"
#include "formats/similarity_files.h"
#include "records/alignment.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "system/locks.h"
#include "base/memory.h"
#include "system/output_report.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

namespace {

// The order is a priority: the first tag of the list that matches and yields a template wins for
// that sequence.
const char *const kListTags[] = {"_P_", "_F_", "_S_", "_R_", "_G_", "_T_", "_E_", "_U_"};
const char *const kSelfTags[] = {"_P_", "_S_", "_R_", "_G_", "_F_", "_T_", "_E_", "_U_"};

// The format attribute needs a declaration of its own, because GCC does not accept it there on a
// definition; it makes the compiler check the arguments against the format.
std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...) {
  va_list ap;
  va_start(ap, f);
  std::string s = format_text(f, ap);
  va_end(ap);
  return s;
}

std::string text_var(const char *name) {
  const char *v = string_variable_isset(name) ? get_string_variable(name) : nullptr;
  return v ? v : "";
}

bool contains(const std::string &s, const char *w) { return s.find(w) != std::string::npos; }

void replace_all(std::string &s, const std::string &from, const std::string &to) {
  // The search resumes after the inserted text, so a replacement that contains the searched word
  // is not replaced again. The searched word must not be empty, or the loop would insert without
  // end.
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
}

// Installed or the run stops (nothing is installed here).
void need_program(const char *program) {
  check_program_is_installed(program, nullptr, nullptr, "its distributor (not installed by this program)", 4);
}

struct Settings {
  std::string server, pdb_db, prot_db, pdb_type, cache, mzorvak;
  int prot_min_sim, prot_max_sim, prot_min_cov, pdb_min_sim, pdb_max_sim, pdb_min_cov;
};

// Takes a fresh snapshot of the variable store at each call; text variables that are not set
// become empty strings.
Settings read_settings(Sequence *S) {
  static std::string own_db;
  Settings s;
  s.server = text_var("blast_server");
  s.pdb_db = text_var("pdb_db");
  s.prot_db = text_var("prot_db");
  s.pdb_type = text_var("pdb_type");
  if (s.pdb_type.empty()) s.pdb_type = "dmn";
  s.prot_min_sim = get_int_variable("prot_min_sim");
  s.prot_max_sim = get_int_variable("prot_max_sim");
  s.prot_min_cov = get_int_variable("prot_min_cov");
  s.pdb_min_sim = get_int_variable("pdb_min_sim");
  s.pdb_max_sim = get_int_variable("pdb_max_sim");
  s.pdb_min_cov = get_int_variable("pdb_min_cov");
  const char *cache = get_cache_dir();
  s.cache = cache ? cache : "";
  const char *mz = get_mzorvak_4_zorvak();
  s.mzorvak = mz ? mz : "";
  if (s.prot_db == "dataset" || s.prot_db == "self") {
    // The database made from the set itself is built once and its name kept for the whole run.
    // seq2template_seq reads the settings again at each level of its recursion and would otherwise
    // rebuild it every time.
    if (own_db.empty()) {
      own_db = vtmpnam(nullptr);
      seq2blastdb(own_db.c_str(), S->blastdb_seq ? S->blastdb_seq : S);
      set_string_variable("blast_server", "LOCAL");
    }
    s.prot_db = own_db;
    s.server = "LOCAL";
  }
  return s;
}

// The script mode of a named mode, "" for any other mode.
std::string named_mode_script(Sequence *S, const std::string &m, const Settings &s) {
  // The texts below use '@' before each argument and '#' between key and value; script_mode turns
  // them into " -" and "=". Values must therefore hold neither character.
  const char *mz = s.mzorvak.c_str(), *cache = s.cache.c_str(), *server = s.server.c_str();
  if (m == "SSP" || m == "GOR") {
    need_program("gorIV");
    return fmt("SCRIPT_zv_generic_method.pl@mode#ssp_template@seq#%s/%s@obs#%s/%s@cache#%s@type#_E_", mz,
               "New_KS.267.seq", mz, "New_KS.267.obs", cache);
  }
  if (m == "PSISSP" || m == "PSIGOR") {
    need_program("gorIV");
    check_blast_is_installed(server);
    return fmt("SCRIPT_zv_generic_method.pl@mode#psissp_template@seq#%s/%s@obs#%s/%s@cache#%s@minid#%d@maxid#%d"
               "@mincov#%d@server#%s@type#_E_",
               mz, "New_KS.267.seq", mz, "New_KS.267.obs", cache, s.prot_min_sim, s.prot_max_sim, s.prot_min_cov,
               server);
  }
  if (m == "TM") {
    need_program("hmmtop");
    return fmt("SCRIPT_zv_generic_method.pl@mode#tm_template@arch#%s/%s@psv#%s/%s@type#_T_", mz, "hmmtop.arch", mz,
               "hmmtop.psv");
  }
  if (m == "PSITM") {
    need_program("hmmtop");
    check_blast_is_installed(server);
    return fmt("SCRIPT_zv_generic_method.pl@mode#psitm_template@database#%s@arch#%s/%s@psv#%s/%s@cache#%s@minid#%d"
               "@maxid#%d@mincov#%d@server#%s@type#_T_",
               s.prot_db.c_str(), mz, "hmmtop.arch", mz, "hmmtop.psv", cache, s.prot_min_sim, s.prot_max_sim,
               s.prot_min_cov, server);
  }
  if (m == "PSIBLAST" || m == "BLAST") {
    check_blast_is_installed(server);
    bool psi = m == "PSIBLAST";
    return fmt("SCRIPT_zv_generic_method.pl@mode#%s@database#%s@method#%s@cache#%s@minid#%d@maxid#%d@mincov#%d"
               "@server#%s@type#_R_",
               psi ? "psiprofile_template" : "profile_template", s.prot_db.c_str(), psi ? "psiblast" : "blastp",
               cache, s.prot_min_sim, s.prot_max_sim, s.prot_min_cov, server);
  }
  if (m == "RISTRAL" || m == "PDB") {
    check_blast_is_installed(server);
    // The first sequence decides for the whole set: one U or u in it selects the nucleotide
    // search.
    bool rna = S->nseq > 0 && strpbrk(S->seq[0], "Uu");
    return fmt("SCRIPT_zv_generic_method.pl@mode#pdb_template@database#%s@method#%s@cache#%s@minid#%d@maxid#%d"
               "@mincov#%d@server#%s@type#_P_@pdb_type#%s",
               s.pdb_db.c_str(), rna ? "blastn" : "blastp", cache, s.pdb_min_sim, s.pdb_max_sim, s.pdb_min_cov,
               server, s.pdb_type.c_str());
  }
  if (m == "RZORVAK" || m == "RNA") {
    std::string file = vtmpnam(nullptr);
    FILE *fp = vfopen(file.c_str(), "w");
    // One line per sequence, in set order; a sequence without a structure file is still listed, by
    // its name alone.
    for (int i = 0; i < S->nseq; i++) {
      char *pdb = seq2P_template_file(S, i);
      if (pdb) fprintf(fp, "%s %s\n", S->name[i], pdb);
      else fprintf(fp, "%s\n", S->name[i]);
    }
    vfclose(fp);
    return fmt("SCRIPT_zv_generic_method.pl@mode#RNA_template@pdbfile#%s@cache#%s@type#_F_", file.c_str(), cache);
  }
  return "";
}

// With SELF_ the sequence's own name is the template text, otherwise the whole mode is. The tag is
// looked up in the mode itself: "SELF_P_" contains "_P_" because the underscore is shared. A
// sequence gets at most one template per call, and a tag it already has is skipped, not
// overwritten.
Sequence *self_mode(Sequence *S, const std::string &m) {
  for (int i = 0; i < S->nseq; i++) {
    std::string str = contains(m, "SELF_") ? S->name[i] : m;
    for (const char *tag : kSelfTags) {
      if (!contains(m, tag) || seq_has_template(S, i, tag)) continue;
      set_seq_template(S, i, fill_template_of_type(tag, S->name[i], str.c_str(), S, i));
      break;
    }
  }
  return S;
}

void append_comment(Sequence *S, int i, const char *comment) {
  // The joined text is built in a separate string first, because fitting the buffer may change the
  // pointer stored in seq_comment.
  std::string all = std::string(S->seq_comment[i]) + comment;
  alnutil::fit_text(S->seq_comment[i], (long)all.size());
  strcpy(S->seq_comment[i], all.c_str());
}

// Matches the entries of a FASTA list to the set by name; entries with unknown names are ignored.
// The comment of a matched entry is appended to the sequence's comment even when no template came
// out of it.
Sequence *list_mode(Sequence *S, const std::string &file) {
  Sequence *L = get_fasta_sequence(file.c_str(), nullptr);
  for (int k = 0; L && k < L->nseq; k++) {
    int i = name_is_in_list(L->name[k], S->name, S->nseq, 100);
    if (i < 0) continue;
    std::string comment = L->seq_comment[k];
    for (const char *tag : kListTags) {
      // A tag counts only with a blank on both sides. The text handed on starts at the tag: for "x
      // _P_ 1abc", p is 1 and the text is "_P_ 1abc".
      size_t p = comment.find(std::string(" ") + tag + " ");
      if (p == std::string::npos || seq_has_template(S, i, tag)) continue;
      X_template *X = fill_template_of_type(tag, S->name[i], comment.c_str() + p + 1, S, i);
      // When no template could be filled, the loop goes on to the next tag instead of giving up on
      // the entry.
      if (X) {
        set_seq_template(S, i, X);
        break;
      }
    }
    append_comment(S, i, comment.c_str());
  }
  free_sequence(L, -1);
  if (get_int_variable("remove_template_file") == 2) vremove(file.c_str());
  else display_output_filename(stderr, "Template_List", "fasta_seq", file.c_str(), 3);
  return S;
}

std::string upper(const char *s) {
  std::string u = s ? s : "";
  for (char &c : u) c = (char)toupper((unsigned char)c);
  return u;
}

std::string joined(const std::vector<std::string> &words) {
  std::string t;
  for (const std::string &w : words) t += (t.empty() ? "" : " ") + w;
  return t;
}

// Waits for one child of the forked mode; returns its pid (-1: none left).
int wait_any_child() {
  int status = 0, pid;
  do {
    // Waits for whichever child ends first, and repeats the wait when a signal interrupted it. Any
    // end other than a normal exit with status 0 is passed to check_process as a failure.
    pid = vwaitpid(-1, &status, 0);
  } while (pid == -1 && errno == EINTR);
  if (pid > 0) check_process("", pid, !(WIFEXITED(status) && WEXITSTATUS(status) == 0), RETURN_ON_FAILURE);
  return pid;
}

// Runs the script over the whole set at once, or with one child per sequence when multi_core names
// "templates" and there is more than one processor. Both ways end in one list file, which
// list_mode reads. Null is returned when no usable list appears, except for a webblast.pl command,
// which gives the set back unchanged.
Sequence *script_mode(Sequence *S, const std::string &m, Fname *F) {
  static int runs = 0;
  // The run number goes into the list name, so that successive script modes on the same input do
  // not share a file.
  runs++;
  std::string script = m.substr(m.find("SCRIPT_") + 7);
  // The type has to be read before the replacements below, which destroy the "@type#" marker.
  size_t t = script.find("@type#");
  std::string kind = t == std::string::npos ? "" : script.substr(t + 6);
  Fname *own = F ? nullptr : parse_fname(S->nseq > 0 && S->file ? S->file[0] : "");
  Fname *name = F ? F : own;
  std::string short_name = kind.empty() ? "" : template_type2short_type_name(kind.c_str());
  std::string stem = std::string(name->path) + name->name + "_" + short_name + std::to_string(runs);
  std::string list = stem + ".template_list";
  // Only a name parsed here is released; the caller's F stays untouched. The stem has already
  // copied the parts it needs.
  free_fname(own);
  // For example, "prog.pl@mode#tm_template" becomes "prog.pl -mode=tm_template", which is then
  // split into the program and its arguments.
  replace_all(script, "@", " -");
  replace_all(script, "#", "=");
  std::vector<std::string> words = command_words_of(script);
  std::string program = words.empty() ? "" : resolve_program(words[0]);
  std::string tmpdir = get_tmp_4_zorvak() ? get_tmp_4_zorvak() : "";
  bool generic = contains(script, "zv_generic_method");
  auto command = [&](const std::string &in, const std::string &out) {
    // The first word is the program and is left out; the test for an empty list keeps the start
    // from passing the end.
    std::vector<std::string> args(words.begin() + (words.empty() ? 0 : 1), words.end());
    args.push_back("-infile=" + in);
    args.push_back("-outfile=" + out);
    if (generic) args.push_back("-tmpdir=" + tmpdir);
    return args;
  };
  const char *multi = string_variable_isset("multi_core") ? get_string_variable("multi_core") : nullptr;
  int processors = get_nproc();
  bool forked = multi && strstr(multi, "templates") && processors > 1;
  std::string shown;
  if (!forked) {
    std::string in = vtmpnam(nullptr);
    FILE *fp = vfopen(in.c_str(), "w");
    for (int i = 0; i < S->nseq; i++) fprintf(fp, ">%s\n%s\n", S->name[i], upper(S->seq[i]).c_str());
    vfclose(fp);
    fprintf(stderr, "\n");
    std::vector<std::string> args = command(in, list);
    // Only the last arguments, those added by the lambda, are appended, as the words already show
    // the others.
    shown = joined(words) + " " + joined(std::vector<std::string>(args.end() - (generic ? 3 : 2), args.end()));
    // A list left by an earlier run must go first, or it would pass for the result of a program
    // that failed.
    vremove(list.c_str());
    if (program.empty()) add_warning(stderr, "%s: no such program or script", words.empty() ? "" : words[0].c_str());
    else run_program(program, args);
  } else {
    // Looks for a free name by counting up, so an existing list is kept: stem.1.template_list,
    // then stem.2.template_list and so on.
    for (int k = 1; check_file_exists(list.c_str()); k++) list = stem + "." + std::to_string(k) + ".template_list";
    fprintf(stderr, "\n\t------ Fetch Templates [Multi Core Mode %d CPUs]\n", processors);
    shown = joined(words);
    std::vector<std::string> outs;
    std::set<int> running;
    for (int i = 0; i < S->nseq && !program.empty(); i++) {
      std::string in = vtmpnam(nullptr), out = vtmpnam(nullptr);
      FILE *fp = vfopen(in.c_str(), "w");
      fprintf(fp, ">%s\n%s\n", S->name[i], S->seq[i]);
      vfclose(fp);
      outs.push_back(out);
      running.insert(start_program(program, command(in, out)));
      // Waiting starts only when both 20 children and the processor count are reached, and goes on
      // until fewer than that count are left. With 8 processors, the 20th child triggers waits
      // down to 7; with 32, the 32nd triggers waits down to 31.
      if ((int)running.size() >= 20 && (int)running.size() >= processors)
        while ((int)running.size() >= processors) {
          int pid = wait_any_child();
          if (pid < 0) break;
          running.erase(pid);
        }
    }
    // The outputs may be joined only after the last child has ended.
    for (int pid : running) wait_program(pid);
    vremove(list.c_str());
    // Joined in sequence order, whatever order the children finished in; a child that left no file
    // is passed over.
    for (const std::string &out : outs)
      if (check_file_exists(out.c_str())) file_cat(out.c_str(), list.c_str());
    if (program.empty()) add_warning(stderr, "%s: no such program or script", words.empty() ? "" : words[0].c_str());
  }
  // The list file itself is the test of success, not the exit status of the program.
  if (!check_file_exists(list.c_str()) || !format_is_fasta(list.c_str())) {
    if (contains(shown, "webblast.pl")) return S;
    add_warning(stderr, forked ? "Could not Run %s to find templates[%s](Forked mode)\n"
                               : "Could not Run %s to find templates[%s](unforked mode)\n",
                shown.c_str(), PROGRAM);
    return nullptr;
  }
  list_mode(S, list);
  char *kept = &list[0];
  trim_template_file(kept, S);
  return S;
}

}  // namespace

// The null entry ends the loop in is_template_mode. A name added here also needs its branch in
// named_mode_script, which compares the whole word.
const char *const named_template_modes[] = {"PDB",   "RISTRAL", "BLAST", "PSIBLAST", "SSP", "GOR", "PSISSP",
                                            "PSIGOR", "TM",     "PSITM", "RNA",      "RZORVAK", nullptr};

// An empty mode counts as valid, since it means that no template is wanted. A file name is
// accepted only behind MODE_.
int is_template_mode(const char *mode) {
  const std::string m = mode ? mode : "";
  if (m.empty() || m == "no_template") return 1;
  // the text after the first five characters is the mode
  if (contains(m, "MODE_")) return is_template_mode(m.c_str() + 5) || check_file_exists(m.c_str() + 5);
  for (const char *const *w = named_template_modes; *w; w++)
    if (m == *w) return 1;
  return contains(m, "SELF_") || contains(m, "SEQFILE_") || contains(m, "SCRIPT_");
}

// Resolves the mode step by step: "MODE_TM" becomes "TM", then a script text, then a script run.
// The order of the tests matters: a named mode wins over a file of the same name, and an existing
// FASTA file is read as a list before SCRIPT_ is considered. An unknown mode returns the set
// unchanged, while a failed script run returns null.
Sequence *seq2template_seq(Sequence *S, const char *mode, Fname *F) {
  if (!S) return S;
  std::string m = mode ? mode : "";
  Settings s = read_settings(S);
  if (m.empty() || m == "no_template") return S;
  if (contains(m, "MODE_")) return seq2template_seq(S, m.substr(5).c_str(), F);
  std::string script = named_mode_script(S, m, s);
  if (!script.empty()) return seq2template_seq(S, script.c_str(), F);
  if (contains(m, "SELF_") || contains(m, "SEQFILE_")) return self_mode(S, m);
  if (check_file_exists(m.c_str()) && format_is_fasta(m.c_str())) return list_mode(S, m);
  if (contains(m, "SCRIPT_")) return script_mode(S, m, F);
  return S;
}

// Overwrites what the variables held before, so other values must be set after this call.
// Environment variables take precedence over the built-in names, and the bounds are opened fully,
// from 0 to 100.
void set_blast_default_values() {
  const char *v;
  set_string_variable("blast_server", (v = getenv("blast_server_4_ZORVAK")) ? v : "EBI");
  set_string_variable("pdb_db", (v = getenv("pdb_db_4_ZORVAK")) ? v : "pdb");
  set_string_variable("prot_db", (v = getenv("prot_db_4_ZORVAK")) ? v : "uniprot");
  for (const char *name : {"prot_min_sim", "prot_min_cov", "pdb_min_sim", "pdb_min_cov"}) set_int_variable(name, 0);
  for (const char *name : {"prot_max_sim", "prot_max_cov", "pdb_max_sim", "pdb_max_cov"}) set_int_variable(name, 100);
}

// Any other server, or null, passes without a check.
int check_blast_is_installed(const char *server) {
  // NCBI and LOCAL searches run blastp of the BLAST+ programs.
  if (server && (!strcmp(server, "NCBI") || !strcmp(server, "LOCAL")))
    check_program_is_installed("blastp", nullptr, nullptr, "https://ftp.ncbi.nlm.nih.gov/blast/executables/", 4);
  return 1;
}

// Makes a name usable as a single file name in the current directory: "../a/b" becomes "_._a_b".
// Blanks are kept. The caller frees the result with vfree.
char *name2file_word(const char *name) {
  std::string w = name ? name : "";
  for (char &c : w)
    if (c == '/' || iscntrl((unsigned char)c)) c = '_';
  if (!w.empty() && w[0] == '.') w[0] = '_';
  if (w.empty()) w = "_";
  return new_string(w);
}

// One sequence returns its profile, with the first row renamed to the query. Several sequences are
// searched one at a time, each profile goes to "<name>.prf", and the run then ends with status 0
// instead of returning.
Alignment *seq2blast(Sequence *S) {
  set_blast_default_values();
  if (!S) return nullptr;
  if (S->nseq == 1) {
    seq2template_seq(S, "BLAST", nullptr);
    Alignment *P = seq2R_template_profile(S, 0);
    if (P && P->nseq > 0) alnutil::copy_text(P->name[0], S->name[0]);
    return P;
  }
  for (int i = 0; i < S->nseq; i++) {
    char *seqs[1] = {S->seq[i]}, *names[1] = {S->name[i]};
    Sequence *one = fill_sequence_struc(1, seqs, names, nullptr);
    seq2template_seq(one, "BLAST", nullptr);
    Alignment *P = seq2R_template_profile(one, 0);
    char *word = name2file_word(S->name[i]);
    std::string file = std::string(word) + ".prf";
    vfree(word);
    if (P) {
      output_fasta_aln(file.c_str(), P);
      fprintf(stdout, "\nOUTPUT %s\n", file.c_str());
    }
    // The templates are released through the set, so this must come before the set itself is
    // freed.
    free_seq_templates(one);
    free_sequence(one, -1);
  }
  myexit(0);
  return nullptr;
}

// The set is cut to its first sequence and stays so for the caller. The returned name belongs to
// the template record of that sequence and must not be freed; it is null when no structure was
// found.
char *seq2pdb(Sequence *S) {
  set_blast_default_values();
  if (!S || S->nseq < 1) return nullptr;
  S->nseq = 1;
  seq2template_seq(S, "PDB", nullptr);
  X_template *X = seq_has_template(S, 0, "_P_");
  return X ? X->template_name : nullptr;
}

// Passes one sequence through files to the predictor and returns the first sequence it wrote. A
// program that cannot be found, a non-zero status or an empty result ends the run, so callers get
// no null. The caller frees the copy with vfree.
char *seq2tmstruc(const char *seq) {
  std::string in = vtmpnam(nullptr), out = vtmpnam(nullptr);
  FILE *fp = vfopen(in.c_str(), "w");
  fprintf(fp, ">seq1\n%s", seq ? seq : "");
  vfclose(fp);
  const char *mz = get_mzorvak_4_zorvak();
  std::string dir = mz ? mz : "";
  std::string program = resolve_program("fasta_seq2hmmtop_fasta.pl");
  std::vector<std::string> args = {"-in=" + in, "-out=" + out, "-arch=" + dir + "/hmmtop.arch",
                                   "-psv=" + dir + "/hmmtop.psv"};
  int status = program.empty() ? -1 : run_program(program, args);
  Sequence *P = status == 0 && check_file_exists(out.c_str()) ? get_fasta_sequence(out.c_str(), nullptr) : nullptr;
  if (!P || P->nseq < 1)
    printf_exit(1, stderr, "\nERROR: no transmembrane topology could be predicted (fasta_seq2hmmtop_fasta.pl) [FATAL:%s]\n",
                PROGRAM);
  size_t n = strlen(P->seq[0]);
  // The extra zeroed byte ends the string, since memcpy copies the letters only.
  char *topology = static_cast<char *>(vcalloc(n + 1, 1));
  memcpy(topology, P->seq[0], n);
  free_sequence(P, -1);
  return topology;
}

// Starts one predictor run per row and returns a new alignment; the input is not changed.
Alignment *aln2hmmtop_pred(Alignment *A) {
  if (!A) return nullptr;
  Alignment *B = copy_aln(A, nullptr);
  for (int i = 0; i < B->nseq; i++) {
    char *pred = seq2tmstruc(A->seq_al[i]);
    size_t k = 0, n = strlen(pred);
    // Prediction letters are used up by residues only, so gaps keep their columns: row "A-CD" with
    // prediction "HIO" becomes "H-IO". If the prediction is shorter, the remaining residues stay
    // as they are.
    for (char *p = B->seq_al[i]; *p && k < n; p++)
      if (!is_gap(*p)) *p = pred[k++];
    vfree(pred);
  }
  return B;
}

// Summarises one column of predictions, as percentages with the leading letter (kind 29) or the
// letter alone (kind 30). The text lies in a static buffer that the next call may overwrite; a
// column with gaps only, or outside the alignment, gives an empty text.
const char *alnpos2hmmtop_pred(Alignment *A, Alignment *P, int col, int kind) {
  static Alignment *kept = nullptr;
  static char buffer[100];
  if (!P) {
    // The prediction made for the first call without P serves all later ones, which spares a
    // predictor run per row for each column. For another alignment the caller has to pass its own
    // P.
    if (!kept) kept = aln2hmmtop_pred(A);
    P = kept;
  }
  int n = 0, h = 0, i = 0, o = 0;
  for (int r = 0; A && r < A->nseq && r < P->nseq; r++) {
    char c = col >= 0 && col < P->len_aln ? (char)tolower((unsigned char)P->seq_al[r][col]) : '-';
    if (is_gap(c)) continue;
    n++;
    h += c == 'h';
    i += c == 'i';
    o += c == 'o';
  }
  if (n == 0) return "";
  // Ties go against 'h', and between 'i' and 'o' to 'o': counts of h 2, i 2, o 1 give 'i', and
  // three equal counts give 'o'.
  char letter = h > i && h > o ? 'h' : i > o ? 'i' : 'o';
  // Integer division cuts the percentages, so one of each letter shows 33, 33 and 33.
  if (kind == 29) snprintf(buffer, sizeof buffer, " H: %3d I: %3d O: %3d P: %c", 100 * h / n, 100 * i / n, 100 * o / n, letter);
  else if (kind == 30) snprintf(buffer, sizeof buffer, "%c", letter);
  return buffer;
}
