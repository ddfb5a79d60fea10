// The k-means alignment mode and the profile refitting of rows.
#include "driver/km_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnfiles/program_runs.h"
#include "alnfiles/set_trim.h"
#include "alnutil/row_select.h"
#include "driver/option_table.h"
#include "kmeans/km_tree.h"
#include "formats/seq_readers.h"
#include "formats/aln_readers.h"
#include "formats/aln_writers.h"
#include "formats/seq_input.h"
#include "formats/seq_writers.h"
#include "msa/child_aln.h"
#include "trees/kmeans_tree.h"
#include "trees/outside_aligners.h"
#include "trees/newick_trees.h"
#include "pairwise/letter_profile.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "system/output_open.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "system/tmp_files.h"

namespace {

// Progress of "topdown": joins done and joins expected.
int aligned = 0;
int toalign = 0;

// Temporary names made once and reused: the leaf runs, the outside-method
// leaf runs and the profile runs.
struct Leaf_files {
  char *seq = nullptr, *aln = nullptr, *tree = nullptr;
};
Leaf_files leaf_files, method_files;
char *profile_tree = nullptr;

char *lazy_name(char **name) {
  if (!*name) *name = vtmpnam(nullptr);
  return *name;
}

std::string joined(const std::string &program, const std::vector<std::string> &args) {
  std::string text = program;
  for (const std::string &a : args) text += " " + a;
  return text;
}

// Runs the aligner itself, quietly: its standard output goes to /dev/null
// and its standard error to a file of the run, shown when it fails (the
// reason, such as an output it refused). A failed run ends the process.
void run_child(const std::vector<std::string> &args) {
  const std::string program = running_executable();
  const std::string said = vtmpnam(nullptr);
  int status = -1;
  if (!program.empty()) {
    fflush(nullptr);
    const int saved_out = dup(1), saved_err = dup(2);
    const int null_fd = open("/dev/null", O_WRONLY), said_fd = open_output_fd(said.c_str(), "w", 0600);
    if (null_fd >= 0) dup2(null_fd, 1);
    dup2(said_fd >= 0 ? said_fd : null_fd, 2);
    const int pid = start_program(program, args);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    for (int fd : {saved_out, saved_err, null_fd, said_fd})
      if (fd >= 0) close(fd);
    status = wait_program(pid);
  }
  if (status != 0) {
    if (char *text = file2string(said.c_str())) {
      fputs(text, stderr);
      vfree(text);
    }
    fprintf(stderr, "ERROR: Could not run %s\n", joined(program.empty() ? "zorvak" : program, args).c_str());
    myexit(1);
  }
  vremove(said.c_str());
}

// The alignment of a file the run wrote; its set is dropped (the rows are
// all the mode needs), so the alignment is freed alone.
Alignment *read_rows(const char *file, const char *what) {
  Alignment *A = main_read_aln(file, nullptr);
  if (!A) printf_exit(1, stderr, "\nERROR: the %s wrote no alignment (%s) [FATAL:%s]\n", what, file, PROGRAM);
  if (A->S) free_sequence(A->S, -1);
  A->S = nullptr;
  return A;
}

// Rows written with their case kept.
void write_rows(const char *file, Alignment *A, bool gapped) {
  A->residue_case = 2;
  if (gapped)
    output_fasta_aln(file, A);
  else
    output_fasta_seq(file, A);
}

void progress() {
  aligned++;
  const float done = toalign ? (float)100 * (float)aligned / (float)toalign : (float)100;
  fprintf(stderr, "\r\t\tkmzorvak: Aligned: %4.2f %%", done);
}

// Frees the k-means pieces of a split (aln itself is never among them).
void free_pieces(Alignment **pieces, int n) {
  for (int i = 0; i < n; i++) free_sequence(free_aln(pieces[i]), -1);
  vfree(pieces);
}

// The splits the count made, by their rows (names in order), each taken
// once by the alignment pass that meets the same rows: the k-means of a
// row set always gives the same clusters, so neither pass splits twice.
struct Split {
  Alignment **pieces;
  int n;
};
std::map<std::string, Split> made_splits;

std::string rows_key(const Alignment *aln) {
  std::string key;
  for (int i = 0; i < aln->nseq; i++) {
    key += aln->name[i];
    key += '\n';
  }
  return key;
}

Alignment **split_rows(Alignment *aln, int k, int *n) {
  const auto found = made_splits.find(rows_key(aln));
  if (found == made_splits.end()) return seq2kmeans_subset(aln, k, n, "triaa");
  Alignment **pieces = found->second.pieces;
  *n = found->second.n;
  made_splits.erase(found);
  return pieces;
}

// Settings of the mode, read from the argument vector.
struct Km_settings {
  const char *seq = nullptr, *km_mode = nullptr, *km_k = nullptr, *km_kl = nullptr, *km_tree = nullptr,
             *km_method = nullptr, *km_init = nullptr, *n_core = nullptr, *gapopen = nullptr, *gapext = nullptr,
             *outfile = nullptr;
};

const char **setting_slot(Km_settings &s, const std::string &w, bool *passed) {
  *passed = w == "-gapopen" || w == "-gapext" || w == "-n_core" || w == "-outfile";
  static const char *dropped = nullptr;
  if (w == "-seq") return &s.seq;
  if (w == "-km_mode") return &s.km_mode;
  if (w == "-km_k") return &s.km_k;
  if (w == "-km_kl") return &s.km_kl;
  if (w == "-km_tree") return &s.km_tree;
  if (w == "-km_method") return &s.km_method;
  if (w == "-km_init") return &s.km_init;
  if (w == "-n_core") return &s.n_core;
  if (w == "-gapopen") return &s.gapopen;
  if (w == "-gapext") return &s.gapext;
  if (w == "-outfile") return &s.outfile;
  if (w == "-km_nit" || w == "-mode" || w == "-tree_mode") return &dropped;
  return nullptr;
}

int number_of(const char *value, int otherwise) { return value ? atoi(value) : otherwise; }

// -km_k (or -km_kl): 0 or absent gives the default; a group of one would
// never shrink the lists that the joins work through.
int group_size(const char *value, int otherwise, const char *option) {
  const int k = number_of(value, 0);
  if (k == 0) return otherwise;
  if (k < 2)
    printf_exit(1, stderr, "\nERROR: %s must be at least 2 (%s given) [FATAL:%s]\n", option, value, PROGRAM);
  return k;
}

// An option word that the aligner does not know would fail every child run:
// it is refused before the first one, as a run of the aligner refuses it.
void refuse_unknown_options(const std::vector<char *> &passed) {
  const char *pg = passed.empty() ? PROGRAM : passed[0];
  for (size_t i = 1; i < passed.size(); i++) {
    const char *w = passed[i];
    const bool option_word = w[0] == '-' && !isdigit((unsigned char)w[1]);
    if (!option_word || strstr(w, "help") || option_index(w) >= 0) continue;
    fprintf_error(stderr, "\n%s IS NOT A PARAMETER  OF %s [FATAL/%s %s]\n", w, pg, pg, VERSION);
    myexit(1);
  }
}

// The value of the last "-outorder" of the words passed on ("input" when
// none is given, as the option table's default).
std::string outorder_of(const std::vector<char *> &passed) {
  std::string order = "input";
  for (size_t i = 1; i + 1 < passed.size(); i++)
    if (!strcmp(passed[i], "-outorder")) order = passed[i + 1];
  return order;
}

std::string absolute_name(const std::string &name) {
  if (name.empty() || name[0] == '/') return name;
  char here[4096];
  return getcwd(here, sizeof here) ? std::string(here) + "/" + name : name;
}

// "km_fast": the "-outorder" value of the root run.
std::string km_outorder = "input";

}  // namespace

