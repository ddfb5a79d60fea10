// Second phase of an alignment run: the library.
#include "driver/library_phase.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "driver/modes.h"
#include "driver/option_table.h"
#include "driver/run_state.h"
#include "alphabet/matrix_scores.h"
#include "alphabet/seq_type.h"
#include "formats/aln_readers.h"
#include "formats/aln_reports.h"
#include "formats/format_identify.h"
#include "formats/seq_writers.h"
#include "library/constraint_list.h"
#include "library/distance_matrix.h"
#include "library/extension_modes.h"
#include "jobs/lib_inputs.h"
#include "jobs/lib_production.h"
#include "library/lib_file.h"
#include "library/lib_filter.h"
#include "library/lib_weights.h"
#include "library/packed_library.h"
#include "library/profile_scores.h"
#include "library/relaxation.h"
#include "library/residue_pairs.h"
#include "pairwise/cdna_pair.h"
#include "pairhmm/pair_buffers.h"
#include "pairhmm/pair_hmm_strips.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/output_report.h"
#include "system/outside_programs.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"
#include "system/var_store.h"

namespace {

// Builds the residue-pair library of a run and prepares it for the steps that align with it. The
// options held in the run state are copied into the constraint list in two rounds, one before the
// library is produced and one after, because production itself reads some of them. Between
// production and use the library is checked for being empty, optionally saved, then filtered,
// relaxed, shrunk and weighted. Many steps return a list that takes the place of the one passed
// in, so R->CL must be reassigned and local copies reloaded after them. The remaining functions
// estimate memory and time, and word the advice given for large sets.
const char *text(Run_state *R, const char *name, int which = 0) { return option_text(R->o, name, which); }
int number(Run_state *R, const char *name, int which = 0) { return option_int(R->o, name, which); }

// The array size is deduced from the field, so a longer value is cut to N - 1 characters and stays
// terminated. A null value becomes the empty string. Only true arrays are accepted; a pointer
// field would not compile.
template <size_t N>
void put(char (&field)[N], const char *value) {
  snprintf(field, N, "%s", value ? value : "");
}

// Runs before produce_library because the memory check made there already reads multi_core from
// the list, and the reading of the inputs works on the same list.
void copy_first_fields(Run_state *R) {
  Constraint_list *CL = R->CL;
  const char *matrix = text(R, "-matrix");
  // An empty option keeps the matrix name the list already has, unlike the put calls below, which
  // overwrite the field even with an empty text.
  if (matrix[0]) put(CL->matrix_name, matrix);
  CL->filter_lib = number(R, "-filter_lib");
  char profile_mode[100];
  snprintf(profile_mode, sizeof profile_mode, "%s", text(R, "-profile_mode"));
  CL->profile_mode = get_profile_mode_function(profile_mode, nullptr);
  put(CL->profile_comparison, text(R, "-profile_comparison"));
  Option_value *struc = run_option(R->o, "-struc_to_use");
  // An empty first word counts as no choice and leaves the present set in place. Otherwise a new
  // set is built that carries only names, each cut to 99 characters, and the old one is freed
  // before it is replaced.
  if (struc->n > 0 && struc->text[0] && struc->text[0][0]) {
    Sequence *U = declare_sequence(1, 1, struc->n);
    for (int i = 0; i < struc->n; i++) snprintf(U->name[i], 100, "%s", struc->text[i] ? struc->text[i] : "");
    U->nseq = struc->n;
    if (CL->struc_to_use) free_sequence(CL->struc_to_use, -1);
    CL->struc_to_use = U;
  }
  put(CL->align_pdb_param_file, text(R, "-align_pdb_param_file"));
  put(CL->align_pdb_hasch_mode, text(R, "-align_pdb_hasch_mode"));
  CL->prot_blast->min_sim = number(R, "-prot_min_sim");
  CL->prot_blast->max_sim = number(R, "-prot_max_sim");
  CL->prot_blast->min_cov = number(R, "-prot_min_cov");
  // A non-empty "-blast" takes precedence over "-blast_server".
  put(CL->prot_blast->blast_server, text(R, "-blast")[0] ? text(R, "-blast") : text(R, "-blast_server"));
  put(CL->prot_blast->db, text(R, "-protein_db"));
  CL->pdb_blast->min_sim = number(R, "-pdb_min_sim");
  CL->pdb_blast->max_sim = number(R, "-pdb_max_sim");
  CL->pdb_blast->min_cov = number(R, "-pdb_min_cov");
  put(CL->pdb_blast->blast_server, text(R, "-pdb_blast_server"));
  put(CL->pdb_blast->db, text(R, "-pdb_db"));
  CL->check_pdb_status = number(R, "-check_pdb_status");
  CL->split = number(R, "-split");
  CL->split_nseq_thres = number(R, "-split_nseq_thres");
  CL->split_score_thres = number(R, "-split_score_thres");
  const char *method_log = text(R, "-method_log");
  // With path "out/" and name "x", "default" gives "out/x.method_log". The word "no" leaves the
  // field untouched, and another text is taken as the file name itself.
  if (!strcmp(method_log, "default"))
    snprintf(CL->method_log, sizeof CL->method_log, "%s%s.method_log", R->F->path, R->F->name);
  else if (strcmp(method_log, "no"))
    put(CL->method_log, method_log);
  CL->lalign_n_top = number(R, "-lalign_n_top");
  put(CL->multi_core, text(R, "-multi_core"));
  put(CL->lib_list, text(R, "-lib_list"));
  put(CL->rna_lib, text(R, "-rna_lib"));
}

// The default method's pair HMM keeps one float for every cell of the
// pair it aligns, in each process that aligns a pair at the same time: the
// largest pair counted once per such process.
double pair_hmm_bytes_at_once(Run_state *R) {
  // Only the exact input word "Mproba_pair" counts; without it, or with fewer than two sequences,
  // nothing is added to the estimate.
  bool hmm = false;
  for (int i = 0; i < R->n_in; i++) hmm = hmm || (R->in[i] && !strcmp(R->in[i], "Mproba_pair"));
  const int nseq = R->S->nseq;
  if (!hmm || nseq < 2) return 0;
  std::vector<int> len(R->S->len, R->S->len + nseq);
  // Only the two longest lengths are needed, and they end up in front. The return above guarantees
  // that two exist, without which begin() + 2 would pass the end.
  std::partial_sort(len.begin(), len.begin() + 2, len.end(), std::greater<int>());
  // Computed in double because the product can exceed an int for large sets. It also caps the
  // processes: three sequences make three pairs, so with eight processors only three buffers are
  // counted.
  const double pairs = (double)nseq * (nseq - 1) / 2;
  const double processes = strstr(R->CL->multi_core, "jobs") ? std::max(1, get_nproc()) : 1;
  return std::min(pairs, processes) * pair_hmm_sequence_bytes(len[0], len[1]);
}

// Whether the library comes from methods run on the sequence pairs (with a
// matrix among the inputs no method runs: the library is the matrix).
bool pair_methods_run(Run_state *R) {
  // An input word starting with M names a method. A negative matrix_descriptor means that no input
  // is a matrix.
  bool pairs = false;
  for (int i = 0; i < R->n_in; i++) pairs = pairs || (R->in[i] && R->in[i][0] == 'M');
  return pairs && R->S->nseq >= 2 && matrix_descriptor(R->in, R->n_in) < 0;
}

// The run's input as the advice names it: its one sequence input (a file
// given as such, or the one alignment whose sequences it aligns).
Advice_input advice_input(Run_state *R) {
  Advice_input input = {"<sequences.fa>", R->S->type && !strcmp(R->S->type, "PROTEIN")};
  int files = 0;
  // The first letter of an input word gives its kind and the rest its name, hence the + 1 and the
  // test that something follows the letter.
  for (int i = 0; i < R->n_in; i++)
    if (R->in[i] && (R->in[i][0] == 'S' || R->in[i][0] == 'A') && R->in[i][1]) {
      files++;
      input.seq_file = R->in[i] + 1;
    }
  // With several inputs, or a name that is not an existing file, the advice falls back to the
  // placeholder, since no single file could stand in the commands.
  if (files != 1 || !check_file_exists(input.seq_file.c_str())) input.seq_file = "<sequences.fa>";
  return input;
}

// A library of pair methods on every pair grows with the square of the
// number of sequences: stop before building one that cannot fit the
// memory ceiling ("-ulimit", else the machine's memory; "-ulimit 0" lifts
// the check).
void check_library_memory(Run_state *R) {
  const int ulimit = number(R, "-ulimit");
  // This runs before the library is produced, so a refused run has not yet spent time or memory on
  // it.
  if (ulimit == 0 || !pair_methods_run(R)) return;
  double need = library_bytes_estimate(R->S->nseq, R->S->len);
  need += pair_hmm_bytes_at_once(R);
  const Memory_bound bound = memory_bound(true);
  // A positive "-ulimit" counts in units of 1048576 bytes: 2000 gives 2097152000 bytes. A negative
  // one selects the bound found for the machine.
  const double limit = ulimit > 0 ? (double)ulimit * 1048576.0 : bound.bytes;
  // A limit of zero or less here means that no bound is known, and the run goes on unchecked.
  if (limit <= 0 || need <= limit) return;
  const std::string ceiling = ulimit > 0 ? "the " + memory_amount(limit) + " that -ulimit allows"
                                         : "the " + memory_amount(limit) + " " + bound.what;
  // the whole refusal with its commands, a line each; the run's error line
  // keeps its first sentence
  const std::string refusal = library_refusal(advice_input(R), R->S->nseq, need, ceiling);
  fprintf(stderr, "\nERROR: %s [FATAL:%s]\n", refusal.c_str(), PROGRAM);
  // The text is cut at its first colon, which library_refusal places after "(-ulimit 0 goes on
  // anyway)". A colon earlier in that text, for instance in the wording of the ceiling, would
  // shorten this line.
  printf_exit(1, stderr, "\nERROR: %s [FATAL:%s]\n", refusal.substr(0, refusal.find(':')).c_str(), PROGRAM);
}

// A run that the library's estimates say takes long (ten minutes on its
// processors) or much memory (2 GB): one line on the modes made for large
// sets.
void advise_large_set(Run_state *R) {
  if (!pair_methods_run(R)) return;
  // The advice is an empty string for a set that needs none, and then nothing is written.
  fputs(large_set_advice(advice_input(R), R->S->nseq, R->S->len, get_nproc()).c_str(), stderr);
}

// Whether nothing reads the library's rows between its production and its
// first relaxation: then it may stay packed until the relaxation.
bool relaxed_before_read(Run_state *R) {
  const char *out_lib = R->out_lib;
  // the packed form holds one source's entries: entries of a second method
  // are added to the rows, which the packed relaxation would not read
  int sources = 0;
  // Inputs starting with S, P or R are not counted as sources. "Sseqs.fa" with "Mproba_pair" gives
  // 1; a second method makes it 2 and rules the packed form out.
  for (int i = 0; i < R->n_in; i++) sources += R->in[i] && R->in[i][0] && !strchr("SPR", R->in[i][0]);
  // Each condition excludes a step that touches the entries before relaxation: a numeric weight
  // rewrites them, "-extend" above 1 and "-filter_lib" filter them, an output library writes them
  // and EXTEND4ZV extends them. With "-lib_only", or without a relaxation pass, the relaxation
  // that ends the packed state would not come. A new step placed before relaxation needs its
  // condition here.
  return sources == 1 && !is_number(text(R, "-weight")) && number(R, "-extend") <= 1 &&
         (!out_lib[0] || !strcmp(out_lib, "no")) && !number(R, "-lib_only") && !number(R, "-filter_lib") &&
         atoigetenv("EXTEND4ZV") != 1 && number(R, "-relax_lib") >= 1;
}

// A normal run needs two sequences and reads all inputs. A conversion reads only when a library is
// to be written, from "-infile" if given and else from the inputs. In the other cases the list
// stays as it was.
void produce_library(Run_state *R) {
  Constraint_list *CL = R->CL;
  const int nseq = R->S->nseq;
  const char *weight = text(R, "-weight"), *mem = text(R, "-mem_mode"), *seq_source = text(R, "-seq_source");
  if (nseq >= 2 && !R->convert) {
    check_library_memory(R);
    advise_large_set(R);
    // The flag applies to this one production. It is set on the list passed in and cleared on the
    // list returned, so that later steps do not inherit it.
    CL->keep_packed = relaxed_before_read(R);
    R->CL = read_n_constraint_list(R->in, R->n_in, nullptr, mem, weight, R->type, R->log, CL, seq_source);
    R->CL->keep_packed = 0;
  } else if (R->convert && R->out_lib[0]) {
    const char *infile = text(R, "-infile");
    if (!infile[0]) {
      R->CL = read_n_constraint_list(R->in, R->n_in, nullptr, mem, weight, R->type, R->log, CL, seq_source);
    } else {
      char *word = name2type_name(infile);
      R->CL = read_n_constraint_list(&word, 1, nullptr, mem, weight, R->type, R->log, CL, seq_source);
      vfree(word);
    }
  }
  CL = R->CL;
  // When a matrix serves as the library, the cleaning of the alignment is switched off.
  if (CL->matrix) R->clean_aln = 0;
  // A numeric "-weight" such as "100" is applied to the finished library through
  // set_weight4constraint_list.
  if (is_number(weight)) set_weight4constraint_list(CL, atoi(weight));
  free_pair_wise();
}

void check_library(Run_state *R) {
  Constraint_list *CL = R->CL;
  // A matrix counts as a library even with no entries, and a single sequence needs none.
  if (R->S->nseq < 2 || CL->ne > 0 || CL->matrix) return;
  // A conversion that had inputs may continue with an empty library.
  if (R->convert && R->n_in > 0) return;
  // an empty library because the methods' programs ran too long
  if (char *ended = outside_programs_ended()) {
    // The message needs the names after the buffer is freed, so they are copied first.
    const std::string programs = ended;
    vfree(ended);
    printf_exit(1, stderr,
                "\nERROR: the library is empty: %s ran past OUTSIDE_TIME_LIMIT_4_ZORVAK and was ended, so no method "
                "gave a residue pair; the run stops. Raise the limit (0 for none) or choose a faster method "
                "[FATAL:%s]\n",
                programs.c_str(), PROGRAM);
  }
  fprintf(stderr, "\n******************ERROR*****************************************\n");
  fprintf(stderr, "\nYou have not provided any method or enough Sequences[FATAL]");
  fprintf(stderr, "\nIf you have used the '-in' Flag, ADD the methods you wish to use:");
  fprintf(stderr, "\n\t-in <your sequences> Mlalign_id_pair Mfast_pair\n");
  fprintf(stderr, "\nAnd make sure you provide at least TWO sequences\n");
  for (int i = 0; i < R->argc; i++) fprintf(stderr, "%s ", R->argv[i]);
  fprintf(stderr, "\n*****************************************************************\n");
  myexit(1);
}

// Must follow production, because the penalties depend on whether the library turned out to be a
// matrix and "-extend" may filter its entries. The dynamic programming mode and the gap costs are
// all set before the cDNA test near the end reads them.
void set_scoring_fields(Run_state *R) {
  Constraint_list *CL = R->CL;
  CL->normalise = number(R, "-do_normalise");
  // A type given for the run replaces the one stored with the sequences; an empty one leaves it
  // alone.
  if (R->type[0]) snprintf(CL->S->type, 30, "%s", R->type);
  // The option is both switch and threshold. 0 turns extension off, 1 turns it on with threshold
  // 0, and 5 turns it on with threshold 5 and also filters the library by WE at 5.
  const int extend = number(R, "-extend");
  CL->extend_jit = extend >= 1;
  CL->extend_threshold = extend == 1 ? 0 : extend;
  CL->do_self = number(R, "-do_self");
  put(CL->clean_mode, text(R, "-clean", 1));
  put(CL->compact_mode, text(R, "-compact"));
  if (CL->extend_threshold) filter_constraint_list(CL, WE, CL->extend_threshold);

  CL->pw_parameters_set = 1;
  CL->nomatch = number(R, "-nomatch");
  set_int_variable("nomatch", CL->nomatch);

  const int g = number(R, "-gapopen"), e = number(R, "-gapext"), c = number(R, "-cosmetic_penalty");
  FILE *log = CL->log_stream;
  // The first source that applies sets the penalties: the given values, then the matrix, then the
  // cosmetic penalty, else zero. One non-zero value among the two options is enough to take both
  // as given.
  if (g || e) {
    CL->gop = g, CL->gep = e;
    if (log) fprintf(log, "\nMANUAL PENALTIES: gapopen=%d gapext=%d", CL->gop, CL->gep);
  } else if (CL->matrix) {
    const char *type = CL->S->type;
    const bool protein = !strcmp(type, "PROTEIN") || !strcmp(type, "Protein") || !strcmp(type, "protein");
    const float mean = get_avg_matrix_mm(CL->matrix, protein ? "acdefghiklmnpqrstvwy-ACDEFGHIKLMNPQRSTVWY" : "gcuta");
    // Ten times the matrix mean, with both divisions to whole numbers cutting toward zero: a mean
    // of 4.5 gives an opening of 45 and an extension of 4.
    CL->gop = (int)(mean * (float)10);
    CL->gep = CL->gop / 10;
    if (log) fprintf(log, "\nAUTOMATIC PENALTIES: gapopen=%d gapext=%d", CL->gop, CL->gep);
  } else if (c) {
    CL->gop = c, CL->gep = 0;
  } else {
    CL->gop = 0, CL->gep = 0;
    if (log) fprintf(log, "\nMANUAL PENALTIES: gapopen=%d gapext=%d", CL->gop, CL->gep);
  }
  CL->f_gop = number(R, "-fgapopen");
  CL->f_gep = number(R, "-fgapext");
  CL->maximise = number(R, "-maximise");
  CL->ktup = number(R, "-ktuple");
  // Nucleotide sequences get a word size of at least 2: a requested 1 becomes 2, while 3 stays.
  if (const char *t = retrieve_seq_type(); t && (!strcmp(t, "DNA") || !strcmp(t, "RNA")) && CL->ktup < 2)
    CL->ktup = 2;
  CL->diag_mode = number(R, "-diag_mode");
  CL->ndiag = number(R, "-ndiag");
  CL->diagonal_threshold = (float)number(R, "-diag_threshold");
  put(CL->sim_matrix, text(R, "-sim_matrix"));
  put(CL->dp_mode, text(R, "-dp_mode"));
  // free gaps would leave two coding sequences unaligned: without costs of
  // its own the cDNA engine takes those of the cDNA method
  if (is_cdna_dp_mode(CL->dp_mode) && !CL->gop && !CL->gep && !CL->f_gop && !CL->f_gep) set_cdna_costs(CL);
  CL->tg_mode = number(R, "-tg_mode");
  put(CL->evaluate_mode, text(R, "-evaluate_mode"));
  fprintf(R->log, "\n\n\tLibrary Total Size: [%d]\n", CL->ne);
}

// A distance matrix made anew is the library's from now on.
void keep_distance_matrix(Constraint_list *CL, Distance_matrix *D) {
  // A matrix already held is kept, so the later call in process_library does not replace one made
  // for "cscore".
  if (D && !CL->distance_matrix) CL->distance_matrix = D;
}

// Filtering, relaxation and shrinking of the library entries.
void process_entries(Run_state *R) {
  if (const int T = number(R, "-filter_lib")) filter_constraint_list(R->CL, R->CL->weight_field, T);
  // Every pass works on the list returned by the pass before it, so "-relax_lib 2" relaxes the
  // relaxed library once more.
  for (int i = number(R, "-relax_lib"); i > 0; i--) R->CL = relax_constraint_list(R->CL);
  for (int i = number(R, "-shrink_lib"); i > 0; i--) R->CL = shrink_constraint_list(R->CL);
}

// Nothing is written for an empty library, an empty file name or the name "no".
void save_library(Run_state *R) {
  Constraint_list *CL = R->CL;
  if (CL->ne <= 0 || !R->out_lib[0] || !strcmp(R->out_lib, "no")) return;
  const char *mode = text(R, "-out_lib_mode");
  if (strstr(mode, "extended")) {
    // The extended form stores processed entries, so processing happens before the write. The flag
    // then keeps process_library from filtering and relaxing the same entries a second time.
    process_entries(R);
    R->lib_processed = 1;
    // Relaxation and shrinking may have put another list in R->CL, so the local pointer is taken
    // again before saving.
    CL = R->CL;
    // The mode "extended" becomes "lib_extended".
    const std::string lib_mode = std::string("lib_") + mode;
    FILE *fp = vfopen(R->out_lib, "w");
    vfclose(save_extended_constraint_list(CL, lib_mode.c_str(), fp));
  } else {
    vfclose(save_constraint_list(CL, 0, CL->ne, R->out_lib, nullptr, "ascii", CL->S));
  }
  display_output_filename(R->log, "ZVLIB", "zv_lib_format_01", R->out_lib, 0);
}

// Whether everything that reads the library after its relaxation reads it
// packed (the progressive alignment of linked_pair_wise along the tree, the
// triplet evaluation and the outputs): then a relaxed library held packed
// stays so, 6 bytes an entry instead of the 20 of its rows.
bool reads_packed(Run_state *R) {
  const Constraint_list *CL = R->CL;
  // The evaluation and distance modes are read from the options. In process_library this is asked
  // before the distance mode is copied to the list, so the list's own field would be too early to
  // use. A new reader of the rows after relaxation must make this false.
  return R->align && !R->fennic && !R->clean_aln && !strcmp(CL->dp_mode, "linked_pair_wise") &&
         !strcmp(text(R, "-msa_mode"), "tree") && !strcmp(text(R, "-evaluate_mode"), "triplet") &&
         !number(R, "-shrink_lib") && !number(R, "-iterate") && !number(R, "-split") &&
         !number(R, "-clean_overaln") && strcmp(text(R, "-distance_matrix_mode"), "cscore") != 0;
}

void process_library(Run_state *R) {
  Constraint_list *CL = R->CL;
  if (!R->lib_processed) {
    if (const int T = number(R, "-filter_lib")) filter_constraint_list(R->CL, R->CL->weight_field, T);
    if (atoigetenv("EXTEND4ZV") == 1) R->CL = extend_constraint_list(R->CL);
    // Set only around the relaxation passes and cleared before shrinking, which reads_packed
    // already excludes when it answers true.
    R->CL->keep_packed = reads_packed(R);
    for (int i = number(R, "-relax_lib"); i > 0; i--) R->CL = relax_constraint_list(R->CL);
    R->CL->keep_packed = 0;
    for (int i = number(R, "-shrink_lib"); i > 0; i--) R->CL = shrink_constraint_list(R->CL);
  }
  CL = R->CL;
  // Asked again outside the block so that it also covers a library processed while it was saved.
  // From here on the rows are present unless every later reader takes the packed form.
  if (!reads_packed(R)) unpack_packed_library(CL);
  R->CL = CL = evaluate_constraint_list_reference(CL);
  put(CL->distance_matrix_mode, text(R, "-distance_matrix_mode"));
  put(CL->distance_matrix_sim_mode, text(R, "-distance_matrix_sim_mode"));
  put(CL->tree_mode, text(R, "-tree_mode"));
  if (!strcmp(CL->distance_matrix_mode, "cscore"))
    keep_distance_matrix(CL, cl2distance_matrix(CL, nullptr, CL->distance_matrix_mode, CL->distance_matrix_sim_mode, 1));

  // Sequence weights are skipped for conversions and for "-weight no". The distance matrix is made
  // first because it is in place when the weighting starts.
  if (!R->convert && strcmp(text(R, "-weight"), "no")) {
    // mode "aln" measures the distances on the "-infile" alignment
    Alignment *ref = !strcmp(CL->distance_matrix_mode, "aln") ? infile_aln(R) : nullptr;
    keep_distance_matrix(CL, cl2distance_matrix(CL, ref, nullptr, nullptr, 0));
    R->CL = CL = weight_constraint_list(CL, text(R, "-seq_weight"));
    const char *file = text(R, "-outseqweight");
    // The file is reported only when weights exist and output_seq_weights returns non-zero.
    if (CL->weights && output_seq_weights(CL->weights, file))
      display_output_filename(CL->log_stream, "WEIGHT", "zv_weight", file, 0);
    display_weights(CL->weights, R->log);
  }

  Option_value *quad = run_option(R->o, "-seq_name_for_quadruplet");
  if (quad->n > 0 && quad->text[0]) {
    Sequence *S = CL->S;
    // The single word "all" marks every sequence; otherwise the words are looked up by name, and
    // an unknown name brings a warning and does not stop the run.
    if (!strcmp(quad->text[0], "all")) {
      for (int i = 0; i < S->nseq; i++) CL->seq_for_quadruplet[i] = 1;
      CL->nseq_for_quadruplet = S->nseq;
    } else {
      CL->nseq_for_quadruplet = quad->n;
      for (int i = 0; i < quad->n; i++) {
        fprintf(stdout, "\nquad: %s", quad->text[i]);
        const int k = name_is_in_list(quad->text[i], S->name, S->nseq, 100);
        if (k >= 0)
          CL->seq_for_quadruplet[k] = 1;
        else
          add_warning(stderr,
                      "\nWARNING: Sequence %s is not in the set and cannot be used for quadruplet extension\n",
                      quad->text[i]);
      }
    }
  }
}

// The most sequences that "-mode quickaln" takes (the "-maxnseq" of its
// option text); -1 for no limit.
int quick_mode_max_nseq() {
  // Reading the limit from the option text of the mode keeps the advice in step with it: "-maxnseq
  // 500" there gives 500. A missing text or flag gives -1.
  char *text = special_mode2text("quickaln", "PROTEIN");
  const char *at = text ? strstr(text, "-maxnseq ") : nullptr;
  const int most = at ? atoi(at + strlen("-maxnseq ")) : -1;
  vfree(text);
  return most;
}

}  // namespace

