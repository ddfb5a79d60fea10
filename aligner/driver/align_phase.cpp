// Last phase of an alignment run: alignment, evaluation, outputs, end of run.
#include "driver/align_phase.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/derived_similarity.h"
#include "alnutil/seq_sets.h"
#include "alnutil/profiles.h"
#include "alnutil/templates.h"
#include "driver/local_domain.h"
#include "driver/option_table.h"
#include "driver/km_mode.h"
#include "driver/library_phase.h"
#include "driver/run_state.h"
#include "driver/tips.h"
#include "formats/aln_readers.h"
#include "reformat/output_dispatch.h"
#include "formats/seq_input.h"
#include "formats/seq_readers.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "library/evaluation.h"
#include "library/genepred.h"
#include "library/lib_outputs.h"
#include "trees/guide_tree.h"
#include "trees/newick_trees.h"
#include "msa/aln_graph.h"
#include "msa/seq_order_aln.h"
#include "trees/tree_builders.h"
#include "msa/delayed_aln.h"
#include "msa/dpa_aln.h"
#include "msa/iterative_aln.h"
#include "msa/pair_dispatch.h"
#include "msa/tree_aln.h"
#include "msa/upgma_aln.h"
#include "pairwise/ssec_model.h"
#include "pairhmm/viterbi_aligners.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_text.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/output_report.h"
#include "base/program_info.h"
#include "system/tmp_files.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"

