/*
 * Joins the run's sequences into one long sequence, cuts a domain out of it by coordinates, aligns
 * that domain against the whole and translates the rows back to the original sequences.
 * prepare_cl_for_fennic has to run first for the concatenation: it appends "cats" as the last
 * sequence and sets CL->packed_seq_index, whose presence the other functions take as the sign that
 * "cats" exists. Both drivers then follow one path: extract_domain_with_coordinates,
 * check_domain_rows, a copy, unpack_seq_aln, evaluate_and_write. Scale and gap penalty travel
 * through CL->fennic and CL->gop, so they must be set before the alignment call.
 */
#include "driver/local_domain.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "alnutil/seq_sets.h"
#include "reformat/output_dispatch.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "library/evaluation.h"
#include "library/residue_pairs.h"
#include "library/triplet_scores.h"
#include "msa/pair_dispatch.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"

namespace {

const char *kCats = "cats";

// "cats" is found by position, not by name: it is the last sequence once the packed index is set.
// Sequences appended after it would break this lookup, and before preparation the -1 matches no
// sequence number.
int cats_index(Constraint_list *CL) { return CL->packed_seq_index ? CL->S->nseq - 1 : -1; }

// An empty residue-index block for the sequence just appended to CL->S.
void grow_residue_index(Constraint_list *CL) {
  if (!CL->residue_index) return;
  const int n = CL->S->nseq;
  // The index already has a block for the new last sequence, so nothing is added.
  if (read_array_size(CL->residue_index, sizeof(int **)) >= n) return;
  CL->residue_index = static_cast<int ***>(vrealloc(CL->residue_index, (size_t)n * sizeof(int **)));
  const int len = CL->S->len[n - 1];
  int **block = static_cast<int **>(vcalloc((size_t)len + 2, sizeof(int *)));
  for (int r = 0; r <= len; r++) {
    block[r] = static_cast<int *>(vcalloc(1, sizeof(int)));
    // Slot 0 of a residue's list holds the end of its entries, which start at slot 1. The value 1
    // therefore means an empty list, and loops such as the one in best_window run zero times over
    // it.
    block[r][0] = 1;
  }
  CL->residue_index[n - 1] = block;
}

int residues_in(const char *row) {
  int n = 0;
  for (int k = 0; row[k]; k++) n += !is_gap(row[k]);
  return n;
}

// The run's sequences (without "cats") with their place on the
// concatenation without separators.
void print_sequence_table(Constraint_list *CL) {
  const Sequence *S = CL->S;
  // "cats" is left out of the table, since its length covers all the others.
  const int n = CL->packed_seq_index ? S->nseq - 1 : S->nseq;
  int first = 1;
  for (int s = 0; s < n; s++) {
    fprintf(stderr, "\n\t%15s=> Abs:[%d %d] Rel:[0 %d]", S->name[s], first, first + S->len[s] - 1, S->len[s]);
    first += S->len[s];
  }
  fprintf(stderr, "\n");
}

// Whether the domain (row 0) has a copy: another row that faces at least
// half of its residues with residues. An engine that places the domain
// against gaps and separators, or lets it touch a sequence at one end,
// found no copy of it.
bool domain_matches(const Alignment *D) {
  if (D->nseq < 1) return false;
  const char *domain = D->seq_al[0];
  const int residues = residues_in(domain);
  for (int i = 1; i < D->nseq; i++) {
    int facing = 0;
    for (int c = 0; domain[c] && D->seq_al[i][c]; c++) facing += !is_gap(domain[c]) && !is_gap(D->seq_al[i][c]);
    if (residues > 0 && 2 * facing >= residues) return true;
  }
  return false;
}

// A result the mode can use: every row of one length (engines that only
// score the pair or fill the library leave the rows as they were).
void check_domain_rows(const Alignment *D, Constraint_list *CL) {
  // Row 0, the domain, sets the expected length. With a single row there is nothing to compare and
  // the check passes.
  for (int i = 1; i < D->nseq; i++)
    if (strlen(D->seq_al[i]) != strlen(D->seq_al[0]))
      printf_exit(EXIT_FAILURE, stderr,
                  "\nERROR: -dp_mode %s does not align the domain with the sequences: use an aligning mode such as "
                  "domain_pair_wise [FATAL:%s]\n",
                  CL->dp_mode, PROGRAM);
}

// Engines that hang several local alignments behind the alignment give the
// mode no rows to read.
void check_dp_mode(Constraint_list *CL) {
  char name[501];
  // The lookup works on a local copy of the name, so CL->dp_mode keeps its text for the later
  // messages and for the alignment itself.
  snprintf(name, sizeof name, "%s", CL->dp_mode);
  int kind = 0;
  get_pair_wise_function(CL->pair_wise, name, &kind);
  if (kind == 3)
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: -dp_mode %s gives several local alignments, not one domain alignment: use an aligning "
                "mode such as domain_pair_wise [FATAL:%s]\n",
                CL->dp_mode, PROGRAM);
}

