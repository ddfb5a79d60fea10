// Over-alignment steps and output of the reformatting tool.
#include "reformat/overaln_steps.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnfiles/overaln.h"
#include "alnutil/gene_exons.h"
#include "alnutil/residue_filters.h"
#include "alnutil/score_queries.h"
#include "formats/aln_readers.h"
#include "formats/aln_writers.h"
#include "reformat/reformat_actions.h"
#include "reformat/step_support.h"
#include "formats/seq_input.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "system/var_store.h"

namespace {

// Cleans alignments and scores the result, for one alignment, a list of file pairs or a grid of
// settings, and as an output form. overaln_step picks the job by name: clean_target changes the
// target and returns, while the comparing and list jobs print their figures and end the run.
// Settings gather in a zeroed OveralnP from step words, run variables or both. Exon marks, where
// found, switch the model from fsa1 to fsa2. Text settings keep at most 19 characters, the
// twentieth byte being the terminator.
void set_text(char *field, const std::string &text) { snprintf(field, 20, "%s", text.c_str()); }

// An unset variable leaves the field as it was, so a zero or a step word already stored there
// survives.
void take_int_variable(const char *name, int *field)
{
  if (int_variable_isset(name)) *field = get_int_variable(name);
}

void take_variables(OveralnP *P)
{
  take_int_variable("overaln_threshold", &P->threshold);
  take_int_variable("overaln_target", &P->target);
  take_int_variable("overaln_P1", &P->p1);
  take_int_variable("overaln_P2", &P->p2);
  take_int_variable("overaln_P3", &P->p3);
  take_int_variable("overaln_P4", &P->p4);
}

// Marks A with the exon boundaries of ref, else of the "exon_boundaries"
// file; false when there are none.
bool mark_exons(Alignment *A, Alignment *ref)
{
  if (ref) {
    mark_exon_boundaries(A, ref);
    return true;
  }
  if (!string_variable_isset("exon_boundaries")) return false;
  const char *file = get_string_variable("exon_boundaries");
  Sequence *S = main_read_seq(file);
  if (!S) printf_exit(1, stderr, "\nERROR: cannot read the exon boundaries in %s [FATAL:%s]\n", file, PROGRAM);
  Alignment *E = seq2aln(S, nullptr, 0);
  mark_exon_boundaries(A, E);
  // E was built from S, and free_aln does not release the set, so the alignment goes first and S
  // by its own call.
  free_aln(E);
  free_sequence(S, -1);
  return true;
}

void clean_target(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  const bool exons = mark_exons(A, s->other ? s->other->A : nullptr);
  const std::string mode = s->n > 1 ? step_word(s, 1) : "lower";
  // A mode with the letter h in it, such as help, prints a usage line and ends the run; lower,
  // unalign and unalign2 have none.
  if (mode.find('h') != std::string::npos) {
    fprintf(stdout, "aln2unalign lower|number|unalign|uanlign2 F P1 P2 P3 T\n");
    myexit(0);
  }
  OveralnP P{};
  set_text(P.mode, mode);
  P.threshold = step_int(s, 2, 0);
  P.target = step_int(s, 3, 0);
  P.p1 = step_int(s, 4, 0);
  P.p2 = step_int(s, 5, 0);
  P.p3 = step_int(s, 6, 0);
  P.p4 = step_int(s, 7, 0);
  // Read after the words, so these two variables win: word 2 as 5 with overaln_threshold at 3
  // cleans with 3. p1 to p4 come from the words alone.
  take_int_variable("overaln_threshold", &P.threshold);
  take_int_variable("overaln_target", &P.target);
  set_text(P.model, exons ? "fsa2" : "fsa1");
  replace_target_aln(s, aln2clean_pw_aln(A, &P));
}

void compare_with_cleaned(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  Alignment *other = step_other_aln(s);
  Alignment *G = aln2gap_cache(A, 0);
  filter_aln_upper_lower(A, G, 0, 0);
  free_aln(G);
  const std::string mode = string_variable_isset("overaln_mode") ? get_string_variable("overaln_mode") : "lower";
  // lower must match whole, but any text containing unalign passes, so unalign2 does too.
  if (mode != "lower" && mode.find("unalign") == std::string::npos)
    printf_exit(1, stderr, "\nERROR: unknown overal_mode in overal output [%s] [FATAL:%s]", mode.c_str(), PROGRAM);
  OveralnP P{};
  set_text(P.mode, mode);
  take_variables(&P);
  // The cleaned alignment takes the place of the other data set's, which may be freed by this;
  // from here on it is read through s->other->A, not through the old pointer.
  replace_data_aln(s, s->other, aln2clean_pw_aln(other, &P));
  float *r = aln2pred(A, s->other->A, "case_l_");
  fprintf(stdout, "sn %.2f sp %.2f re %.2f\n", r[0], r[1], r[2]);
  vfree(r);
  myexit(0);
}

using Aln_pair = std::pair<Alignment *, Alignment *>;

Alignment *read_listed(const char *file)
{
  Alignment *A = main_read_aln(file, nullptr);
  if (!A) printf_exit(1, stderr, "\nERROR: %s is not a readable alignment [FATAL:%s]\n", file, PROGRAM);
  return A;
}

// The pairs (i-th file of the target's names, i-th of the other's).
std::vector<Aln_pair> read_pairs(Reformat_step *s)
{
  Alignment *first = step_aln(s), *second = step_other_aln(s);
  // Checked before loading, as the loop indexes both name lists with the first one's count.
  if (first->nseq != second->nseq)
    step_fail(s, "the two lists of alignment files differ in length (%d and %d)", first->nseq, second->nseq);
  std::vector<Aln_pair> pairs;
  for (int i = 0; i < first->nseq; i++) pairs.emplace_back(read_listed(first->name[i]), read_listed(second->name[i]));
  return pairs;
}

// free_aln hands back the sequence set, which is released in turn. The vector keeps its stale
// pointers and must not be used afterwards.
void free_pairs(std::vector<Aln_pair> &pairs)
{
  for (Aln_pair &p : pairs) {
    free_sequence(free_aln(p.first), -1);
    free_sequence(free_aln(p.second), -1);
  }
}

// Filled by position in braces, so reordering the fields would silently swap settings in both
// callers.
struct Grid_point {
  int threshold, target, p1, p2, p3;
};

// Sums of sn, sp and re over the pairs; with print, one line per pair.
std::vector<double> evaluate_pairs(std::vector<Aln_pair> &pairs, const Grid_point &g, bool print)
{
  std::vector<double> sum(3, 0.0);
  for (size_t i = 0; i < pairs.size(); i++) {
    float *r = analyze_overaln(pairs[i].first, pairs[i].second, "_case_l_", g.threshold, g.target, g.p1, g.p2, g.p3);
    if (print)
      fprintf(stdout, "\n%d: sn: %.2f sp: %.2f re: %.2f F: %d P: %d P2: %d T: %d", (int)i, r[0], r[1], r[2], g.target,
              g.p1, g.p2, g.threshold);
    for (int k = 0; k < 3; k++) sum[(size_t)k] += r[k];
    vfree(r);
  }
  return sum;
}

void evaluate_list(Reformat_step *s)
{
  HERE("F P1 P2 P3 T");
  const Grid_point g{step_int(s, 1, 0), step_int(s, 2, 0), step_int(s, 3, 0), step_int(s, 4, 0), step_int(s, 5, 0)};
  std::vector<Aln_pair> pairs = read_pairs(s);
  std::vector<double> sum = evaluate_pairs(pairs, g, true);
  const double n = (double)pairs.size();
  fprintf(stdout, "\nTOT: sn: %.2f sp: %.2f re: %.2f F: %d P: %d P2: %d T: %d", sum[0] / n, sum[1] / n, sum[2] / n,
          g.target, g.p1, g.p2, g.threshold);
  free_pairs(pairs);
  myexit(0);
}

// Tries 9 targets, 3 values of p1, 3 thresholds and 9 values of p2, 729 settings in all, with p3
// held at 0. The pairs are loaded once and serve every setting.
void scan_list(Reformat_step *s)
{
  const std::string file = s->n > 1 ? step_word(s, 1) : "scan_results.txt";
  fprintf(stdout, "SCAN Results will be ouput in %s\n", file.c_str());
  std::vector<Aln_pair> pairs = read_pairs(s);
  const double n = (double)pairs.size();
  for (int target = 32; target <= 40; target++)
    for (int p1 = 90; p1 <= 100; p1 += 5)
      for (int threshold = 1; threshold <= 3; threshold++)
        for (int p2 = 0; p2 <= 40; p2 += 5) {
          std::vector<double> sum = evaluate_pairs(pairs, Grid_point{threshold, target, p1, p2, 0}, false);
          char line[300];
          snprintf(line, sizeof line, "\nTOT: sn: %.2f sp: %.2f re: %.2f P: %d P2: %d P3: %d T: %d F: %d", sum[0] / n,
                   sum[1] / n, sum[2] / n, p1, p2, 0, threshold, target);
          // Opened for appending and closed again per setting, so finished lines are in the file
          // even if the scan stops early; lines from an earlier run stay above them.
          FILE *fp = vfopen(file.c_str(), "a");
          fputs(line, fp);
          fputs(line, stderr);
          vfclose(fp);
        }
  free_pairs(pairs);
  myexit(0);
}

void overaln_step(Reformat_step *s)
{
  const std::string name = s->name;
  if (name == "aln2overaln" || name == "overaln_param") clean_target(s);
  else if (name == "overaln") compare_with_cleaned(s);
  else if (name == "overaln_list") evaluate_list(s);
  else if (name == "overaln_list_scan") scan_list(s);
  else step_not_built(s, name.c_str());
}

}  // namespace