namespace {

// Announces an output as "MSA": each file it wrote (one per row for the
// formats of row files), or its name when it names none.
void announce_output(Run_state *R, int i, const std::vector<std::string> &files) {
  if (files.empty()) display_output_filename(R->log, "MSA", R->out_format[i], R->out_file[i], 0);
  for (const std::string &f : files) display_output_filename(R->log, "MSA", R->out_format[i], f.c_str(), 0);
}

// Writes A (with its evaluation, when given) as output i and announces it.
void write_announced(Run_state *R, int i, Alignment *A, Alignment *score) {
  std::vector<std::string> files;
  output_format_aln_files(R->out_format[i], A, score, R->out_file[i], &files);
  announce_output(R, i, files);
}

const char *text(Run_state *R, const char *name, int which = 0) { return option_text(R->o, name, which); }
int number(Run_state *R, const char *name, int which = 0) { return option_int(R->o, name, which); }
bool exists(const char *name) { return name && check_file_exists(name) != nullptr; }

// The set as an alignment: ungapped rows padded to one width.
Alignment *set2aln(Sequence *S, int mode) {
  Alignment *A = seq2aln(S, declare_aln(S), mode);
  A->S = S;
  return A;
}

// The tree given with -usetree, as read, under the name -newtree asked for.
void write_used_tree(Run_state *R) {
  File_text text(R->newtree);
  FILE *fp = vfopen(R->asked_tree, "w");
  fwrite(text.text().data(), 1, text.text().size(), fp);
  vfclose(fp);
}

// Guide tree: computed from the library (and written to its file), or read
// from the file given with -usetree (and written where -newtree asks).
void guide_tree(Run_state *R, Alignment *A, bool announce_read) {
  if (R->T) return;
  Constraint_list *CL = R->CL;
  if (!R->read_tree || !exists(R->newtree)) {
    // the tree is read back from its file: one written where it stands (a
    // FIFO, a device) is made in a file of the run, then copied there
    const bool in_place = written_in_place(R->newtree);
    const std::string file = in_place ? std::string(vtmpnam(nullptr)) : std::string(R->newtree);
    R->T = make_tree(A, CL, number(R, "-gapopen"), number(R, "-gapext"), R->S, file.c_str());
    if (in_place) util_copy(file.c_str(), R->newtree);
  } else {
    if (announce_read) fprintf(R->log, "\nREAD PRECOMPUTED TREE: %s\n", R->newtree);
    int n_internal = 0;
    R->T = read_tree(R->newtree, &n_internal, R->S->nseq, R->S->name);
    if (R->asked_tree) write_used_tree(R);
  }
}

// The rows of the -infile alignment, ungapped, to be aligned anew. A row
// that is a shorter piece of its sequence (another input extended it)
// becomes that sequence of the set, whose residues the library numbers.
void ungap_to_their_sequences(Alignment *A, Sequence *S) {
  ungap_array(A->seq_al, A->nseq);
  realloc_aln2(A, A->nseq, S->max_len);
  for (int i = 0; i < A->nseq; i++) {
    const int s = A->order[i][0];
    if (s < 0 || s >= S->nseq || !strcasecmp(A->seq_al[i], S->seq[s])) continue;
    strcpy(A->seq_al[i], S->seq[s]);
    A->len[i] = S->len[s];
  }
}

// The strategies that need no guide tree; null for another mode word.
Alignment *sequence_order_aln(Run_state *R, Alignment *A, const std::string &mode) {
  Constraint_list *CL = R->CL;
  if (mode == "seq_aln") return seq_aln(A, R->S->nseq, CL);
  if (mode == "sorted_aln") return sorted_aln(A, CL);
  if (mode == "profile_aln") return profile_aln(iterative_tree_aln(A, 0, CL), CL);
  if (mode == "full_sorted_aln") return full_sorted_aln(A, CL);
  if (mode == "graph") {
    fprintf(stderr, "\nDO GRAPH ALIGNMENT");
    return graph_aln(A, CL, R->S);
  }
  if (mode == "tsp") {
    fprintf(stderr, "\nDO TSP ALIGNMENT");
    return tsp_aln(A, CL, R->S);
  }
  return nullptr;
}

// The strategies that grow the alignment along trees of their own; null
// for another mode.
Alignment *tree_strategy_aln(Run_state *R, Alignment *A, const std::string &mode) {
  Constraint_list *CL = R->CL;
  if (mode == "iterative_aln") return iterative_aln(iterative_tree_aln(A, 0, CL), 10, CL);
  if (mode == "iterative_tree_aln") return iterative_tree_aln(A, 1, CL);
  if (mode == "delayed_tree_aln") return make_delayed_tree_aln(A, 2, CL);
  if (mode == "upgma") return upgma_tree_aln(A, A->nseq, CL);
  if (mode == "dpa_aln") return dpa_aln(A, CL);
  if (mode == "new_dpa_aln") return new_dpa_aln(A, CL);
  if (mode != "groups") return nullptr;
  A = seq2aln_group(A, number(R, "-dpa_maxnseq"), CL);
  for (; R->n_out > 1; R->n_out--) {
    vfree(R->out_format[R->n_out - 1]);
    vfree(R->out_file[R->n_out - 1]);
  }
  if (R->n_out == 1) set_text(&R->out_format[0], "conc_aln");
  return A;
}

Alignment *align(Run_state *R) {
  Alignment *A = set2aln(R->S, 1);
  ungap_array(A->seq_al, A->nseq);
  if (R->S->nseq <= 1) return A;
  const std::string mode = text(R, "-msa_mode");
  // The diagnostic mode prints the model of the first row and ends the run:
  // once, here, rather than in every child of the progressive alignment.
  if (mode != "precomputed" && !strcmp(R->CL->dp_mode, "seq_viterbi_pair_wise"))
    seq_viterbi_pair_wise(A, nullptr, nullptr, R->CL);
  // every strategy but the retired graph mode merges groups with the engine
  // of -dp_mode ("precomputed" takes an engine of its own)
  if (mode != "graph" && mode != "precomputed") check_progressive_engine(R->CL, R->S->nseq);
  // each round of the top local alignments leaves out the pairs reported
  // before it
  if (!strcmp(R->CL->dp_mode, "gotoh_pair_wise_lalign")) R->CL->get_dp_cost = sw_get_dp_cost;
  if (Alignment *B = sequence_order_aln(R, A, mode)) return B;
  if (Alignment *B = tree_strategy_aln(R, A, mode)) return B;
  const bool precomputed = mode == "precomputed";
  if (mode != "tree" && !precomputed) {
    printf_exit(EXIT_FAILURE, stderr, "\nmsa_mode %s is unknown [%s:FATAL]\n", mode.c_str(), PROGRAM);
  }
  Constraint_list *CL = R->CL;
  if (precomputed) {
    // the read alignment is kept: its groups are only scored along the tree
    free_aln(A);
    A = take_infile_aln(R);
    snprintf(CL->dp_mode, sizeof CL->dp_mode, "precomputed_pair_wise");
    CL->pair_wise = nullptr;
    snprintf(CL->distance_matrix_mode, sizeof CL->distance_matrix_mode, "aln");
    reorder_aln(A, R->S->name, R->S->nseq);
    CL->ref_aln = A;
  } else if (!strcmp(CL->distance_matrix_mode, "aln")) {
    free_aln(A);
    A = take_infile_aln(R);
    CL->ref_aln = A;
  }
  guide_tree(R, A, !precomputed);
  if (!R->T || !R->T[3] || !R->T[3][0])
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: tree_mode %s builds no guide tree [FATAL:%s]", CL->tree_mode,
                PROGRAM);
  // the read alignment gave the distances; its sequences are aligned anew
  if (!precomputed) ungap_to_their_sequences(A, R->S);
  tnode *root = R->T[3][0];
  tree_aln(root->left, root->right, A, R->S->nseq, CL);
  if (!precomputed) A->nseq = R->S->nseq;
  return A;
}

