// Sequence selection and trimming steps: extraction of named sequences or
// residue ranges, removal by name, emptiness or duplication, pattern search,
// gap-based trimming, trimming and filtering by similarity, and k-means
// cluster files; the activity motif search ("count_misc").
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnfiles/motif_search.h"
#include "alnfiles/profile_files.h"
#include "alnfiles/set_trim.h"
#include "alnutil/gap_trim.h"
#include "alnutil/row_select.h"
#include "alnutil/seq_sets.h"
#include "activity/sar_similarity.h"
#include "formats/format_lists.h"
#include "reformat/reformat_steps.h"
#include "reformat/step_support.h"
#include "formats/seq_input.h"
#include "formats/seq_readers.h"
#include "library/constraint_list.h"
#include "library/lib_filter.h"
#include "msa/child_aln.h"
#include "trees/node_support.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/param_strings.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

// Runs the editing steps that shrink or reorder a data set: a step's words choose sequences,
// residue ranges or filters, and the outcome replaces the alignment and sequence set of the step's
// target. selection_step branches on the step's name and hands the longer jobs to helpers of their
// own. Helpers that build a sequence set pass it to take_set, which derives the alignment from it;
// branches that build an alignment install that first and then rebuild the sequences, so the two
// views stay in step. The activity search has a separate entry that reads two alignments and
// replaces neither. connect_selection_steps has to run before a step can be dispatched here.
bool is(const Reformat_step *s, const char *name) { return strcmp(s->name, name) == 0; }

// The names of a FASTA file given as word 1, else the words; *from_file
// tells which.
std::vector<std::string> name_list(const Reformat_step *s, bool *from_file)
{
  std::vector<std::string> names;
  *from_file = false;
  // Only word 1 is tried as a file, and once it is accepted the words after it are ignored. An
  // unreadable set leaves the list empty with *from_file still true.
  if (s->n > 1 && check_file_exists(s->words[1]) && format_is_fasta(s->words[1])) {
    Sequence *F = get_fasta_sequence(s->words[1], nullptr);
    for (int i = 0; F && i < F->nseq; i++) names.emplace_back(F->name[i]);
    free_sequence(F, -1);
    *from_file = true;
    return names;
  }
  for (int k = 1; k < s->n; k++) names.emplace_back(s->words[k]);
  return names;
}

// The result set becomes the target's sequences, aligned in settings mode.
void take_set(Reformat_step *s, Sequence *S)
{
  // The set goes in first because the alignment is rebuilt from it. Without settings the gap mode
  // falls back to 1.
  replace_target_seq(s, S);
  rebuild_target_aln(s, s->settings ? s->settings->rm_gap : 1);
}

// Joins one to the growing set and releases it, so the caller must not touch one afterwards and
// must carry on with the returned pointer. The callers start with a null set.
Sequence *append(Sequence *to, Sequence *one)
{
  to = add_sequence(one, to, 0);
  free_sequence(one, -1);
  return to;
}

// A start or end word: "#" and "*" read as the default.
int bound_word(const Reformat_step *s, const char *w, int def, int len, const char *what)
{
  // The default is returned before the range check. Callers pass 1 for a start and 0 for an end,
  // so 0 serves as the mark for an end that was not given.
  if (!strcmp(w, "#") || !strcmp(w, "*")) return def;
  if (!is_number(w)) step_fail(s, "the %s %s is not an integer", what, w);
  const int v = atoi(w);
  // Both limits are accepted: with len 20, the words 0 and 20 pass and 21 stops the step.
  if (v < 0 || v > len) step_fail(s, "the %s %s is outside 0..%d", what, w, len);
  return v;
}

