// The fast aligner's command line and run driver.
#include "rapsel/rapsel.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "rapsel/rapsel_common.h"
#include "rapsel/rapsel_dp.h"
#include "rapsel/rapsel_files.h"
#include "rapsel/rapsel_iterate.h"
#include "rapsel/rapsel_oligotree.h"
#include "rapsel/rapsel_parttree.h"
#include "rapsel/rapsel_scores.h"
#include "rapsel/rapsel_sparse.h"
#include "base/residues.h"
#include "system/environment.h"
#include "system/file_access.h"
#include "system/file_text.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "formats/seq_readers.h"
#include "system/tmp_files.h"

namespace {

// Reads the option words into one Rapsel_arguments and carries out one task: scoring a given
// alignment, comparing with references, making reference alignments, gap iteration, or a
// progressive alignment along a guide tree. For the last, merge_tree passes each tree line to one
// merge engine, keeping merged profiles in a work file used as a stack and edit records in
// another. The offsets of those records, the root and the final length then let edit2alignment
// write the output. Bad input ends the process in rapsel_fatal, so code after a check may rely on
// it.
const char *const usage_lines[] = {
    "Rapsel - a fast alignment tool",
    "-i    --in              The sequence_file",
    "-t    --tree_file       The treefile",
    "      --tree_method     The method to produce the tree:",
    "                        oligotree - very fast method [default]",
    "                        parttree - method like in mafft",
    "-o    --outfile         The output file",
    "-m    --method          The method to use:",
    "                        fast    - fast approximate algorithm [default]",
    "                        nw      - needleman-wunsch",
    "                        gotoh   - gotoh",
    "-d    --is_dna          Sequence are DNA",
    "-a    --is_aa           Sequences are amino acids",
    "                        (without -a they are taken as DNA: alphabet ACGT,",
    "                        matrix dna_idmat; give -a for proteins)",
    "-b    --diag_method     The diagonal finder of the method fast:",
    "                        blast   - BLAST+ blastn, or blastp with -a [default]",
    "                        blastz  - lastz (DNA only)",
    "                        ktup    - own k-tuple counter: no outside program,",
    "                                  many times faster",
    "-g    --gop             Gap opening costs",
    "-e    --gep             Gap extension costs",
    "      --tree_only       only tree is produced",
    "      --eval_aln        calculates only the sum-of-pairs-score of a given alignment",
    "-s    --score           calculates the sum of paris score after construction of an alignment. Can take a long "
    "time. [default: off]",
};

// An option without a short form passes null for short_name; long_name must be given, since it
// goes to strcmp unchecked.
bool is_word(const char *word, const char *short_name, const char *long_name) {
  return (short_name && !strcmp(word, short_name)) || !strcmp(word, long_name);
}

bool in_list(const char *word, std::initializer_list<const char *> words) {
  for (const char *w : words)
    if (!strcmp(word, w)) return true;
  return false;
}

// The value word after option i, or the end of the run.
const char *value_of(int argc, char **argv, int *i) {
  // Whatever follows counts as the value, even a word that starts with '-': "-g -10" must give
  // -10, so a forgotten value takes the next option's word instead.
  if (*i + 1 >= argc) rapsel_fatal("Argument %s needs a value\n", argv[*i]);
  // Moving the caller's i onto the value makes the loop of arg_parse go on after it.
  return argv[++*i];
}

// A finite real number that a float holds, as the aligner takes its gap
// costs: "nan" and "inf" are no numbers, 1e308 is out of range.
double real_of(int argc, char **argv, int *i) {
  const char *option = argv[*i], *value = value_of(argc, argv, i);
  char *end = nullptr;
  errno = 0;
  const double x = strtod(value, &end);
  // strtod gives infinity both for the word "inf" and for an overflow such as 1e999, but sets
  // ERANGE only for the overflow. That one passes here and is reported as out of range below. The
  // test of *end refuses trailing text, as in "10x".
  if (end == value || *end || std::isnan(x) || (std::isinf(x) && errno != ERANGE))
    rapsel_fatal("Argument %s: %s is not a number\n", option, value);
  if (std::fabs(x) > FLT_MAX)
    rapsel_fatal("Argument %s: %s is out of range [%g %g]\n", option, value, -FLT_MAX, FLT_MAX);
  return x;
}

int int_of(int argc, char **argv, int *i) {
  const char *option = argv[*i], *value = value_of(argc, argv, i);
  char *end = nullptr;
  errno = 0;
  const long x = strtol(value, &end, 10);
  // The bounds are symmetric, so -2147483648 is refused although an int holds it. errno catches
  // what does not fit a long; an empty word fails because end stays at value.
  if (end == value || *end || errno || x < -2147483647L || x > 2147483647L)
    rapsel_fatal("Argument %s: %s is not an integer\n", option, value);
  return (int)x;
}

// True when the first residues of the file are plainly amino acids: a tenth
// of the letters or more are no nucleotide code (X aside).
bool letters_look_protein(const char *seq_file) {
  FILE *fp = rapsel_open(seq_file, "r");
  long letters = 0, others = 0;
  std::string line;
  // The limit is tested between lines, so a very long line is still counted whole. An empty line
  // does not stop the loop, as its line end counts as a consumed byte.
  while (letters < 100000 && rapsel_read_line(fp, &line) > 0) {
    size_t end = 0;
    // Only the part of the line before a '>' is counted, so header text cannot pass for residues;
    // on a line that starts with '>' end is 0.
    rapsel_record_start(line, &end);
    for (size_t k = 0; k < end; k++) {
      const char c = line[k];
      if (!isalpha((unsigned char)c)) continue;
      letters++;
      // X adds to letters but not to others, so masked stretches of either type weaken the
      // evidence instead of deciding it.
      if (!is_dna(c) && c != 'X' && c != 'x') others++;
    }
  }
  rapsel_close_input(fp);
  // In whole numbers: 20 others among 200 letters give 200 >= 200, true; 19 give 190, false. A
  // file without letters is not called protein.
  return letters > 0 && others * 10 >= letters;
}

// The name within the folder is fixed, unlike those of vtmpnam, so two work files open at once
// need different names.
std::string work_file(const char *name) { return std::string(get_tmp_4_zorvak()) + "/" + name; }

// Loads a child of a merge: a sequence from the input file, or the merged
// profile on top of the profile stack (popped: the next push overwrites it).
void load_child(int child, int nseq, Rapsel_profile *profile, FILE *seq_fp, const std::vector<long> &index,
                FILE *profile_fp, std::vector<long> *stack, Rapsel_param *param) {
  // Numbers 0 to nseq - 1 are sequences and higher ones are merged nodes, so this comparison alone
  // tells where a child's profile comes from.
  if (child < nseq) {
    file_pos2profile(seq_fp, index[child], profile, child, param);
    return;
  }
  const long offset = stack->back();
  stack->pop_back();
  profile_file2profile(profile, profile_fp, offset, param);
  // Going back to the profile's start frees its room for the next push. The seek is also what C
  // requires between reading and writing on one stream, so it must stay even where the position
  // would seem right.
  fseek(profile_fp, offset, SEEK_SET);
}

// One tree line "first second parent"; false for an empty line.
bool parse_tree_line(const std::string &line, const char *tree_file, int line_number, int node[3]) {
  const char *p = line.c_str();
  while (*p == ' ' || *p == '\t') p++;
  // A line of blanks and tabs alone counts as empty; the caller skips it but still counts it for
  // its messages.
  if (!*p) return false;
  for (int k = 0; k < 3; k++) {
    char *end = nullptr;
    const long x = strtol(p, &end, 10);
    // end == p means that no digits were found, as in a line with two numbers. Negative numbers
    // are refused here, so callers may use a node number as an index once they have checked its
    // upper bound.
    if (end == p || x < 0 || x > 2147483647L)
      rapsel_fatal("Tree file %s, line %d: three node numbers expected\n", tree_file, line_number);
    node[k] = (int)x;
    p = end;
  }
  while (*p == ' ' || *p == '\t') p++;
  if (*p) rapsel_fatal("Tree file %s, line %d: three node numbers expected\n", tree_file, line_number);
  return true;
}

struct Merge_run {
  // root and length are those of the last merge made, which is the whole alignment once merge_tree
  // has checked that one subtree is left; with a single sequence they keep these defaults.
  int nseq = 0, root = -1, length = 0;
  // Start of each merge's edit record, at index node - nseq; -1 marks a node not made yet.
  std::vector<long> edit_offsets;
};

// Runs the merges of the tree file in order; the tree must list every
// child before its parent, the first child's subtree before the second's.
Merge_run merge_tree(const char *tree_file, const char *seq_file, const std::vector<long> &index, int nseq,
                     Rapsel_profile **profiles, Rapsel_param *param, Rapsel_merge merge, void *work, int type_is_dna,
                     FILE *edit_fp, FILE *profile_fp) {
  Merge_run run;
  run.nseq = nseq;
  // Joining nseq sequences in pairs takes nseq - 1 merges. A single sequence gets one unused
  // entry.
  run.edit_offsets.assign(nseq > 1 ? nseq - 1 : 1, -1);
  FILE *seq_fp = rapsel_open(seq_file, "r");
  FILE *tree_fp = rapsel_open(tree_file, "r");
  std::vector<long> stack;
  stack.reserve(4);
  // Moves in step with stack, which holds the file offsets: this one lets a wrong order be
  // reported before any profile is read.
  std::vector<int> nodes;  // node numbers of the stack
  std::vector<char> used(nseq, 0);
  std::string line;
  int line_number = 0, node[3];
  while (rapsel_read_line(tree_fp, &line) > 0) {
    line_number++;
    if (!parse_tree_line(line, tree_file, line_number, node)) continue;
    const int parent = node[2];
    // With 4 sequences the new nodes are 4 to 6, kept at entries 0 to 2. The range is tested
    // first, so the entry read last exists; a value other than -1 there means that the node was
    // already made.
    if (parent < nseq || parent > 2 * nseq - 2 || run.edit_offsets[parent - nseq] != -1)
      rapsel_fatal("Tree file %s, line %d: %d is not a new node number (%d to %d)\n", tree_file, line_number,
                   parent, nseq, 2 * nseq - 2);
    // The second child goes first because its subtree was made last and lies on top. For the lines
    // "0 1 4", "2 3 5", "4 5 6" the stack holds 4, 5 before the last line, so 5 must come off
    // before 4.
    for (int k = 1; k >= 0; k--) {
      const int child = node[k];
      if (child < nseq) {
        if (used[child]) rapsel_fatal("Tree file %s, line %d: sequence %d is used twice\n", tree_file, line_number, child);
        used[child] = 1;
        continue;
      }
      if (nodes.empty() || nodes.back() != child)
        rapsel_fatal("Tree file %s, line %d: node %d is not the last subtree made (the tree must be in post-order)\n",
                     tree_file, line_number, child);
      nodes.pop_back();
    }
    nodes.push_back(parent);
    // Same order as the check above, second child first. When both children are merged profiles,
    // the last seek leaves the file at the first child's offset, the lower of the two, so the new
    // profile overwrites both.
    load_child(node[1], nseq, profiles[1], seq_fp, index, profile_fp, &stack, param);
    load_child(node[0], nseq, profiles[0], seq_fp, index, profile_fp, &stack, param);
    // Both offsets are taken before the merge writes, since they must point to the start of its
    // edit record and of its profile.
    run.edit_offsets[parent - nseq] = ftell(edit_fp);
    stack.push_back(ftell(profile_fp));
    run.length = merge(profiles, param, work, type_is_dna, edit_fp, profile_fp, parent);
    run.root = parent;
  }
  rapsel_close_input(tree_fp);
  rapsel_close_input(seq_fp);
  // A lone sequence needs no tree line, so it may stay unused; with more, each must have been a
  // child once.
  for (int s = 0; s < nseq; s++)
    if (!used[s] && nseq > 1)
      rapsel_fatal("Tree file %s does not join all %d sequences of %s\n", tree_file, nseq, seq_file);
  // All sequences can be used and still form separate trees, as "0 1 4" and "2 3 5" do without a
  // line that joins 4 and 5.
  if (nodes.size() > 1) rapsel_fatal("Tree file %s does not join its subtrees into one root\n", tree_file);
  return run;
}

// Outputs are written under a temporary name beside their final one, which
// they take once complete (vfopen, vfclose): a failed write ends the run
// naming the file and leaves an earlier file of that name as it was.
void copy_file(const char *from, const std::string &to) {
  // Copying by lines rather than bytes ends each line with "\n", whatever line end the source had,
  // and gives one to a last line that lacks it.
  FILE *in = rapsel_open(from, "r");
  FILE *out = vfopen(to.c_str(), "w");
  std::string line;
  while (rapsel_read_line(in, &line) > 0) fprintf(out, "%s\n", line.c_str());
  rapsel_close_input(in);
  vfclose(out);
}

}  // namespace