// The alignment goes through the "overaln" output in a file of the run's
// temporary folder and is read back into the same record, keeping its row
// order and output settings.
void clean_overaligned(Alignment *A) {
  std::vector<std::string> order(A->name, A->name + A->nseq);
  const int residue_case = A->residue_case, output_res_num = A->output_res_num, expand = A->expand;
  char **expanded_order = A->expanded_order;
  const std::string file = vtmpnam(nullptr);
  output_format_aln("overaln", A, nullptr, file.c_str());
  if (!main_read_aln(file.c_str(), A))
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: the over-alignment cleaning left no alignment [FATAL:%s]", PROGRAM);
  vremove(file.c_str());
  std::vector<char *> names;
  for (std::string &n : order) names.push_back(&n[0]);
  reorder_aln(A, names.data(), (int)names.size());
  A->residue_case = residue_case;
  A->output_res_num = output_res_num;
  A->expand = expand;
  A->expanded_order = expanded_order;
}

// The names of the "-outorder" file that an output of profiles follows.
char **outorder_names = nullptr;

void post_process(Run_state *R) {
  Alignment *A = R->A;
  // its words were decided where the options were read: "input" and
  // "aligned" are the words, whatever file stands there now
  const char *outorder = text(R, "-outorder");
  if (!is_option_word("-outorder", outorder) && exists(outorder)) {
    Sequence *O = get_fasta_sequence(outorder, nullptr);
    if (O) {
      if (prf_in_seq(R->S)) {
        // shared by the alignment's copies, which never free it: kept until
        // the next run's order replaces it
        free_char(outorder_names, -1);
        A->expanded_order = outorder_names = O->name;
        O->name = nullptr;
      } else {
        reorder_aln(A, O->name, O->nseq);
      }
      free_sequence(O, -1);
    }
  } else if (strcmp(outorder, "aligned") || !R->T) {
    reorder_aln(A, R->S->name, R->S->nseq);
    reorder_aln(A, R->input_order, R->n_input_order);
  } else {
    reorder_aln(A, A->tree_order, A->nseq);
  }
  const char *seqnos = text(R, "-seqnos");
  A->output_res_num = !strcmp(seqnos, "on") || !strcmp(seqnos, "On") || !strcmp(seqnos, "ON");
  const std::string c = text(R, "-case");
  if (c == "keep" || c == "retain") A->residue_case = 2;
  else if (c == "lower" || c == "Lower" || c == "LOWER") A->residue_case = 0;
  else A->residue_case = 1;
  if (number(R, "-iterate")) kmir(A);
  if (R->clean_aln) {
    Alignment *E = main_zorvak_evaluate_output(A, R->CL, text(R, "-clean_evaluate_mode"));
    A = clean_maln(A, E, number(R, "-clean_threshold"), number(R, "-clean_iteration"));
    free_aln(E);
    R->A = A = ungap_aln(A);
  }
  if (number(R, "-clean_overaln")) clean_overaligned(A);
}

void evaluate(Run_state *R) {
  R->EA = main_zorvak_evaluate_output(R->A, R->CL, text(R, "-evaluate_mode"));
  if (number(R, "-clean_overaln")) R->EA = overlay_alignment_evaluation(R->A, R->EA);
}