/* Top-down */

int km_zorvak_count(Alignment *aln, int k, int count) {
  if (aln->nseq <= k) return count + 1;
  int n = 0;
  Alignment **pieces = split_rows(aln, k, &n);
  if (n > 1) {
    for (int i = 0; i < n; i++) count = km_zorvak_count(pieces[i], k, count);
    count++;
  }
  // kept for the alignment pass
  const std::string key = rows_key(aln);
  const auto old = made_splits.find(key);
  if (old != made_splits.end()) free_pieces(old->second.pieces, old->second.n);
  made_splits[key] = {pieces, n};
  return count;
}

Alignment *km_zorvak_align1(char *method, Alignment *aln, int k, int nargs, char **args, int nit, int depth) {
  Alignment *result = nullptr;
  if (aln->nseq <= k) {
    result = km_align_seq_slow(method, aln, nargs, args, nit, depth);
  } else {
    int n = 0;
    Alignment **pieces = split_rows(aln, k, &n);
    free_sequence(free_aln(aln), -1);
    if (n == 1) {
      int groups = 0;
      Alignment **same = seq2id_subset(pieces[0], 0, &groups, "100");
      free_pieces(pieces, n);
      // the last join of these groups is this level's own join
      result = km_align_kprofile(same, groups, k, nargs, args, nit, depth);
      vfree(same);
    } else {
      for (int i = 0; i < n; i++) {
        Alignment *piece = pieces[i];
        if (piece->S) free_sequence(piece->S, -1);
        piece->S = nullptr;
        pieces[i] = km_zorvak_align1(method, piece, k, nargs, args, nit, depth + 1);
      }
      result = km_align_profile(pieces, n, nargs, args, nit, depth);
      free_pieces(pieces, n);
    }
  }
  progress();
  return result;
}