void extract_seq(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  const int keep = s->settings ? s->settings->keep_name : 0;
  bool from_file;
  std::vector<std::string> names = name_list(s, &from_file);
  struct Entry {
    std::string name;
    int start, end;
  };
  std::vector<Entry> entries;
  // A name file or a single word asks for whole sequences, written as start 1 and end 0. Anything
  // longer is read as triplets.
  if (from_file || s->n == 2) {
    for (const std::string &n : names) entries.push_back({n, 1, 0});
  } else {
    // s->n also counts the step's own name, hence the minus one. With n = 7 there are six words,
    // two triplets, and the loop below starts them at k = 1 and k = 4. With no words at all the
    // test passes, and the step fails later for having extracted nothing.
    if ((s->n - 1) % 3 != 0) step_fail(s, "needs a name list, or triplets of name, start and end");
    for (int k = 1; k + 2 < s->n; k += 3) {
      const int start = bound_word(s, s->words[k + 1], 1, A->len_aln, "start");
      const int end = bound_word(s, s->words[k + 2], 0, A->len_aln, "end");
      // An end of 0 means no end was given, so it is exempt from the order check.
      if (end != 0 && end < start) step_fail(s, "the end %d is before the start %d", end, start);
      entries.push_back({s->words[k], start, end});
    }
  }
  Sequence *R = nullptr;
  for (const Entry &e : entries) {
    // As a name, either sign stands for all rows of the alignment, each cut to the same range.
    if (e.name == "#" || e.name == "*") {
      for (int i = 0; i < A->nseq; i++) {
        char number[16];
        snprintf(number, sizeof number, "%d", i + 1);
        Sequence *one = extract_one_seq(A->name[i], e.start, e.end, A, keep);
        // Rows left without residues in the range are dropped, except the first row, which is kept
        // even then.
        if (i > 0 && count_n_res_in_array(one->seq[0], -1) == 0) {
          free_sequence(one, -1);
          continue;
        }
        R = append(R, one);
      }
    } else {
      R = append(R, extract_one_seq(e.name.c_str(), e.start, e.end, A, keep));
    }
  }
  if (!R) step_fail(s, "extracted nothing");
  take_set(s, R);
}

void ls_extract_seq(Reformat_step *s)
{
  Sequence *S = s->target->S;
  if (!S) rebuild_target_seq(s), S = s->target->S;
  bool from_file;
  std::vector<std::string> names = name_list(s, &from_file);
  // These pointers refer to the strings held in names, which must therefore stay unchanged until
  // the search below is over.
  std::vector<const char *> sorted;
  for (const std::string &n : names) sorted.push_back(n.c_str());
  // bsearch needs the same order as the sort, so both use ls_compare. Sorting the list does not
  // affect the result, which follows the order of the set.
  qsort(sorted.data(), sorted.size(), sizeof(char *), ls_compare);
  // the set without the others (duplicate_sequence leaves out a sequence
  // without residue string)
  Sequence *C = duplicate_sequence(S);
  for (int i = 0; i < C->nseq; i++) {
    const char *key = C->name[i];
    // With an empty list nothing is searched and no sequence is spared from the blanking below.
    if (!sorted.empty() && bsearch(&key, sorted.data(), sorted.size(), sizeof(char *), ls_compare)) continue;
    // A null residue string marks the sequence for omission by the next duplicate_sequence. The
    // marking is done on the copy C, so S stays whole until take_set.
    vfree(C->seq[i]);
    C->seq[i] = nullptr;
  }
  Sequence *R = duplicate_sequence(C);
  free_sequence(C, -1);
  take_set(s, R);
}

// The target library keeps only the entries between the sequences of the
// file of word 1, renumbered over them.
void extract_lib_list(Reformat_step *s)
{
  Constraint_list *CL = s->target->CL;
  if (!CL) step_fail(s, "needs a library input (-in with -input zv_lib)");
  const char *file = step_word(s, 1);
  if (!file || !file[0] || !check_file_exists(file)) step_fail(s, "needs a sequence file, not '%s'", file ? file : "");
  Sequence *L = main_read_seq(file);
  if (!L) step_fail(s, "could not read the sequences of %s", file);
  s->target->CL = constraint_list2sub_constraint_list(CL, L);
  free_sequence(L, -1);
  bool shared = false;
  // Another data set may point to the same library, so the old one is freed only if none of the
  // three still holds it. The target already has its new library here and no longer counts as a
  // holder.
  for (const Sequence_data_struc *D : {s->first, s->second, s->score}) shared = shared || (D && D->CL == CL);
  if (!shared) free_constraint_list(CL);
}