// The order of the lines matters, since the surrounding texts call the last one the fastest. The
// quick mode is left out when the set exceeds its limit, so that no command is offered that it
// would not take: with a limit of 500, 600 sequences drop that line.
std::string large_set_commands(const Advice_input &input, int nseq, bool only_kmeans) {
  const std::string file = typed_word(input.seq_file);
  std::string lines = "  zorvak " + file + " -mode kmzorvak\n";
  if (only_kmeans) return lines;
  const int quick = quick_mode_max_nseq();
  if (quick < 0 || nseq <= quick) lines += "  zorvak " + file + " -mode quickaln\n";
  // The suffix is joined to the plain file name and typed_word is applied to the whole, so the
  // output path is handled as one word.
  const std::string out = input.seq_file + ".rapsel.fasta_aln";
  return lines + "  zorvak -other_pg rapsel -i " + file + (input.protein ? " -a" : "") + " -b ktup -o " +
         typed_word(out) + "\n";
}

std::string large_set_advice(const Advice_input &input, int nseq, const int *len, int processors) {
  if (nseq < 2) return "";
  // The CPU estimate is shared among the processors, with fewer than one counted as one. 12000 CPU
  // seconds on 16 processors give 750 and count as long; on 32 they give 375 and do not.
  const double seconds = library_cpu_estimate(nseq, len) / std::max(processors, 1);
  const double bytes = library_bytes_estimate(nseq, len);
  const bool costly = seconds >= 600 || bytes >= 2048.0 * 1048576.0;
  // A cheap set still gets a line once it has enough sequences for the k-means mode to be possibly
  // more accurate.
  if (!costly && nseq < KMEANS_MORE_ACCURATE_NSEQ) return "";
  char line[500];
  if (costly)
    snprintf(line, sizeof line,
             "\nThese %d sequences make a long or large run of the default mode: the k-means mode aligns large "
             "sets faster and, from about %d sequences of a family on, may align them more accurately; faster "
             "still, less accurately, the quick mode and the fast aligner (the fastest, last):\n",
             nseq, KMEANS_MORE_ACCURATE_NSEQ);
  else
    snprintf(line, sizeof line,
             "\nThese %d sequences are many for the default mode: from about %d sequences of a family on the "
             "k-means mode may align them more accurately:\n",
             nseq, KMEANS_MORE_ACCURATE_NSEQ);
  // The text for a set that is not costly names the k-means mode alone, so its commands are
  // limited to that mode too.
  return line + large_set_commands(input, nseq, !costly);
}