void write_outputs(Run_state *R) {
  Alignment *A = R->A->next ? R->A->next : R->A;
  const char *outfile = text(R, "-outfile");
  if (strcmp(outfile, "stdout") && strcmp(outfile, "stderr") && full_log_base(R->log) == stderr && !R->convert && A->nseq < 50)
    output_format_aln("aln", A, nullptr, "stdout");
  A->CL = R->CL;
  std::vector<std::vector<std::string>> files((size_t)R->n_out);
  for (int pass = 0; pass < 2; pass++)
    for (int i = 0; i < R->n_out; i++)
      if ((strstr(R->out_format[i], "expand") != nullptr) == (pass == 1))
        output_format_aln_files(R->out_format[i], A, R->EA, R->out_file[i], &files[(size_t)i]);
  fprintf(R->log, "\n\nOUTPUT RESULTS");
  if (R->S->nseq >= 3)
    display_output_filename(R->log, "GUIDE_TREE", "newick", R->asked_tree ? R->asked_tree : R->newtree, 0);
  for (int i = 0; i < R->n_out; i++) announce_output(R, i, files[(size_t)i]);
  if (R->CL->ne > 0 && R->out_lib[0] && strcmp(R->out_lib, "no"))
    display_output_filename(R->log, "ZVLIB", "zv_lib_format_01", R->out_lib, 0);
  if (strcmp(R->tree, "NO") && A->nseq >= 3) {
    char nj[] = "nj";
    char *words[] = {nj};
    tnode *T = tree_compute(A, 1, words);
    FILE *fp = vfopen(R->tree, "w");
    print_tree(T, "newick", fp);
    vfclose(fp);
    free_tree(T);
    display_output_filename(R->log, "PHYLOGENIC_TREE", "newick", R->tree, 0);
  }
}

// "-fennic": the domain alignments of the local-domain mode, each written in
// every output format.
int local_domain_action(Run_state *R) {
  Constraint_list *CL = R->CL;
  free_fennic(CL->fennic);
  CL->fennic = static_cast<Fennic *>(vcalloc(1, sizeof(Fennic)));
  CL->fennic->start = number(R, "-start");
  CL->fennic->len = number(R, "-len", 1);
  CL->fennic->scale = number(R, "-scale") ? number(R, "-scale") : -(CL->normalise / 20);
  CL->fennic->interactive = number(R, "-fennic_interactive");
  if (!strcmp(text(R, "-dp_mode"), "cfasta_pair_wise")) snprintf(CL->dp_mode, sizeof CL->dp_mode, "domain_pair_wise");
  if (!number(R, "-cosmetic_penalty") && !number(R, "-gapext") && !number(R, "-gapopen")) CL->gop = -200, CL->gep = -100;
  prepare_cl_for_fennic(CL);
  Alignment **list = fennic_aln(CL);
  free_int(CL->packed_seq_index, -1);
  CL->packed_seq_index = nullptr;
  for (int a = 0; list[a]; a++) {
    for (int i = 0; i < R->n_out; i++) {
      Alignment *E = evaluate_domain_aln(list[a], CL);
      write_announced(R, i, list[a], E);
      free_aln(E);
    }
    free_aln(list[a]);
  }
  vfree(list);
  return 0;
}

int non_aligning_action(Run_state *R) {
  if (R->evaluate || R->convert) {
    const char *infile = text(R, "-infile");
    Alignment *A = infile[0] ? main_read_aln(infile, declare_aln(R->S)) : nullptr;
    if (!A) A = set2aln(R->S, 0);
    A->S = R->S;
    A->nseq = R->S->nseq;
    R->A = A;
    return -1;
  }
  if (R->genepred) {
    Alignment *A = seq2aln(R->S, nullptr, 1);
    Alignment *E = zorvak_seq_evaluate_output(A, R->CL);
    free_aln(A);
    if (!E->score_res) myexit(EXIT_SUCCESS);
    for (int i = 0; i < R->n_out; i++) {
      Alignment *C = copy_aln(E, nullptr);
      write_announced(R, i, C, nullptr);
      free_aln(C);
    }
    free_int(E->score_res, -1);
    E->score_res = nullptr;
    free_sequence(free_aln(E), -1);
    return 0;
  }
  if (R->fennic) return local_domain_action(R);
  if (R->extend_matrix) {
    Alignment *A = set2aln(R->S, 1);
    A->CL = R->CL;
    for (int i = 0; i < R->n_out; i++) write_announced(R, i, A, nullptr);
    free_aln(A);
    return 0;
  }
  return -1;
}