// The best domain window of the first sequence: the one whose residues have
// the most library weight with partners outside it.
std::pair<int, int> best_window(Constraint_list *CL) {
  // Works in two steps: a table of cumulated weights for each residue, then a scan of the windows
  // that needs three lookups a residue instead of a walk through its library entries. The window
  // is returned as a start offset from 0 and a length, {0, 0} when the sequence has 10 residues or
  // fewer.
  const int L = CL->S->len[0];
  int ***index = CL->residue_index;
  int top = 0;
  // The highest partner number fixes the width of the table rows, so every partner met below has a
  // column.
  for (int r = 1; index && r <= L; r++)
    for (int g = 1; g < index[0][r][0]; g += ENTRY_FIELDS) top = std::max(top, index[0][r][g + R2]);
  // below[r][x]: weight of residue r's entries whose partner number is below x
  std::vector<std::vector<long long>> below((size_t)L + 1, std::vector<long long>((size_t)top + 2, 0));
  for (int r = 1; index && r <= L; r++) {
    std::vector<long long> &b = below[(size_t)r];
    // Weights are stored one column to the right so that the running sum excludes the partner x
    // itself. With weight 50 on partner 3 and 20 on partner 7, columns 4 to 7 end up as 50 and
    // column 8 as 70, so the weight below 7 is 50.
    for (int g = 1; g < index[0][r][0]; g += ENTRY_FIELDS) b[(size_t)index[0][r][g + R2] + 1] += index[0][r][g + WE];
    for (size_t x = 1; x < b.size(); x++) b[x] += b[x - 1];
  }
  // The clamp lets a window bound lie beyond the highest partner number: column top + 1 already
  // holds the residue's full weight.
  auto under = [&](int r, int x) { return below[(size_t)r][(size_t)std::clamp(x, 0, top + 1)]; };
  bool any = false;
  long long best = 0;
  std::pair<int, int> win = {0, 0};
  // Windows are 10 to 199 residues long and d is an offset from 0, so a window covers residues d +
  // 1 to d + w. For 12 residues the scan tries offset 0 with lengths 10 and 11, then offset 1 with
  // length 10.
  for (int d = 0; d + 10 < L; d++)
    for (int w = 10; w < 200 && d + w < L; w++) {
      long long score = 0;
      for (int r = d + 1; r <= d + w; r++) score += under(r, d) + (under(r, top + 1) - under(r, d + w + 1));
      // The strict comparison keeps the first of equal windows: the smallest start, then the
      // shortest length. The flag makes the first window count whatever its score.
      if (!any || score > best) best = score, win = {d, w}, any = true;
    }
  return win;
}

void print_prompt(int iteration, const std::string &start_text, int len, int gop, int scale) {
  fprintf(stderr, "\t[ITERATION %3d][START=%s][LEN=%3d][GOPP=%3d][SCALE=%4d]\t", iteration, start_text.c_str(), len,
          gop, scale);
  fprintf(stderr, "Your Choice: ");
}