Alignment *km_align_seq_slow(char *method, Alignment *aln, int nargs, char **args, int nit, int depth) {
  if (aln->nseq == 1) return aln;
  if (!method || !method[0] || !strcmp(method, "zorvak"))
    return km_align_seq_slow_withZV(aln, nargs, args, nit, depth);
  const char *seq_file = lazy_name(&method_files.seq), *aln_file = lazy_name(&method_files.aln);
  write_rows(seq_file, aln, false);
  free_sequence(free_aln(aln), -1);
  const std::string script = resolve_program("zv_generic_method.pl");
  const std::vector<std::string> words = {"-mode=seq_msa", std::string("-infile=") + seq_file,
                                          std::string("-method=") + method, std::string("-outfile=") + aln_file};
  const int status = script.empty() ? -1 : run_program(script, words);
  if (status != 0) {
    fprintf(stderr, "ERROR: Could not run %s\n", joined("zv_generic_method.pl", words).c_str());
    myexit(1);
  }
  return read_rows(aln_file, "method");
}

Alignment *km_align_seq_slow_withZV(Alignment *aln, int nargs, char **args, int, int) {
  if (aln->nseq <= 1) return aln;
  const char *seq_file = lazy_name(&leaf_files.seq), *aln_file = lazy_name(&leaf_files.aln),
             *tree_file = lazy_name(&leaf_files.tree);
  write_rows(seq_file, aln, false);
  std::vector<std::string> words = run_words(nargs, args, false);
  for (const char *w : {"-seq", seq_file, "-output", "fasta_aln", "-quiet", "-outfile", aln_file, "-newtree", tree_file})
    words.push_back(w);
  run_child(words);
  free_sequence(free_aln(aln), -1);
  return read_rows(aln_file, "leaf alignment");
}