void connect_overaln_steps() { set_reformat_step_family(REFORMAT_OVERALN, overaln_step); }

void output_overaln(Sequence_data_struc *second, Alignment *A, const std::string &name, const char *file)
{
  ungap_aln(A);
  // Input case is wiped before exon marking and cleaning see the rows. The cast matters because
  // toupper is undefined for negative char values.
  for (int i = 0; i < A->nseq; i++)
    for (char *p = A->seq_al[i]; *p; p++) *p = (char)toupper((unsigned char)*p);
  const bool exons = mark_exons(A, second ? second->A : nullptr);
  std::string mode;
  // unalign2 is tested before unalign, which it contains; the other way round it could never be
  // chosen by name. A name with none of the three falls back to the variable, then to lower.
  if (name.find("lower") != std::string::npos) mode = "lower";
  else if (name.find("unalign2") != std::string::npos) mode = "unalign2";
  else if (name.find("unalign") != std::string::npos) mode = "unalign";
  else mode = string_variable_isset("overaln_mode") ? get_string_variable("overaln_mode") : "lower";
  // Cut to what set_text can store, so the mode checked here is the one the cleaning gets.
  mode = mode.substr(0, 19);
  if (mode != "lower" && mode != "unalign" && mode != "unalign2")
    printf_exit(1, stderr, "\nERROR: unknown overaln_mode in overaln output [%s] [FATAL:%s]", mode.c_str(), PROGRAM);
  OveralnP P{};
  set_text(P.mode, mode);
  take_variables(&P);
  set_text(P.model, exons ? "fsa2" : "fsa1");
  Alignment *C = aln2clean_pw_aln(A, &P);
  output_generic_clustal_aln(file, C, "zv_clustal");
  free_aln(C);
}