// Stores string literals, not value. Only parttree changes p1 and p2, so a -k or -c before it is
// overwritten and one after it holds; oligotree keeps what is set.
void tree_parse(Rapsel_arguments *args, const char *value) {
  if (!strcmp(value, "parttree")) {
    args->tree_method = "parttree";
    args->p1 = 6;
    args->p2 = 150;
  } else if (!strcmp(value, "oligotree")) {
    args->tree_method = "oligotree";
  } else {
    rapsel_fatal("Tree method %s unknown\n", value);
  }
}

// Goes over the words twice: the residue type sets the default matrix, p1 and p2, which must be in
// place before the second pass so that --mat, -k, -c and --tree_method can replace them wherever
// -a or -d stands.
void arg_parse(int argc, char **argv, Rapsel_arguments *args) {
  *args = Rapsel_arguments();
  // Of several -d and -a the last one wins, here and in the second pass, so type and matrix agree.
  for (int i = 0; i < argc; i++) {
    if (is_word(argv[i], "-d", "--is_dna")) {
      args->type_is_dna = 1;
      args->matrix = "dna_idmat";
    } else if (is_word(argv[i], "-a", "--is_aa")) {
      args->type_is_dna = 0;
      args->matrix = "blosum62mt";
    }
  }
  // Starting values for the type, which replace those of the struct: 2 and 5 for DNA, 1 and 10 for
  // amino acids.
  args->p1 = args->type_is_dna ? 2 : 1;
  args->p2 = args->type_is_dna ? 5 : 10;
  for (int i = 1; i < argc; i++) {
    const char *w = argv[i];
    if (is_word(w, "-i", "--in")) {
      args->seq_file = value_of(argc, argv, &i);
    } else if (is_word(w, "-t", "--tree_file")) {
      args->tree_file = value_of(argc, argv, &i);
    } else if (is_word(w, nullptr, "--mat")) {
      args->matrix = value_of(argc, argv, &i);
    } else if (is_word(w, nullptr, "--tree_method")) {
      tree_parse(args, value_of(argc, argv, &i));
    } else if (is_word(w, "-o", "--outfile")) {
      args->out_file = value_of(argc, argv, &i);
    } else if (is_word(w, "-m", "--method")) {
      const char *m = value_of(argc, argv, &i);
      // A name is refused here, before any file is opened. A new engine needs its name in this
      // list and a branch in rapsel_tasks.
      if (!in_list(m, {"fast", "nw", "gotoh", "udisc"})) rapsel_fatal("Method %s unknown\n", m);
      args->method = m;
    } else if (is_word(w, "-b", "--diag_method")) {
      const char *m = value_of(argc, argv, &i);
      if (!in_list(m, {"blast", "blastz", "blat", "ktup"})) rapsel_fatal("DIAG Method %s unknown\n", m);
      args->diag_method = m;
    } else if (is_word(w, "-d", "--is_dna")) {
      // Sets the type alone: writing the matrix here too would undo an earlier --mat.
      args->type_is_dna = 1;
    } else if (is_word(w, "-a", "--is_aa")) {
      args->type_is_dna = 0;
    } else if (is_word(w, "-g", "--gop")) {
      args->gop = real_of(argc, argv, &i);
    } else if (is_word(w, "-e", "--gep")) {
      args->gep = real_of(argc, argv, &i);
    } else if (is_word(w, "-k", "--p1")) {
      args->p1 = int_of(argc, argv, &i);
    } else if (is_word(w, "-c", "--p2")) {
      args->p2 = int_of(argc, argv, &i);
    } else if (is_word(w, nullptr, "--eval_aln")) {
      args->do_sp_score = 1;
    } else if (is_word(w, "-s", "--score")) {
      args->score_result = 1;
    } else if (is_word(w, nullptr, "--tree_out")) {
      args->copy_tree = 1;
    } else if (is_word(w, nullptr, "--tree_only")) {
      args->stop_after_tree = 1;
    } else if (is_word(w, nullptr, "--agreement_score")) {
      args->do_agreement = 1;
    } else if (is_word(w, nullptr, "--make_ref_aln")) {
      // Takes two words, the count and then the size, each call moving i on by one.
      args->ref_count = int_of(argc, argv, &i);
      args->ref_size = int_of(argc, argv, &i);
    } else if (is_word(w, nullptr, "--aln_ref")) {
      args->ref_dir = value_of(argc, argv, &i);
    } else if (is_word(w, nullptr, "--gap_iterate")) {
      args->gap_iterations = int_of(argc, argv, &i);
    } else if (is_word(w, nullptr, "--aln2test")) {
      args->test_aln = value_of(argc, argv, &i);
    } else if (in_list(w, {"-h", "--help", "-?"})) {
      // Help ends the run as soon as it is reached, so a bad option before it is reported instead,
      // and one after it is not looked at.
      for (const char *line : usage_lines) printf("%s\n", line);
      rapsel_exit(0);
    } else {
      rapsel_fatal("Argument %s unknown\n", w);
    }
  }
}