// Units change at 90 seconds, 90 minutes and 48 hours, so the plural words are not printed with a
// 1: 89 seconds give "89 s", 90 give "2 minutes" and 48 hours give "2 days". Less than a second is
// shown as "1 s".
std::string rough_duration(double seconds) {
  char text[40];
  if (seconds < 90)
    snprintf(text, sizeof text, "%.0f s", std::max(seconds, 1.0));
  else if (seconds < 90 * 60)
    snprintf(text, sizeof text, "%.0f minutes", seconds / 60);
  else if (seconds < 48 * 3600)
    snprintf(text, sizeof text, "%.0f hours", seconds / 3600);
  else
    snprintf(text, sizeof text, "%.0f days", seconds / 86400);
  return text;
}

// The text is one sentence up to its first colon, then the commands a line each, then the rates.
// check_library_memory relies on that colon for its short error line, so the opening must keep it.
std::string library_refusal(const Advice_input &input, int nseq, double need, const std::string &ceiling) {
  char rates[400];
  snprintf(rates, sizeof rates,
           "The fast aligner takes about %g CPU s a sequence: about %s and %s for these %d sequences; without "
           "-b ktup its default BLAST+ finder scores the same on large families at about %g s a sequence: about %s",
           RAPSEL_KTUP_SECONDS_PER_SEQ, rough_duration(RAPSEL_KTUP_SECONDS_PER_SEQ * nseq).c_str(),
           memory_amount(RAPSEL_BYTES_PER_SEQ * nseq).c_str(), nseq, RAPSEL_BLAST_SECONDS_PER_SEQ,
           rough_duration(RAPSEL_BLAST_SECONDS_PER_SEQ * nseq).c_str());
  return "the library of " + std::to_string(nseq) + " sequences would take about " + memory_amount(need) +
         ", more than " + ceiling + " (-ulimit 0 goes on anyway): align a set this large with the k-means mode, " +
         "the most accurate of the modes for large sets, or for speed with the quick mode or the fast aligner " +
         "(the fastest, last):\n" + large_set_commands(input, nseq, false) + rates;
}