// One line of the standard input without its newline; false at its end.
bool read_command(std::string &line) {
  // A last line that ends without a newline is still returned as a command; only an end of input
  // with no character before it gives false.
  line.clear();
  int c;
  bool got = false;
  while ((c = fgetc(stdin)) != EOF) {
    got = true;
    if (c == '\n') return true;
    line += (char)c;
  }
  return got;
}

// The evaluation is made afresh for each output and freed here; A stays with the caller.
void evaluate_and_write(Alignment *A, Constraint_list *CL, const char *format, const char *file) {
  Alignment *E = evaluate_domain_aln(A, CL);
  output_format_aln(format, A, E, file);
  free_aln(E);
}

// One state of the command loop. Each command works on a copy of the previous state, so a value
// stays in force until a later command changes it.
struct Settings {
  int len, start, scale, gop;
};

}  // namespace

Constraint_list *prepare_cl_for_fennic(Constraint_list *CL) {
  CL->do_self = 1;
  CL->get_dp_cost = fennic_slow_get_dp_cost;
  CL->evaluate_residue_pair = fennic_residue_pair_extended_list;
  Sequence *S = CL->S;
  int total = 0;
  // Each sequence takes its residues plus one separator. The index gets one row more because
  // positions count from 1 and row 0 stands for no position.
  for (int s = 0; s < S->nseq; s++) total += S->len[s] + 1;
  int **packed = declare_int(total + 1, 2);
  std::string cat;
  cat.reserve((size_t)total);
  for (int s = 0; s < S->nseq; s++) {
    for (int r = 0; r < S->len[s]; r++) {
      cat += S->seq[s][r];
      // The character is appended first, so cat.size() is already its position from 1. Sequences
      // "ABC" and "DE" give "ABCXDEX": position 5 maps to sequence 1, residue 1, and positions 4
      // and 7 are separators.
      packed[cat.size()][0] = s;
      packed[cat.size()][1] = r + 1;
    }
    cat += 'X';
    packed[cat.size()][0] = UNDEFINED;
    packed[cat.size()][1] = 0;
  }
  char *seqs[] = {&cat[0]};
  char name[8];
  // The sequence builder takes modifiable strings, hence the local copy of the constant name.
  snprintf(name, sizeof name, "%s", kCats);
  char *names[] = {name};
  Sequence *C = fill_sequence_struc(1, seqs, names, nullptr);
  CL->S = add_sequence(C, S, 0);
  free_sequence(C, -1);
  // Must come after CL->S has been replaced, because the new block is sized from the last sequence
  // of the set. Without it a lookup for "cats" would run past the end of the residue index.
  grow_residue_index(CL);
  free_int(CL->packed_seq_index, -1);
  CL->packed_seq_index = packed;
  return CL;
}

// Translates positions on "cats" into residues of the joined sequences before asking the library,
// which has no entries of its own for "cats". In "ABCXDEX", positions 5 and 2 become residue 1 of
// sequence 1 and residue 2 of sequence 0, and are then swapped so that the lower sequence number
// comes first.
int fennic_residue_pair_extended_list(Constraint_list *CL, int s1, int r1, int s2, int r2) {
  int **P = CL->packed_seq_index;
  // positions on the concatenated sequence refer back to the joined ones
  if (P && s1 == s2 && s1 == cats_index(CL)) {
    const long rows = read_array_size(P, sizeof(int *));
    if (r1 < 1 || r2 < 1 || r1 >= rows || r2 >= rows) return UNDEFINED;
    // A separator pairs with nothing, which keeps it from being scored as a residue.
    if (P[r1][0] == UNDEFINED || P[r2][0] == UNDEFINED) return UNDEFINED;
    const int t1 = P[r1][0], q1 = P[r1][1], t2 = P[r2][0], q2 = P[r2][1];
    s1 = t1, r1 = q1, s2 = t2, r2 = q2;
  }
  // A residue facing itself gets no score; otherwise the domain's own place on "cats" would be
  // scored as a match with itself.
  if (s1 == s2 && r1 == r2) return UNDEFINED;
  if (s1 > s2) std::swap(s1, s2), std::swap(r1, r2);
  return residue_pair_extended_list(CL, s1, r1, s2, r2);
}