// The internal progressive pass scores every node but keeps no groups: the
// topmost nodes that pass the split test become groups, every other
// sequence stands alone.
void split_walk(tnode *node, tnode **slots, Constraint_list *CL) {
  if (!node) return;
  if (node->leaf || node->nseq == 1) {
    slots[node->lseq[0]] = node;
    node->score = 100;
    return;
  }
  split_walk(node->left, slots, CL);
  split_walk(node->right, slots, CL);
  if (node->right && split_condition(node->nseq, (int)node->score, CL)) {
    for (int i = 0; i < node->nseq; i++) slots[node->lseq[i]] = nullptr;
    slots[node->right->lseq[0]] = node;
  }
}

Sequence *add_row(Sequence *to, Alignment *A, const char *name) {
  Sequence *one = extract_one_seq(name, 0, 0, A, 1);
  to = add_sequence(one, to, 0);
  free_sequence(one, -1);
  return to;
}

// Groups of the guide tree, written one file each, or (-trim) reduced to
// their most typical sequence, written with the sequences to keep.
void split_and_trim(Run_state *R) {
  Alignment *A = R->A ? R->A : set2aln(R->S, 0);
  if (!R->A) R->A = A;
  Constraint_list *CL = R->CL;
  const bool trim = number(R, "-trim") != 0;
  Sequence *keep = nullptr;
  Option_value *to_keep = run_option(R->o, "-seq_to_keep");
  if (trim && to_keep->n > 0) {
    if (to_keep->n == 1 && exists(to_keep->text[0])) {
      keep = read_sequences(to_keep->text[0]);
    } else {
      std::vector<char *> names;
      for (int i = 0; i < to_keep->n; i++)
        if (to_keep->text[i] && to_keep->text[i][0]) names.push_back(to_keep->text[i]);
      keep = fill_sequence_struc((int)names.size(), nullptr, names.data(), nullptr);
    }
  }
  snprintf(CL->dp_mode, sizeof CL->dp_mode, "precomputed_pair_wise");
  snprintf(CL->distance_matrix_mode, sizeof CL->distance_matrix_mode, "aln");
  reorder_aln(A, R->S->name, R->S->nseq);
  CL->ref_aln = A;
  Sequence *run_set = CL->S;
  CL->S = aln2seq(A);
  // the groups: (members, score); one sequence needs no tree
  const int n = CL->S->nseq;
  std::vector<std::pair<std::vector<int>, int>> groups;
  if (n == 1) groups.push_back({{0}, 100});
  if (n > 1) {
    // a run that writes no guide tree ("no") still needs one here
    if (!R->T && !strcmp(R->newtree, "no"))
      R->T = make_tree(A, CL, number(R, "-gapopen"), number(R, "-gapext"), R->S, nullptr);
    guide_tree(R, A, false);
    if (!R->T || !R->T[3] || !R->T[3][0])
      printf_exit(EXIT_FAILURE, stderr, "\nERROR: tree_mode %s builds no guide tree [FATAL:%s]", CL->tree_mode,
                  PROGRAM);
    tnode *root = R->T[3][0];
    // node scores are needed here: no subtree goes to a child process
    const std::string multi_core = CL->multi_core;
    CL->multi_core[0] = '\0';
    tnode **slots = tree_aln(root->left, root->right, A, n, CL);
    snprintf(CL->multi_core, sizeof CL->multi_core, "%s", multi_core.c_str());
    tnode **own = nullptr;
    if (!slots) {
      slots = own = (tnode **)vcalloc((size_t)n, sizeof(tnode *));
      split_walk(root, slots, CL);
    }
    for (int i = 0; i < n; i++)
      if (tnode *node = slots[i])
        groups.push_back({std::vector<int>(node->lseq, node->lseq + node->nseq), (int)node->score});
    vfree(own);
  }
  fprintf(R->log, "\n\nSPLIT DATASET: %d Groups\n", (int)groups.size());
  Sequence *kept = nullptr;
  for (int i = 0; keep && i < keep->nseq; i++) kept = add_row(kept, A, keep->name[i]);
  const char *path = R->F->path, *name = R->F->name;
  for (size_t gi = 0; gi < groups.size(); gi++) {
    const std::vector<int> &members = groups[gi].first;
    const int g = (int)gi + 1;
    fprintf(R->log, "\n\tSPLIT_GROUP %d ; Nseq %d ; Score %d ; List ", g, (int)members.size(), groups[gi].second);
    for (int k : members) fprintf(R->log, "%s ", CL->S->name[k]);
    Alignment *sub = extract_sub_aln(A, (int)members.size(), members.data());
    sub->S = A->S;
    sub->residue_case = A->residue_case;
    sub = ungap_aln(sub);
    if (trim) {
      const int best = aln2most_similar_sequence(sub, "idmat");
      kept = add_row(kept, A, sub->name[best]);
      fprintf(R->log, "\n\tTRIM_SEQ: Kept sequence %s", sub->name[best]);
    } else {
      const std::string file = std::string(path) + name + ".split." + std::to_string(g) + ".clustalw";
      output_format_aln("clustalw", sub, nullptr, file.c_str());
      fprintf(R->log, " ; File %s", file.c_str());
      display_output_filename(R->log, "SPLIT_SEQ", "clustalw", file.c_str(), 0);
    }
    free_aln(sub);
  }
  if (trim && kept) {
    std::string file = text(R, "-trimfile");
    if (file == "default") file = std::string(path) + name + ".trim.fasta_aln";
    Alignment *T = seq2aln(kept, nullptr, 0);
    T->S = kept;
    T->residue_case = A->residue_case;
    T = ungap_aln(T);
    output_format_aln("fasta_aln", T, nullptr, file.c_str());
    display_output_filename(R->log, "TRIM_SEQ", "fasta_aln", file.c_str(), 0);
    free_aln(T);
  }
  free_sequence(kept, -1);
  free_sequence(keep, -1);
  free_sequence(CL->S, -1);
  CL->S = run_set;
  CL->ref_aln = nullptr;
}