void extract_seq_list(Reformat_step *s)
{
  if (s->target->CL) return extract_lib_list(s);
  Alignment *A = step_aln(s);
  bool from_file;
  std::vector<std::string> names = name_list(s, &from_file);
  // An empty list ends the whole run quietly with status 0, as does a list of which no name is
  // found. extract_seq reports a failure instead.
  if (names.empty()) exit(0);
  Sequence *S = s->target->S;
  Sequence *R = nullptr;
  for (const std::string &n : names) {
    // Unknown names are only warned about and skipped. Without a sequence set this happens to each
    // name.
    if (!S || name_is_in_list(n.c_str(), S->name, S->nseq, 100) < 0) {
      fprintf(stderr, "WARNING: %s could not be extracted\n", n.c_str());
      continue;
    }
    HERE("%s", n.c_str());
    // The last argument is fixed at 1 here, whatever the keep_name setting says.
    R = append(R, extract_one_seq(n.c_str(), 1, 0, A, 1));
  }
  if (!R) exit(0);
  take_set(s, R);
}

void remove_seq(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  Sequence *S = s->target->S;
  if (!S) rebuild_target_seq(s), S = s->target->S;
  Sequence *C = duplicate_sequence(S);
  std::unordered_set<std::string> kept;
  // Rows and sequences are paired by index, and the smaller count bounds the walk.
  for (int i = 0; i < A->nseq && i < C->nseq; i++) {
    std::string residues = C->seq[i] ? C->seq[i] : "";
    ungap(&residues[0]);
    // ungap shortens the text inside the string's buffer without changing the string's size: "---"
    // still has size 3 afterwards. The first character has to be tested, since residues.empty()
    // would be false.
    const bool empty = residues.c_str()[0] == '\0';
    for (int k = 1; k < s->n; k++) {
      const char *w = s->words[k];
      bool removed = false;
      if (!strcmp(w, C->name[i])) {
        removed = true;
      } else if (!strcmp(w, "empty")) {
        if (empty) {
          fprintf(stderr,
                  "WARNING: Sequence %s does not contain any residue: automatically removed from the set "
                  "[WARNING:%s]\n",
                  C->name[i], PROGRAM);
          removed = true;
        }
      } else if (!strcmp(w, "unique")) {
        // The first sequence of a name is recorded and later ones are removed: of a, b, a the
        // third goes. A first occurrence moves on to the next word, so it can still be removed by
        // another criterion.
        if (kept.count(C->name[i])) {
          removed = true;
        } else {
          kept.insert(C->name[i]);
          continue;
        }
      } else {
        continue;
      }
      if (removed) {
        vfree(C->seq[i]);
        C->seq[i] = nullptr;
      }
      break;
    }
  }
  Sequence *R = duplicate_sequence(C);
  free_sequence(C, -1);
  take_set(s, R);
}