int fennic_slow_get_dp_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2,
                            int *list2, int col2, Constraint_list *CL) {
  const int v = slow_get_dp_cost(A, pos1, ns1, list1, col1, pos2, ns2, list2, col2, CL);
  // The undefined marker has to pass unchanged: with the scale added it would look like an
  // ordinary score. Defined scores are shifted by the scale, so with scale -10 a column of 35
  // counts 25 and one of 8 counts -2.
  if (v == UNDEFINED) return UNDEFINED;
  return v + (CL->fennic ? CL->fennic->scale : 0);
}

Alignment *extract_domain_with_coordinates(Alignment *, int start, int len, Constraint_list *CL) {
  // A negative length counts backwards and includes the start: start 50 with length -10 becomes
  // start 41 with length 10, offsets 41 to 50.
  if (len < 0) {
    start = start + len + 1;
    len = -len;
  }
  if (start < 0) return nullptr;
  Sequence *S = CL->S;
  if (!S || S->nseq < 1) return nullptr;
  const int ref = CL->packed_seq_index ? S->nseq - 1 : 0;
  // The sum is made in long so that large coordinates cannot overflow int and slip past the bound.
  if ((long)start + len > S->len[ref]) return nullptr;
  Alignment *A = add_seq2aln(CL, nullptr, S);
  std::string cut(A->seq_al[0] + start, (size_t)len);
  // Refuses a domain that would span two sequences, since "X" is the separator. An "X" or "x" that
  // belongs to a sequence itself is refused in the same way.
  if (cut.find_first_of("Xx") != std::string::npos) {
    free_aln(A);
    return nullptr;
  }
  memcpy(A->seq_al[0], cut.c_str(), cut.size() + 1);
  A->len_aln = len;
  A->len[0] = len;
  // The offset from 0 is recorded with the row: unpack_seq_aln adds 1 to it to find the row's
  // first position in the packed index.
  A->order[0][1] = start;
  return add_seq2aln(CL, A, S);
}

// Changes A in place and returns the same pointer, so callers may ignore the result. For
// "ABCXDEX", a row "BCXD" at offset 1 becomes "BC--" on sequence 0 from residue 2 and "---D" on
// sequence 1 from residue 1. Without a packed index A is left as it is.
Alignment *unpack_seq_aln(Alignment *A, Constraint_list *CL) {
  int **P = CL->packed_seq_index;
  if (!A || !P) return A;
  const long rows = read_array_size(P, sizeof(int *));
  // One output row per stretch of a run's sequence: a row that crosses
  // separators (the concatenated sequence aligned by a global engine) is
  // cut at them, and the separators become gaps.
  struct Stretch {
    int s, first, residues;
    std::string row;
    int source;
  };
  std::vector<Stretch> out;
  bool split = false;
  for (int i = 0; i < A->nseq; i++) {
    const int k = A->order[i][1] + 1;
    // A row whose offset lies outside the index cannot be translated. It is carried along with
    // sequence -1 and keeps its name and order.
    if (k < 1 || k >= rows) {
      out.push_back({-1, 0, 0, A->seq_al[i], i});
      continue;
    }
    const std::string row = A->seq_al[i];
    const size_t first_out = out.size();
    int pos = k;
    for (size_t c = 0; c < row.size(); c++) {
      if (is_gap(row[c])) continue;
      // Only residues and separators advance the position; gaps do not exist on the concatenated
      // sequence.
      const int here = pos++;
      if (here >= rows || P[here][0] == UNDEFINED) {
        split = true;
        continue;
      }
      // A new stretch starts at the row's first residue and whenever the sequence changes. It is
      // as wide as the whole row and filled with gaps, so its residues stay in their original
      // columns.
      if (out.size() == first_out || out.back().s != P[here][0]) {
        if (out.size() > first_out) split = true;
        out.push_back({P[here][0], P[here][1], 0, std::string(row.size(), '-'), i});
      }
      out.back().row[c] = row[c];
      out.back().residues++;
    }
    // a row without residues keeps the place its offset names
    if (out.size() == first_out) {
      if (P[k][0] == UNDEFINED) out.push_back({-1, 0, 0, row, i});
      else out.push_back({P[k][0], P[k][1], 0, row, i});
    }
  }
  // Without a split each row gave exactly one stretch, so the rows already stand in the right
  // places and only their names and order need updating below.
  if (split) {
    size_t width = 0;
    for (const Stretch &t : out) width = std::max(width, t.row.size());
    // The rows are written over in place and their number may grow, so names and order are read
    // from a copy. Otherwise a row split in two would overwrite its successor's name before that
    // was used.
    Alignment *B = copy_aln(A, nullptr);
    realloc_aln2(A, std::max(A->max_n_seq, (int)out.size()), (int)width + 1);
    for (size_t n = 0; n < out.size(); n++) {
      const int i = (int)n, from = out[n].source;
      Stretch &t = out[n];
      // Every row is padded to the widest one, which keeps the rows of equal length.
      t.row.resize(width, '-');
      memcpy(A->seq_al[i], t.row.c_str(), width + 1);
      snprintf(A->name[i], 101, "%s", B->name[from]);
      for (int f = 0; f < 5; f++) A->order[i][f] = B->order[from][f];
      A->len[i] = residues_in(A->seq_al[i]);
    }
    free_aln(B);
    A->nseq = (int)out.size();
    A->len_aln = (int)width;
  }
  for (size_t n = 0; n < out.size(); n++) {
    const Stretch &t = out[n];
    if (t.s < 0) continue;
    const int i = (int)n;
    A->order[i][0] = t.s;
    A->order[i][1] = t.first - 1;
    // The last residue follows from the first and the residue count: a stretch of 2 residues from
    // residue 2 is named with 2 and 3.
    snprintf(A->name[i], 101, "%s_%d_%d", CL->S->name[t.s], t.first, t.first + residues_in(A->seq_al[i]) - 1);
  }
  return A;
}