Alignment *km_align_profile(Alignment **alns, int n, int nargs, char **args, int, int depth) {
  // at depth 0 even a single alignment goes through the child run that
  // writes the final output
  if (n == 1 && depth != 0) {
    Alignment *copy = copy_aln(alns[0], nullptr);
    copy->S = nullptr;
    return copy;
  }
  const std::string out = vtmpnam(nullptr), list = vtmpnam(nullptr);
  // only the final run writes in the user's format, and then in it alone (a
  // second "-output" would add a FASTA copy beside the output file)
  std::vector<std::string> words = run_words(nargs, args, depth == 0);
  words.push_back("-profile");
  words.push_back("FILE::" + list);
  if (depth != 0) {
    words.push_back("-outfile");
    words.push_back(out);
  }
  if (std::find(words.begin(), words.end(), "-output") == words.end()) {
    words.push_back("-output");
    words.push_back("fasta_aln");
  }
  for (const char *w : {"-quiet", "-newtree"}) words.push_back(w);
  words.push_back(lazy_name(&profile_tree));
  std::vector<std::string> entries;
  FILE *fp = vfopen(list.c_str(), "w");
  for (int i = 1; i <= n; i++) {
    char entry[1000];
    snprintf(entry, sizeof entry, "%s/prf_%d_%d", get_tmp_4_zorvak(), i, (int)getpid());
    fprintf(fp, "%s\n", entry);
    write_rows(entry, alns[i - 1], true);
    entries.push_back(entry);
  }
  vfclose(fp);
  run_child(words);
  for (const std::string &e : entries) remove(e.c_str());
  if (depth == 0) return nullptr;  // the child wrote the final output
  return read_rows(out.c_str(), "profile alignment");
}

Alignment *km_align_kprofile(Alignment **alns, int n, int k, int nargs, char **args, int nit, int depth) {
  std::vector<Alignment *> list(alns, alns + n);
  if (list.size() == 1) {
    Alignment *one = km_align_profile(list.data(), 1, nargs, args, nit, depth);
    free_aln(list[0]);
    return one;
  }
  while (list.size() > 1) {
    const int level = (int)list.size() <= k ? depth : depth + 1;
    std::vector<Alignment *> next;
    for (size_t b = 0; b < list.size(); b += (size_t)k) {
      const int size = (int)std::min<size_t>((size_t)k, list.size() - b);
      next.push_back(km_align_profile(list.data() + b, size, nargs, args, nit, level));
    }
    for (Alignment *A : list) free_aln(A);
    list = next;
  }
  return list[0];
}

/* Bottom-up */

void km_zorvak_align2(Sequence *seqs, char *tree_kind, int k, int nargs, char **args) {
  const std::string kind = tree_kind ? tree_kind : "kmeans";
  const char *tree_file = vtmpnam(nullptr);
  Tree_node_lists T = nullptr;
  if (kind == "kmeans")
    T = seq2km_tree(seqs, tree_file);
  else if (kind == "cotree")
    T = seq2co_tree(seqs, tree_file);
  else
    printf_exit(1, stderr, "\nERROR: -km_tree %s is unknown (kmeans, cotree) [FATAL:%s]\n", kind.c_str(), PROGRAM);
  if (!T || !T[3] || !T[3][0])
    printf_exit(1, stderr, "\nERROR: no guide tree in %s [FATAL:%s]\n", tree_file, PROGRAM);
  tree_aln_N(T[3][0], seqs, k, nargs, args);
  free_read_tree(T);
}

/* Fast mode */

char *my_make_temp_dir(char *templ, char *caller) {
  // sized to the template: a cut template would end without its XXXXXX
  std::string buffer = templ;
  char *name = &buffer[0];
  if (!mkdtemp(name)) {
    fprintf(stderr, "ERROR! A temporary directory could not be created: %s\n", strerror(errno));
    fprintf(stderr, "The error occurred in %s\n", caller);
    exit(255);
  }
  return strdup(name);
}