// One representative per group of the tree; the group files get temporary
// names so that nothing is written beside the user's files.
void trim_by_tree_groups(Reformat_step *s, Alignment *A)
{
  const char *what = step_word(s, 1);
  if (!what || (strcmp(what, "NSEQ") && strcmp(what, "MINID"))) {
    fprintf(stderr, "\nTrimZV2 <NSEQ | MINID>  <number sequences| minimum identity> (<matrix>)\n");
    myexit(1);
  }
  const char *matrix = s->n == 3 ? "idmat" : step_word(s, 3);
  const int value = step_int(s, 2, 0);
  // The sign carries the mode to tree2Ngroup: NSEQ 10 becomes 10 and MINID 40 becomes -40. Zero
  // cannot express either, which is why a null result is reported as a missing non-zero number.
  const int N = strcmp(what, "NSEQ") == 0 ? value : -value;
  const char *file = tree2Ngroup(A, s->other ? s->other->T : nullptr, N, vtmpnam(nullptr), matrix ? matrix : "idmat");
  if (!file) step_fail(s, "needs a non-zero number");
  std::string groups;
  char *text = file2string(file);
  // Each line starting with ">" keeps its text from the first blank on, while the name before it
  // is replaced: ">g1 s1 s2" becomes ">", a temporary name, then " s1 s2". Other lines are
  // dropped.
  for (const char *line = text; line && *line;) {
    const char *end = strchr(line, '\n');
    std::string l(line, end ? (size_t)(end - line) : strlen(line));
    line = end ? end + 1 : line + l.size();
    if (l.empty() || l[0] != '>') continue;
    const size_t blank = l.find(' ');
    groups += std::string(">") + vtmpnam(nullptr) + (blank == std::string::npos ? "" : l.substr(blank)) + "\n";
  }
  vfree(text);
  // The rewritten groups go back under the same file name, because both calls below read their
  // groups from it.
  FILE *fp = vfopen(file, "w");
  fputs(groups.c_str(), fp);
  vfclose(fp);
  Alignment *copy = copy_aln(A, nullptr);
  char *items[] = {const_cast<char *>(file)};
  aln2sub_aln_file(copy, 1, items);
  free_aln(copy);
  Alignment *R = aln2sub_seq(A, 1, items);
  std::vector<char *> names;
  for (int i = 0; i < R->nseq; i++) names.push_back(R->name[i]);
  // The names point into R, so the rows must be taken from A before R is freed. R serves only to
  // tell which sequences were chosen.
  Alignment *kept = extract_sub_aln2(A, (int)names.size(), names.data());
  free_sequence(free_aln(R), -1);
  vremove(file);
  replace_target_aln(s, kept);
}