Alignment *extract_domain(Constraint_list *CL) {
  Fennic *F = CL->fennic;
  // A length of 0 means that no domain was given: the best window is reported and the run stops,
  // without an alignment.
  if (F->len == 0) {
    const std::pair<int, int> w = best_window(CL);
    fprintf(stderr, "\nStart=%d Len=%d", w.first, w.second);
    myexit(EXIT_FAILURE);
    return nullptr;
  }
  Alignment *D = extract_domain_with_coordinates(nullptr, F->start, F->len, CL);
  // a weaker scale lets more columns pay; at 0 the search stops
  while (D && D->nseq == 0 && F->scale != 0) {
    free_aln(D);
    // The cast cuts towards zero, so the search always ends: -10 goes to -9, -8, -7 and so on down
    // to -1, then 0. The reduced scale stays in the record, where fennic_slow_get_dp_cost reads it
    // on the next attempt.
    F->scale = (int)(F->scale * 0.9);
    D = extract_domain_with_coordinates(nullptr, F->start, F->len, CL);
  }
  if (!D) {
    fprintf(stderr, "\nERROR: ILLEGAL COORDINATES! SEQUENCE BOUNDARY CROSSED\n");
    print_sequence_table(CL);
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: no domain at -start %d -len %d [FATAL:%s]\n", F->start, F->len,
                PROGRAM);
    return nullptr;
  }
  // Reached only with scale 0, because the loop above goes on while there are no rows and the
  // scale is not 0. Here a missing match is a warning and a null result, while refused coordinates
  // end the run.
  if (D->nseq == 0) {
    add_warning(stderr, "\nWARNING: NO MATCH FOUND for the domain at -start %d -len %d, even with scale 0\n", F->start,
                F->len);
    free_aln(D);
    return nullptr;
  }
  // Has to precede the unpacking, which would pad rows of unequal length to one width and hide
  // that the engine did not align them.
  check_domain_rows(D, CL);
  Alignment *C = copy_aln(D, nullptr);
  free_aln(D);
  unpack_seq_aln(C, CL);
  // on the run's sequences the separators are gaps
  if (!domain_matches(C))
    add_warning(stderr,
                "the domain at -start %d -len %d matches nothing: -dp_mode %s aligns no copy of it in the "
                "sequences; -dp_mode domain_pair_wise (or -dp_mode given alone) finds its copies",
                F->start, F->len, CL->dp_mode);
  evaluate_and_write(C, CL, "fennic_aln", "stdout");
  return C;
}