namespace {

std::string decimal(long n) { return std::to_string(n); }

// The node run: the running executable with args; a failed run ends the
// process naming the command on standard error.
void run_node(const std::vector<std::string> &args, bool show, bool quiet) {
  const std::string program = running_executable();
  const std::string line = joined(program, args);
  if (show) {
    printf("%s\n", line.c_str());
    fflush(stdout);
  }
  const int status = program.empty() ? -1 : quiet ? run_program_quietly(program, args) : run_program(program, args);
  if (status != 0) {
    fprintf(stderr, "ERROR when running: %s\n", line.c_str());
    exit(1);
  }
}

void write_leaf(const char *file, const KM_node *node, const int *order, const SeqSet *seqs) {
  FILE *fp = my_fopen(file, "w");
  for (unsigned long i = node->start; i < node->end; i++) {
    const Seq *s = seqs->seqs[order[i]];
    fprintf(fp, ">%s\n%s\n", s->name, s->seq);
  }
  fclose(fp);
}

}  // namespace

void traverse_km_tree(KM_node *root, int *order, const SeqSet *seqs, char *outfile, int n_core, int gap_open,
                      int gap_ext, char *method) {
  std::vector<std::pair<KM_node *, unsigned long>> stack = {{root, 0}};
  while (!stack.empty()) {
    KM_node *node = stack.back().first;
    unsigned long &next = stack.back().second;
    if (next < node->n_children) {
      stack.push_back({node->children[next++], 0});
      continue;
    }
    stack.pop_back();
    const std::string own = decimal((long)node->id) + ".fa";
    if (!node->n_children) {
      const unsigned long size = node->end - node->start;
      if (size <= 1) {
        write_leaf(own.c_str(), node, order, seqs);
        continue;
      }
      const std::string in = decimal((long)node->id);
      write_leaf(in.c_str(), node, order, seqs);
      run_node({"-in", in, "-output", "fasta_aln", "-outfile", own, "-n_core", decimal(n_core), "-gapopen",
                decimal(gap_open), "-gapext", decimal(gap_ext), "-method", method, "-quiet"},
               size == 2, true);
      continue;
    }
    FILE *fp = my_fopen("prf.fa", "w");
    for (unsigned long c = 0; c < node->n_children; c++) fprintf(fp, "%li.fa\n", (long)node->children[c]->id);
    fclose(fp);
    std::vector<std::string> words = {"-output",  "fasta_aln",        "-method", method,
                                      "-quiet",   "-outfile",         node == root ? outfile : own,
                                      "-n_core",  decimal(n_core),    "-gapopen", decimal(gap_open),
                                      "-profile", "FILE::prf.fa"};
    if (node == root) words.insert(words.end(), {"-outorder", km_outorder});
    run_node(words, true, false);
  }
}

void km_zorvak_align3(char *seq_file, int k, int max_leaf, char *method, char *outfile, int n_core, int gap_open,
                      int gap_ext, char *init) {
  const std::string tmp = get_tmp_4_zorvak();
  warn_headers_within_lines(seq_file);
  SeqSet *seqs = read_fasta(seq_file);
  std::stable_sort(seqs->seqs, seqs->seqs + seqs->size,
                   [](const Seq *a, const Seq *b) { return strcmp(a->name, b->name) < 0; });
  srand((unsigned)time(nullptr));
  short code[256];
  km_protein_code(code);
  VectorSet *vectors = seqset2vecs_kmer(seqs, 2, 21, code);
  KM_node *tree = hierarchical_kmeans(vectors, (unsigned)k, (unsigned)max_leaf, init, 0.001);
  char here[1024];
  if (!getcwd(here, sizeof here)) here[0] = '\0';
  std::string templ = tmp + "/km_zorvak_tmp_XXXXXX";
  char *dir = my_make_temp_dir(&templ[0], const_cast<char *>("main"));
  if (chdir(dir) != 0) {
    fprintf(stderr, "ERROR: Cannot open file %s!\n", dir);
    exit(1);
  }
  std::string final_name = outfile[0] == '/' ? outfile : std::string(here) + "/" + outfile;
  std::vector<int> order(vectors->size);
  for (unsigned long i = 0; i < vectors->size; i++) order[i] = (int)vectors->vecs[i]->id;
  delVecSet(vectors);
  traverse_km_tree(tree, order.data(), seqs, &final_name[0], n_core, gap_open, gap_ext, method);
  del_tree(tree);
  delSeqSet(seqs);
  free(dir);
}