void selection_step(Reformat_step *s)
{
  // Flips the setting between 0 and 1 for the steps that follow, so giving it twice restores the
  // first state. No alignment is needed.
  if (is(s, "keep_name")) {
    s->settings->keep_name = 1 - s->settings->keep_name;
    return;
  }
  if (is(s, "extract")) {
    if (!s->settings->coor_file) step_fail(s, "needs a coordinate file given with -coor");
    Sequence *coor = get_pir_sequence(s->settings->coor_file, nullptr);
    if (!coor) step_fail(s, "could not read the coordinate file %s", s->settings->coor_file);
    if (!s->target->S) rebuild_target_seq(s);
    Sequence *R = extract_sub_seq(coor, s->target->S);
    free_sequence(coor, -1);
    take_set(s, R);
    return;
  }
  if (is(s, "extract_seq")) return extract_seq(s);
  if (is(s, "ls_extract_seq")) return ls_extract_seq(s);
  if (is(s, "extract_seq_list")) return extract_seq_list(s);
  if (is(s, "remove_seq") || is(s, "rm_seq")) return remove_seq(s);
  if (is(s, "extract_lib_list")) return extract_lib_list(s);
  // The steps above fetch their own input, since a library step may have no alignment. Those below
  // all work on A.
  Alignment *A = step_aln(s);
  if (is(s, "grep")) {
    // The pointer is cleared before the call so that the target never holds a freed alignment. The
    // result is then assigned directly, there being no old alignment left to replace.
    if (s->target->A == A) s->target->A = nullptr;  // grep_seq frees A
    const char *pattern = step_word(s, 3);
    Alignment *R = grep_seq(A, step_word(s, 1), step_word(s, 2), pattern);
    if (!R)
      printf_exit(1, stderr, "\nERROR: +grep %s %s %s leaves no sequence: nothing to write [FATAL:%s]\n",
                  step_word(s, 1), step_word(s, 2), pattern ? pattern : "", PROGRAM);
    s->target->A = R;
    rebuild_target_seq(s);
  } else if (is(s, "gap_trim")) {
    const int p = s->n > 1 ? step_checked_int(s, 1, "the percentage", 0, 100) : 0;
    replace_target_aln(s, gap_trim(A, p));
    rebuild_target_seq(s);
  } else if (is(s, "trim")) {
    // the end filter ("_F") frees the alignment it is given: give it a copy
    const std::string param = std::string("_") + (step_word(s, 1) ? step_word(s, 1) : "") + "_";
    int end_filter = 0;
    strget_param(param.c_str(), "_F", "0", "%d", &end_filter);
    Alignment *W = copy_aln(A, nullptr);
    Alignment *R = simple_trimseq(W, s->other ? s->other->A : nullptr, step_word(s, 1), step_word(s, 2), nullptr);
    // Without the end filter the copy still belongs to this branch and is freed here. With it, the
    // copy is already gone and a second free would corrupt memory.
    if (end_filter <= 0) free_aln(W);
    replace_target_aln(s, R);
    rebuild_target_seq(s);
  } else if (is(s, "sim_filter")) {
    replace_target_aln(s, sim_filter(A, step_word(s, 1), s->n >= 3 ? step_word(s, 2) : nullptr));
    rebuild_target_seq(s);
  } else if (is(s, "seq2filter")) {
    // The full int range is allowed, so negative bounds are accepted too.
    const int lo = step_checked_int(s, 1, "the minimum", INT_MIN, INT_MAX);
    const int hi = step_checked_int(s, 2, "the maximum", INT_MIN, INT_MAX);
    if (!s->target->S) rebuild_target_seq(s);
    replace_target_seq(s, seq2filter(s->target->S, lo, hi));
  } else if (is(s, "master_trim")) {
    if (!s->target->S) rebuild_target_seq(s);
    replace_target_aln(s, master_trimseq(A, s->target->S, step_word(s, 1)));
    rebuild_target_seq(s);
  } else if (is(s, "trimZV")) {
    if (!s->target->S) rebuild_target_seq(s);
    replace_target_aln(s, zv_trimseq(A, s->target->S, step_word(s, 1)));
    rebuild_target_seq(s);
  } else if (is(s, "trimZV2")) {
    trim_by_tree_groups(s, A);
  } else if (is(s, "kmeans")) {
    // A missing count reads as 0 and leads to the usage message. The target itself is not replaced
    // by this step.
    const int k = step_int(s, 1, 0);
    if (k <= 0) {
      fprintf_error(stderr, "-kmeans <nclusters> <mode:diaa|triaa> <outputname>");
      myexit(1);
    }
    km_seq(A, k, step_word(s, 2), step_word(s, 3));
  }
}

// "count_misc": the activity motif search of the target alignment against
// the activity alignment given second (one row per sequence).
void activity_step(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  Alignment *SAR = s->other ? s->other->A : nullptr;
  if (!SAR) step_fail(s, "needs an activity alignment as the second input");
  // Activity rows are matched to sequences by position, so the counts must agree. Names are not
  // compared here.
  if (SAR->nseq != A->nseq)
    step_fail(s, "the activity alignment has %d rows for %d sequences", SAR->nseq, A->nseq);
  // The delta function has to be registered before count_misc starts.
  connect_sar_delta(sar_aln2delta);
  count_misc(A, SAR);
}

}  // namespace

void connect_selection_steps()
{
  set_reformat_step_family(REFORMAT_ACTIVITY, activity_step);
  // Selection steps run inside run_keeping_case, whereas the activity step is registered bare.
  set_reformat_step_family(REFORMAT_SELECTION, [](Reformat_step *s) { run_keeping_case(s, selection_step); });
  // The trimming code receives its aligner as a callback, with the last two arguments of
  // very_fast_aln fixed at 0 and null.
  set_trim_quick_aligner([](Alignment *A) { return very_fast_aln(A, 0, nullptr); });
}