Alignment *evaluate_domain_aln(Alignment *A, Constraint_list *CL) {
  // the evaluation finds a row's residues by its name: rows named after
  // their stretch are scored under the name of their sequence
  std::vector<std::string> names(A->name, A->name + A->nseq);
  for (int i = 0; i < A->nseq; i++) {
    const int s = A->order[i][0];
    // Rows whose order names no sequence of the set keep their own name for the evaluation.
    if (s >= 0 && s < CL->S->nseq) snprintf(A->name[i], 101, "%s", CL->S->name[s]);
  }
  Alignment *E = fast_zorvak_evaluate_output(A, CL);
  // The stretch names are put back in both records, so A leaves the call unchanged and the output
  // shows the residue ranges. This relies on E having its rows in A's order.
  for (int i = 0; i < A->nseq; i++) {
    snprintf(A->name[i], 101, "%s", names[i].c_str());
    snprintf(E->name[i], 101, "%s", names[i].c_str());
  }
  return E;
}

Alignment **fennic_aln(Constraint_list *CL) {
  // A caller may come without a record; the new one has length 0, which makes the non-interactive
  // run report the best window.
  if (!CL->fennic) CL->fennic = static_cast<Fennic *>(vcalloc(1, sizeof(Fennic)));
  check_dp_mode(CL);
  Alignment **list = static_cast<Alignment **>(vcalloc(1000, sizeof(Alignment *)));
  // Only the first slot is filled. A null result there reads as an empty list.
  list[0] = CL->fennic->interactive ? interactive_domain_extraction(CL) : extract_domain(CL);
  return list;
}

void print_fennic_interactive_choices(void) {
  const std::string stars(62, '*');
  fprintf(stderr, "%s", stars.c_str());
  fprintf(stderr, "\n******************** FENNIC: %s           ***********", VERSION);
  fprintf(stderr, "\n%s", stars.c_str());
  fprintf(stderr, "\nMENU: Type Flag[number] and Return: ex |10");
  fprintf(stderr, "\n\t|x      -->Set     the  START to x");
  fprintf(stderr, "\n\t           100       start=100 on concatenated sequences");
  fprintf(stderr, "\n\t           human:100 start=100 on human sequence");
  fprintf(stderr, "\n\t>x      -->Set     the  LEN   to x");
  fprintf(stderr, "\n\tGx      -->Set     the  Gap Opening Penalty to x");
  fprintf(stderr, "\n\tCx      -->Set     the  sCale to x");
  fprintf(stderr, "\n\tSname   -->Save    the  Alignment ");
  fprintf(stderr, "\n\tFformat -->Save    the  Alignment Format");
  fprintf(stderr, "\n\treturn  -->Compute the  Alignment");
  fprintf(stderr, "\n\tX       -->eXit\n\n");
}