/* The driver of the mode */

void km_zorvak(int argc, char **argv) {
  // "-option=value" words are read as two words
  std::vector<std::string> words;
  for (int i = 0; i < argc; i++) {
    const std::string w = argv[i];
    const size_t eq = w.find('=');
    if (i > 0 && w.size() > 1 && w[0] == '-' && eq != std::string::npos && eq > 1) {
      words.push_back(w.substr(0, eq));
      words.push_back(w.substr(eq + 1));
    } else {
      words.push_back(w);
    }
  }
  argc = (int)words.size();
  std::vector<char *> split;
  for (std::string &w : words) split.push_back(&w[0]);
  argv = split.data();
  Km_settings s;
  std::vector<char *> passed;
  const char *bare = nullptr;  // a sequence file named without -seq
  bool has_seq = false;
  for (int i = 1; i < argc; i++) has_seq = has_seq || !strcmp(argv[i], "-seq");
  for (int i = 0; i < argc; i++) {
    const std::string w = argv[i];
    bool pass = false;
    const char **slot = i > 0 ? setting_slot(s, w, &pass) : nullptr;
    if (slot) {
      const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
      *slot = value;
      if (pass && value) {
        passed.push_back(argv[i]);
        passed.push_back(argv[i + 1]);
      }
      i++;
      continue;
    }
    // child runs never hand their run to this mode again
    if (w == "kmzorvak") continue;
    // like the other modes: the first word that is no option nor an
    // option's value and names a file
    if (!has_seq && !bare && i > 0 && w[0] != '-' && argv[i - 1][0] != '-' && check_file_exists(argv[i])) {
      bare = argv[i];
      continue;
    }
    passed.push_back(argv[i]);
  }
  refuse_unknown_options(passed);
  if (!s.seq) s.seq = bare;
  if (!s.seq)
    printf_exit(1, stderr, "\nError: with -mode=kmzorvak sequences MUST be provided with -seq [FATAL:%s]\n", PROGRAM);
  // the alignment that the last child run writes is checked before the first runs
  if (s.outfile && s.outfile[0]) {
    const char *inputs[] = {s.seq};
    refuse_output_over_input("-outfile", s.outfile, inputs, 1);
    refuse_unwritable_output(s.outfile);
  }
  // without a named output the final run is named after the sequence file,
  // not after its temporary profile list
  std::string stem = s.seq;
  if (stem.rfind('/') != std::string::npos) stem = stem.substr(stem.rfind('/') + 1);
  if (stem.find('.') != std::string::npos && stem.find('.') > 0) stem = stem.substr(0, stem.rfind('.'));
  std::string run_name = stem;
  bool named = s.outfile && s.outfile[0];
  for (const char *w : passed)
    if (!strcmp(w, "-run_name")) named = true;
  if (!named) {
    passed.push_back(const_cast<char *>("-run_name"));
    passed.push_back(&run_name[0]);
  }
  // the mode's own default of one processor holds for its child runs too:
  // they run one after the other
  if (!s.n_core) {
    passed.push_back(const_cast<char *>("-n_core"));
    passed.push_back(const_cast<char *>("1"));
  }
  const std::string mode = s.km_mode ? s.km_mode : "topdown";
  if (mode != "topdown" && mode != "bottomup" && mode != "km_fast") {
    fprintf(stderr, "Please specify km_mode (topdown/bottomup/km_fast)!\n");
    myexit(1);
  }
  int k = group_size(s.km_k, 100, "-km_k");
  if (mode == "km_fast") {
    if (!s.outfile || !s.outfile[0])
      printf_exit(1, stderr, "\nERROR: with -km_mode km_fast the output must be named with -outfile [FATAL:%s]\n",
                  PROGRAM);
    std::string method = s.km_method ? s.km_method : "proba_pair", init = s.km_init ? s.km_init : "distributed";
    std::string seq = s.seq, out = s.outfile;
    // the root run writes the rows in the order asked: the sequence file's
    // by default (its node files follow the clusters)
    std::string order = outorder_of(passed);
    if (order == "input" || check_file_exists(order.c_str())) order = absolute_name(order == "input" ? seq : order);
    km_outorder = order;
    km_zorvak_align3(&seq[0], k, group_size(s.km_kl, k, "-km_kl"), &method[0], &out[0], number_of(s.n_core, 1),
                     number_of(s.gapopen, 0), number_of(s.gapext, 0), &init[0]);
    myexit(0);
    exit(0);
  }
  Sequence *S = main_read_seq(s.seq);
  if (!S || S->nseq < 2)
    printf_exit(1, stderr, "\nERROR: %s holds fewer than 2 sequences [FATAL:%s]\n", s.seq, PROGRAM);
  if (k >= S->nseq) k = std::max(2, S->nseq / 2);
  // the final run joins profiles: "-outorder input" (the default) would give
  // their order, so the runs are given the names of the set in its order
  std::string names_file;
  if (outorder_of(passed) == "input") {
    names_file = vtmpnam(nullptr);
    FILE *fp = vfopen(names_file.c_str(), "w");
    for (int i = 0; i < S->nseq; i++) fprintf(fp, ">%s\nX\n", S->name[i]);
    vfclose(fp);
    size_t at = 0;
    for (size_t i = 1; i + 1 < passed.size(); i++)
      if (!strcmp(passed[i], "-outorder")) at = i + 1;
    if (at) {
      passed[at] = &names_file[0];
    } else {
      passed.push_back(const_cast<char *>("-outorder"));
      passed.push_back(&names_file[0]);
    }
  }
  const int nargs = (int)passed.size();
  char **args = passed.data();
  if (mode == "topdown") {
    Alignment *A = seq2aln(S, declare_aln(S), 1);
    ungap_array(A->seq_al, A->nseq);
    A->S = nullptr;
    toalign = km_zorvak_count(A, k, toalign);
    std::string method = s.km_method ? s.km_method : "";
    Alignment *R = km_zorvak_align1(&method[0], A, k, nargs, args, 0, 0);
    free_aln(R);
    fprintf(stderr, "\n");
  } else {
    std::string kind = s.km_tree ? s.km_tree : "kmeans";
    km_zorvak_align2(S, &kind[0], k, nargs, args);
  }
  free_sequence(S, -1);
  myexit(0);
  exit(0);
}

/* Refitting */

Alignment *kmir(Alignment *aln) {
  if (!aln || aln->nseq == 0) return aln;
  int **profile = aln2prf(aln, "blosum62mt");
  const int len = aln->len_aln;
  char *bare = (char *)vcalloc((size_t)len + 1, 1);
  char *row = (char *)vcalloc((size_t)len + 1, 1);
  for (int i = 0; i < aln->nseq; i++) {
    snprintf(bare, (size_t)len + 1, "%s", aln->seq_al[i]);
    ungap(bare);
    const std::string residues = bare;  // the placement lower-cases bare
    add_sequence2prf(bare, row, profile, len, -10, -1);
    row[len] = '\0';
    // the residues keep their case
    for (int c = 0, r = 0; c < len; c++)
      if (!is_gap(row[c]) && r < (int)residues.size()) row[c] = residues[(size_t)r++];
    strcpy(aln->seq_al[i], row);
  }
  vfree(bare);
  vfree(row);
  free_int(profile, -1);
  add_sequence2prf(nullptr, nullptr, nullptr, 0, 0, 0);
  return aln;
}