// Returns 0 when only the library was wanted and -1 once it is ready for the next phase. Saving
// comes before process_library, so a library saved in the plain form holds its entries before
// relaxation.
int library_phase(Run_state *R) {
  copy_first_fields(R);
  produce_library(R);
  check_library(R);
  set_scoring_fields(R);
  R->CL = choose_extension_mode(text(R, "-extend_mode"), R->CL);
  R->CL->max_n_pair = number(R, "-max_n_pair");
  save_library(R);
  if (number(R, "-lib_only")) return 0;
  process_library(R);
  return -1;
}

// The alignment is read on first use and kept in the run state, so the distance step and later
// callers share one copy. Without "-infile" the process ends.
Alignment *infile_aln(Run_state *R) {
  if (R->infile_aln) return R->infile_aln;
  const char *infile = text(R, "-infile");
  if (!infile[0]) {
    printf_exit(EXIT_FAILURE, stderr,
                "\ndistance_matrix_mode=aln requires an aln passed via the -infile flag [FATAL:%s]", PROGRAM);
  }
  R->infile_aln = main_read_aln(infile, declare_aln(R->S));
  return R->infile_aln;
}

Alignment *take_infile_aln(Run_state *R) {
  Alignment *A = infile_aln(R);
  // Clearing the stored pointer passes ownership to the caller, who may change the alignment
  // freely. A later infile_aln call reads the file anew.
  R->infile_aln = nullptr;
  return A;
}