void end_of_run(Run_state *R) {
  if (number(R, "-split")) split_and_trim(R);
  if (number(R, "-remove_template_file")) vremove_seq_template_files(R->S);
  else display_seq_template_files(R->S);
  display_output_filename(R->log, nullptr, nullptr, nullptr, 4);
  fprintf(R->log, "\n\n");
  // a file named "core" in the working folder is never removed: it may be
  // the user's
  zorvak_tip(R->log, text(R, "-tip"));
  print_command_line(R->log);
  print_mem_usage(R->log, PROGRAM);
  print_program_information(R->log, nullptr);
  if (text(R, "-full_log")[0]) log_function(text(R, "-full_log"));
}

}  // namespace

void refuse_unusable_dp_mode(Run_state *R) {
  if (!R->align && !R->fennic) return;
  // "-msa_mode precomputed" scores the given alignment with its own engine
  if (R->align && !strcmp(text(R, "-msa_mode"), "precomputed")) return;
  const std::string dp = text(R, "-dp_mode");
  const char *why = nullptr;
  if (dp == "proba_pair_wise")
    why = "only adds residue pairs to the library and aligns no sequences: use the method proba_pair";
  else if (dp == "precomputed_pair_wise")
    why = "only scores the groups of a given alignment: use -msa_mode precomputed with the alignment in -infile";
  else if (dp == "cfasta_sw_pair_wise")
    why = "cannot be used: cfasta_gotoh_pair_wise_sw not implemented yet";
  if (why) printf_exit(EXIT_FAILURE, stderr, "\nERROR: -dp_mode %s %s [FATAL:%s]\n", dp.c_str(), why, PROGRAM);
}

int align_phase(Run_state *R) {
  if (!R->align) {
    const int status = non_aligning_action(R);
    if (status != -1) return status;
  } else {
    R->A = align(R);
    if (R->A && R->S->nseq > 1 && !strcmp(text(R, "-msa_mode"), "full_sorted_aln")) {
      output_constraints(R->out_lib, const_cast<char *>("sim"), R->A);
      display_output_filename(R->log, "ZVLIB", "zv_lib_format_01", R->out_lib, 0);
      return 0;
    }
  }
  if (R->A) {
    post_process(R);
    evaluate(R);
    write_outputs(R);
  }
  end_of_run(R);
  return 0;
}