namespace {

int rapsel_tasks(int argc, char **argv) {
  Rapsel_arguments args;
  arg_parse(argc, argv, &args);
  // Either name may be null here, as not every task needs both; a missing one is reported by need
  // within the task that uses it.
  for (const char *input : {args.seq_file, args.tree_file})
    if (const std::string kind = input ? not_a_file_kind(input) : ""; !kind.empty())
      rapsel_fatal("\n%s is %s, not a file\n", input, kind.c_str());
  Kept_file_text input(args.seq_file);  // every pass over the sequences reads it from memory
  Rapsel_param param;
  // fill_parameters does not set the gap costs, so they are zero from here until the two lines
  // after it.
  memset(&param, 0, sizeof param);
  fill_parameters(args.type_is_dna, &param, args.method, args.diag_method, args.matrix);
  param.gop = args.gop;
  param.gep = args.gep;
  // every task reads one FASTA input: its '>' within lines are told once,
  // and a file that ends inside its last header is refused as cut short
  if (const char *fasta = args.do_sp_score || !args.do_agreement ? args.seq_file : args.test_aln) {
    warn_headers_within_lines(fasta);
    check_fasta_end(fasta);
  }

  // Ends the run when a word the task cannot do without was not given; otherwise hands the value
  // back, so it can stand inside a call.
  auto need = [](const char *value, const char *what) {
    if (!value) rapsel_fatal("\n%s\n", what);
    return value;
  };
  // The tasks are tried in a fixed order and the first one asked for is the only one run:
  // --eval_aln wins over --agreement_score, which wins over --make_ref_aln.
  if (args.do_sp_score) {
    fprintf(stderr, "Calculate Sum of pairs Score\n");
    const double score = calculate_sum_of_pairs_score_affine(
        need(args.seq_file, "No alignment given (-i)"), param.matrix, param.gop, param.gep);
    printf("Score: %f\n", score);
    free_rapsel_param(&param);
    return 0;
  }
  if (args.do_agreement) {
    complete_agreement_score(need(args.test_aln, "No test alignment given (--aln2test)"),
                             need(args.ref_dir, "No reference directory given (--aln_ref)"));
    free_rapsel_param(&param);
    return 0;
  }
  if (args.ref_count) {
    compute_ref_alignments(need(args.seq_file, "No sequence file given (-i)"),
                           need(args.ref_dir, "No reference directory given (--aln_ref)"), args.ref_count,
                           args.ref_size);
    free_rapsel_param(&param);
    return 0;
  }
  const char *seq_file = need(args.seq_file, "No sequence file given (-i)");
  const char *inputs[] = {seq_file, args.tree_file};
  refuse_output_over_input("-o", args.out_file, inputs, 2);
  // With -o a.aln the tree's copy is a.aln.tree, a second output that needs the same checks as the
  // first.
  const std::string tree_copy = std::string(args.out_file) + ".tree";
  if (args.copy_tree || args.stop_after_tree) refuse_output_over_input("-o", tree_copy.c_str(), inputs, 2);
  // what stands at the output names is checked before anything is written
  refuse_unwritable_output(args.out_file);
  if (args.copy_tree || args.stop_after_tree) refuse_unwritable_output(tree_copy.c_str());
  long *raw_index = nullptr;
  const int nseq = make_index_of_file(seq_file, &raw_index);
  // The index has nseq + 1 entries, one more than there are sequences. The vector takes them over
  // so that the raw array can be freed at once.
  const std::vector<long> index(raw_index, raw_index + nseq + 1);
  vfree(raw_index);
  // Only a warning: the run goes on with the type that was given or defaulted.
  if (args.type_is_dna && letters_look_protein(seq_file))
    fprintf(stderr, "WARNING: the sequences of %s look like amino acids but are aligned as DNA; give -a (--is_aa) "
            "to align amino acids\n", seq_file);
  // These two buffers serve every merge in turn; 550 is only the starting number of columns, which
  // grow_rapsel_profile can raise.
  Rapsel_profile *profiles[2] = {declare_rapsel_profile(param.alphabet_size, 550),
                                 declare_rapsel_profile(param.alphabet_size, 550)};
  const std::string profile_name = vtmpnam(nullptr);
  FILE *profile_fp = rapsel_open(profile_name.c_str(), "w+");
  fprintf(stderr, "METHOD: %s\n", param.method);

  Rapsel_merge merge = nullptr;
  void *work = nullptr;
  Nw_param *nw = nullptr;
  Gotoh_param *gotoh = nullptr;
  Sparse_dynamic_param *sparse = nullptr;
  // The engines share one signature and take their own work record as void *, so merge and work
  // must be set as a pair in each branch.
  if (!strcmp(param.method, "fast")) {
    work = sparse = fill_arguments_sparse();
    merge = sparse_dyn;
  } else if (!strcmp(param.method, "nw")) {
    work = nw = fill_arguments_nw(param.alphabet_size);
    merge = nw_dyn;
  } else if (!strcmp(param.method, "gotoh") || !strcmp(param.method, "udisc")) {
    work = gotoh = fill_arguments_gotoh(param.alphabet_size);
    merge = gotoh_dyn;
  } else {
    rapsel_fatal("ERROR - METHOD\n");
  }
  // Each way out of the run from here on calls this once. At most one of the three engine records
  // was made; the other pointers are still null when passed to their free functions.
  auto release = [&]() {
    free_nw(nw);
    free_gotoh(gotoh);
    free_sparse(sparse);
    free_rapsel_profile(profiles[0]);
    free_rapsel_profile(profiles[1]);
    rapsel_close_written(profile_fp, profile_name.c_str());
    free_rapsel_param(&param);
  };

  // Iteration gets gotoh, which is set only by the methods gotoh and udisc.
  if (args.gap_iterations) {
    iterate(&param, gotoh, seq_file, args.out_file, args.gap_iterations);
    release();
    return 0;
  }
  // Checked before the tree is built, since neither a tree nor a merge exists without sequences.
  if (nseq == 0) rapsel_fatal("No sequence in %s\n", seq_file);

  std::string tree_file = args.tree_file ? args.tree_file : "";
  if (!args.tree_file) {
    tree_file = vtmpnam(nullptr);
    fprintf(stderr, "CONSTRUCT TREE\n");
    // The two builders take the parameters in opposite order: p1 before p2 for parttree, p2 before
    // p1 for oligotree.
    if (!strcmp(args.tree_method, "parttree"))
      make_partTree(seq_file, tree_file.c_str(), args.p1, args.p2, args.type_is_dna, 0);
    else
      compute_oligomer_distance_tree(seq_file, param.char2index, tree_file.c_str(), args.p2, args.p1,
                                     param.alphabet_size);
    if (args.stop_after_tree) {
      // the computed tree would go with the temporary folder: keep it
      copy_file(tree_file.c_str(), std::string(args.out_file) + ".tree");
      release();
      return 0;
    }
  }
  // Covers a tree given with -t as well as a computed one.
  if (args.copy_tree) copy_file(tree_file.c_str(), std::string(args.out_file) + ".tree");

  const std::string edit_name = work_file("aha");
  FILE *edit_fp = rapsel_open(edit_name.c_str(), "w+");
  fprintf(stderr, "CONSTRUCT ALIGNMENT\n");
  Merge_run run = merge_tree(tree_file.c_str(), seq_file, index, nseq, profiles, &param, merge, work,
                             args.type_is_dna, edit_fp, profile_fp);

  FILE *out = vfopen(args.out_file, "w");
  FILE *seq_fp = rapsel_open(seq_file, "r");
  // A single sequence had no merge, so there is no edit record or root to replay and it is written
  // straight from the input.
  if (nseq == 1) {
    edit_seq2aligned_seq("\n", seq_fp, index[0], out);
  } else {
    const std::string stack_name = vtmpnam(nullptr);
    FILE *stack_fp = rapsel_open(stack_name.c_str(), "w+");
    // One 'X' for each column of the finished alignment, then a line end and a NUL. A length of 3
    // gives "XXX\n" in the file, 4 bytes, as the NUL is not written; the negative offset passed
    // below is that same size, -4.
    std::vector<char> pattern(run.length + 2, 'X');
    pattern[run.length] = '\n';
    pattern[run.length + 1] = '\0';
    fwrite(pattern.data(), 1, run.length + 1, stack_fp);
    edit2alignment(seq_fp, const_cast<long *>(index.data()), edit_fp, run.edit_offsets.data(), run.root, nseq,
                   pattern.data(), run.length, stack_fp, -(run.length + 1), out);
    rapsel_close_written(stack_fp, stack_name.c_str());
  }
  rapsel_close_input(seq_fp);
  vfclose(out);
  // A failed write of the edit file ends the run here, before rapsel_main lets the new alignment
  // replace an earlier one.
  rapsel_close_written(edit_fp, edit_name.c_str());
  if (args.score_result) {
    fprintf(stderr, "Calculate Score\n");
    // the alignment just written, which takes its name when the run ends
    const std::string written = written_file_name(args.out_file);
    printf("SCORE: %f\n", calculate_sum_of_pairs_score_affine(written.c_str(), param.matrix, param.gop, param.gep));
  }
  release();
  return 0;
}

}  // namespace

// The outputs of a run (the alignment, the tree's copy) replace the earlier
// files together when it ends well. Progress goes to standard error and
// results (scores) to standard output: a result that cannot be written
// there (closed, full, a pipe closed early: SIGPIPE is ignored so that the
// write fails instead of ending the process) fails the run, and the earlier
// files stay as they were.
int rapsel_main(int argc, char **argv) {
  // Set before any output, as the default action would end the process at the first write to a
  // closed pipe.
  signal(SIGPIPE, SIG_IGN);
  begin_run_outputs();
  const int status = rapsel_tasks(argc, argv);
  // Must come before end_run_outputs: a failure to write the scores has to be known while the
  // earlier files can still be kept.
  close_output_stream(stdout);
  end_run_outputs(status == 0);
  return status;
}