Alignment *interactive_domain_extraction(Constraint_list *CL) {
  Fennic *F = CL->fennic;
  // Entry 0 holds the settings of the record and each command adds one, so the number shown in the
  // prompt is the count of commands, starting with the empty one that runs first.
  std::vector<Settings> history = {{F->len, F->start, F->scale, CL->gop}};
  std::string start_text = std::to_string(F->start), format = "fennic_aln", command;
  Alignment *last = nullptr;
  print_fennic_interactive_choices();
  // the empty command runs once before the first line
  for (bool more = true; more; more = read_command(command)) {
    const char c = command.empty() ? '\0' : command[0];
    if (c == 'Q' || c == 'X' || c == 'q' || c == 'x') break;
    history.push_back(history.back());
    // This reference stays valid because nothing more is added to the history in this pass. Edits
    // through it become the state that the next command copies.
    Settings &row = history.back();
    const int iteration = (int)history.size() - 1;
    const std::string arg = command.empty() ? "" : command.substr(1);
    if (c == '>') {
      row.len = atoi(arg.c_str());
    } else if (c == '|') {
      start_text = command;
      const size_t colon = arg.find(':');
      // A plain number is taken as the offset from 0 on the concatenated sequence; the form with a
      // name replaces it below.
      row.start = atoi(arg.c_str());
      if (colon != std::string::npos) {
        const std::string name = arg.substr(0, colon);
        const Sequence *S = CL->S;
        const int n = CL->packed_seq_index ? S->nseq - 1 : S->nseq;
        int s = 0, offset = 0;
        while (s < n && name != S->name[s]) offset += S->len[s++] + 1;
        if (s < n) {
          row.start = offset + atoi(arg.c_str() + colon + 1) - 1;
        } else {
          fprintf(stderr, "\n\tERROR: %s NOT in Sequence Set", name.c_str());
          start_text = "|" + name;
          row.start = atoi(name.c_str());
        }
      }
    } else if (c == 'C' || c == 'c') {
      row.scale = atoi(arg.c_str());
    } else if (c == 'G' || c == 'g') {
      row.gop = CL->gop = atoi(arg.c_str());
    } else if (c == 'F' || c == 'f') {
      if (is_out_format_list(arg.c_str())) format = arg;
      else fprintf(stderr, "\n\tERROR: %s is not an output format\n", arg.c_str());
    } else if (c == 'S' || c == 's') {
      const std::string file = arg.empty() ? "default.domain_aln." + std::to_string(iteration) : arg;
      if (!last) {
        fprintf(stderr, "\n\tERROR: no alignment to save yet\n");
      } else {
        evaluate_and_write(last, CL, format.c_str(), file.c_str());
        fprintf(stderr, "\tOutput  file [%15s] in [%10s] format\n", file.c_str(), format.c_str());
      }
    } else if (c == '\0') {
      // A positive scale would raise every defined score, so it is brought down to 0. The change
      // goes into the history too, and the next prompt shows it.
      if (row.scale > 0) {
        fprintf(stderr, "\nWARNING: THRESHOLD RESET to 0");
        row.scale = 0;
      }
      F->scale = row.scale;
      CL->gop = row.gop;
      Alignment *D = extract_domain_with_coordinates(nullptr, row.start, row.len, CL);
      if (!D) {
        fprintf(stderr, "\nERROR: ILLEGAL COORDINATES! SEQUENCE BOUNDARY CROSSED\n");
        print_sequence_table(CL);
      } else if (row.start == 0 && row.len == 0) {
        fprintf(stderr, "\n\tEnter the following parameters:\n\n\t\tSTART  value: |x [Return]\n\t\tLENgth value: "
                        ">y [Return]\n\t\ttype             [Return]\n\n");
        fprintf(stderr, "\n\n\tSTART is measured on the total length of the concatenated sequences\n\tx and y are "
                        "positive integers\n\n");
      } else if (D->nseq == 0) {
        fprintf(stderr, "\nNO MATCH FOUND: LOWER THE SCALE (C)\n");
      } else {
        check_domain_rows(D, CL);
        // The former alignment is dropped only once a new one has passed the checks. After a
        // refused or empty attempt the "S" command still saves the last good one.
        free_aln(last);
        last = copy_aln(D, nullptr);
        unpack_seq_aln(last, CL);
        last->output_res_num = 1;
        evaluate_and_write(last, CL, format.c_str(), "stdout");
        print_fennic_interactive_choices();
      }
      // The kept alignment is a copy, so D is released here whichever branch was taken.
      free_aln(D);
    }
    print_prompt(iteration, start_text, row.len, row.gop, row.scale);
  }
  if (!last) myexit(EXIT_SUCCESS);
  // Residue numbers are switched on only for output from within the loop; the caller gets the
  // alignment with them off.
  last->output_res_num = 0;
  return last;
}
