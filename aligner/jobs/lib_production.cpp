// Library production: jobs from methods, and their runs in child processes.
#include "jobs/lib_production.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/profiles.h"
#include "alphabet/seq_type.h"
#include "formats/aln_readers.h"
#include "formats/aln_writers.h"
#include "formats/format_identify.h"
#include "formats/seq_input.h"
#include "formats/seq_writers.h"
#include "library/constraint_list.h"
#include "library/distance_matrix.h"
#include "jobs/lib_inputs.h"
#include "jobs/outside_pairs.h"
#include "library/lib_dump.h"
#include "library/lib_filter.h"
#include "library/lib_jobs.h"
#include "library/method_log.h"
#include "methods/method_file.h"
#include "methods/method_table.h"
#include "library/compact_rows.h"
#include "library/packed_library.h"
#include "library/residue_pairs.h"
#include "msa/child_aln.h"
#include "msa/library_methods.h"
#include "msa/pair_dispatch.h"
#include "pairwise/ktup.h"
#include "pairwise/linked_pair.h"
#include "pairhmm/pair_hmm_params.h"
#include "pairhmm/pair_hmm_strips.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/debug_env.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "base/timing.h"
#include "system/threads.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

namespace {

// The template letters of sequence k. Until templates are attached every
// sequence is a plain sequence: it has "S" and, having no structure, "s".
std::string flags_of(Sequence *S, int k)
{
  const char *t = S->templates && S->templates[k] ? S->templates[k][0].seq_type : "";
  bool any = false;
  for (const char *p = t; *p; p++) any = any || *p != ' ';
  return any ? t : " Ss";
}

bool has_letter(Sequence *S, int k, char x)
{
  if (x == 'r' || x == 'R') x = 'S';
  return flags_of(S, k).find(x) != std::string::npos || check_profile_seq_type(S, k, x);
}

std::vector<int> seq_c2list(const char *seq_c)
{
  std::vector<int> v;
  std::istringstream in(seq_c ? seq_c : "");
  int n = 0, x;
  in >> n;
  for (int i = 0; i < n && in >> x; i++) v.push_back(x);
  return v;
}

// The method of pairs that a structure method cannot take: kept for the
// process, freed at its end.
ZV_method *proba_pair_method = nullptr;

void release_proba_pair_method(int)
{
  if (!proba_pair_method) return;
  proba_pair_method->pw_cl = free_method_pw_cl(proba_pair_method->pw_cl);
  free_ZV_method(proba_pair_method);
  proba_pair_method = nullptr;
}

struct Builder {
  ZV_method *M;
  const char *method_file;
  Sequence *S;
  Job_ZV *queue;
  bool own_used = false;  // a job runs M itself

  // One job on a sequence list; with a refusal and a structure method the
  // pair goes to proba_pair.
  bool make(const std::string &list, bool pair_fallback, int i = -1, int j = -1)
  {
    char *in = vtmpnam(nullptr), *out = vtmpnam(nullptr);
    char *c = make_aln_command(M, in, out);
    std::string command = c;
    vfree(c);
    const char *dbg = getenv("DEBUG_METHOD_4_ZORVAK");
    if (!(dbg && atoi(dbg)) && command.find('>') == std::string::npos) command += " >>/dev/null 2>&1";
    ZV_method *use = M;
    if (!check_seq_type(M, list.c_str(), S)) {
      if (!pair_fallback || M->seq_type[0] != 'P') return false;
      add_information(stderr, "Method %s cannot be applied to [%s vs %s], proba_pair will be used instead",
                      M->executable2, S->name[i], S->name[j]);
      if (!proba_pair_method) {
        char ***t = produce_method_file("proba_pair");
        for (int r = 0; t[r]; r++)
          if (!strcmp(t[r][0], "proba_pair")) proba_pair_method = method_file2ZV_method(t[r][1]);
        add_exit_step(release_proba_pair_method);
      }
      use = proba_pair_method;
    }
    own_used = own_used || use == M;
    Job_ZV *job = print_lib_job(nullptr,
                                "param->ZVM=%p param->method=%s param->aln_c=%s param->seq_c=%s io->in=%s io->out=%s ",
                                use, method_file, command.c_str(), list.c_str(), in, out);
    queue = queue_cat(queue, job);
    return true;
  }
};

// Groups of a "-lib_list" file: each non-blank line a count and its members
// (names or indices).
std::vector<std::vector<std::string>> read_groups(const char *file)
{
  std::vector<std::vector<std::string>> groups;
  char **lines = file2lines(file);  // a counted list: row 0 holds the count
  const int total = lines ? atoi(lines[0]) : 0;
  for (int i = 1; i < total; i++) {
    std::vector<std::string> words;
    std::string w;
    for (const char *p = lines[i];; p++) {
      if (!*p || strchr(" \t,;\n\r", *p)) {
        if (!w.empty()) words.push_back(w);
        w.clear();
        if (!*p) break;
      } else {
        w += *p;
      }
    }
    if (!words.empty()) groups.push_back(words);
  }
  free_char(lines, -1);
  return groups;
}

// Reverses every sequence (or alignment row) of a file in place.
void invert_file(const char *file, bool alignment)
{
  if (alignment) {
    Alignment *A = main_read_aln(file, nullptr);
    if (!A) return;
    for (int i = 0; i < A->nseq; i++) std::reverse(A->seq_al[i], A->seq_al[i] + strlen(A->seq_al[i]));
    output_fasta_aln(file, A);
    Sequence *S = A->S;
    free_aln(A);
    free_sequence(S, -1);
    return;
  }
  Sequence *S = main_read_seq(file);
  if (!S) return;
  FILE *fp = vfopen(file, "w");
  for (int i = 0; i < S->nseq; i++) {
    std::reverse(S->seq[i], S->seq[i] + strlen(S->seq[i]));
    fprintf(fp, ">%s\n%s\n", S->name[i], S->seq[i]);
  }
  vfclose(fp);
  free_sequence(S, -1);
}

std::string get_cwd()
{
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

std::string ungapped_lower(const char *s)
{
  std::string r;
  for (; s && *s; s++)
    if (!strchr("-.#*~", *s)) r += (char)tolower((unsigned char)*s);
  return r;
}

// An alignment output must be an alignment (or sequence file) holding every
// sequence of the job with its residues.
bool output_holds_job_sequences(Job_ZV *job)
{
  const char *out = job->io->out;
  if (!is_aln(out) && !is_seq(out)) return false;
  Alignment *A = main_read_aln(out, nullptr);
  if (!A) return false;
  Sequence *S = job->io->CL->S;
  bool ok = true;
  for (int k : seq_c2list(job->param->seq_c)) {
    int row = -1;
    for (int i = 0; i < A->nseq; i++)
      if (!strncmp(A->name[i], S->name[k], 100)) row = i;
    if (row < 0 || ungapped_lower(A->seq_al[row]) != ungapped_lower(S->seq[k])) ok = false;
  }
  Sequence *AS = A->S;
  free_aln(A);
  free_sequence(AS, -1);
  return ok;
}

void prepare_job(Job_ZV *job, Constraint_list *CL)
{
  print_lib_job(job, "io->CL=%p control->submitF=%p control->retrieveF=%p control->mode=%s", CL, submit_lib_job,
                retrieve_lib_job, CL->multi_core);
}

void run_job(Job_ZV *job, Constraint_list *CL)
{
  prepare_job(job, CL);
  if (submit_job(job)) retrieve_job(job);
}

// The children of one fork mode: each hands back one dump file, merged in
// job order once every child has ended.
struct Children {
  explicit Children(Constraint_list *L) : CL(L) {}
  Constraint_list *CL;
  std::map<int, size_t> slot_of_pid;  // pid -> index of its dump file
  std::vector<std::string> dumps;
  int running = 0;

  size_t new_dump()
  {
    dumps.push_back(vtmpnam(nullptr));
    return dumps.size() - 1;
  }
  // In the child: freeze, run, hand back what changed, exit.
  template <class Work>
  void start(size_t slot, Work work)
  {
    int pid = vvfork(nullptr);
    if (pid == 0) {
      freeze_constraint_list(CL);
      work();
      safe_dump_constraint_list(CL, dumps[slot].c_str(), "a", nullptr);
      myexit(EXIT_SUCCESS);
    }
    slot_of_pid[pid] = slot;
    running++;
  }
  // Waits for one child; a child that did not end with status 0 stops the run.
  void wait_one()
  {
    int status = 0;
    int pid = vwait(&status);
    // a child counted as running that cannot be waited for would be waited
    // for forever
    if (pid <= 0)
      printf_exit(EXIT_FAILURE, stderr,
                  "\nERROR: %d library job process(es) can no longer be waited for (%s) [FATAL:%s]\n", running,
                  strerror(errno), PROGRAM);
    running--;
    auto it = slot_of_pid.find(pid);
    if (it == slot_of_pid.end()) return;
    if (status != 0)
      printf_exit(EXIT_FAILURE, stderr, "\nERROR: a library job process (%d) failed [FATAL:%s]\n", pid, PROGRAM);
    slot_of_pid.erase(it);
  }
  void wait_all()
  {
    while (running > 0) wait_one();
  }
  void merge()
  {
    for (const std::string &d : dumps)
      if (check_file_exists(d.c_str())) undump_constraint_list(CL, d.c_str());
  }
};

Job_ZV *first_real_job(Job_ZV *job, Constraint_list *CL, ZV_method **M, FILE *log)
{
  job = queue2heap(job);
  if (job && job->id == -1) {
    ZV_method *m = job->param ? job->param->ZVM : nullptr;
    fprintf(log, "\n\tMethod %s: No Suitable Sequences [Type: %s]\n", m ? m->executable : "",
            m ? m->seq_type : "");
    (void)CL;
    return nullptr;
  }
  *M = job && job->param ? job->param->ZVM : nullptr;
  if (*M && !(*M)->pw_cl) (*M)->pw_cl = method2pw_cl(*M, CL);
  return job;
}

}  // namespace

int check_profile_seq_type(Sequence *, int, char)
{
  // Profiles are attached as templates; none is attached yet.
  return 0;
}

int check_seq_type(ZV_method *M, const char *seq_c, Sequence *S)
{
  std::vector<int> list = seq_c2list(seq_c);
  int n = (int)list.size();
  // a member that is not a sequence index (a "-lib_list" name that is not
  // in the set) leaves the list short: no job can run on it
  if (n < atoi(seq_c ? seq_c : "")) return 0;
  std::string t = M->seq_type;
  if (!strcmp(M->aln_mode, "pairwise") && n > 2) return 0;
  if (!strcmp(M->aln_mode, "multiple") && t.size() > 1) return 0;
  for (int k : list)
    if (k < 0 || k >= S->nseq) return 0;
  if (t.size() == 1) {
    for (int k : list)
      if (!has_letter(S, k, t[0])) return 0;
    return 1;
  }
  if (t.size() == 2 && n >= 2) {
    int u = list[0], v = list[1];
    return (has_letter(S, u, t[0]) && has_letter(S, v, t[1])) || (has_letter(S, u, t[1]) && has_letter(S, v, t[0]));
  }
  return 0;
}

namespace {

// The method file a method word stands for: a built-in method's, or the
// file the word names. What the word names was decided where the options
// were read (the user's own file at a built-in name comes as a path); a
// word that names neither ends the run.
std::string method_file_of(const char *method)
{
  std::string name = method;
  if (name[0] == 'M')
    if (char *p = method_name2method_file(name.c_str() + 1)) return p;
  if (char *p = method_name2method_file(name.c_str())) return p;
  if (check_file_exists(name.c_str())) return name;
  printf_exit(EXIT_FAILURE, stderr, "%s is not a valid method", name.c_str());
  return name;
}

// The sequence pairs (i, j) of a pairwise method: each master i with every
// other sequence j, an ordered pair once unless ALN_MODE contains "m_",
// and each master with itself when it contains "s_"; g is the pair's
// similarity (-1 without a matrix).
template <class Make>
void for_each_job_pair(const std::string &mode, Sequence *S, Constraint_list *CL, int **sim, Make make)
{
  const bool all_orders = mode.find("m_") != std::string::npos, self = mode.find("s_") != std::string::npos;
  std::vector<char> visited((size_t)S->nseq * S->nseq, 0);
  for (int i = 0; i < S->nseq; i++) {
    if (CL && CL->master && !CL->master[i]) continue;
    for (int j = 0; j < S->nseq; j++) {
      if (!all_orders && visited[(size_t)j * S->nseq + i]) continue;
      visited[(size_t)i * S->nseq + j] = 1;
      if (i != j || self) make(i, j, sim ? sim[i][j] : -1);
    }
  }
}

bool produce_proba_pairs(Constraint_list *CL, Sequence *S, const char *method, const char *weight, FILE *log);

// The similarities that choose the jobs, kept in the library: under the
// library's distance-matrix mode, or the option defaults while the driver
// has not copied its own yet (it does so after the library is made).
Distance_matrix *job_similarities(Constraint_list *CL)
{
  const char *mode = CL->distance_matrix_mode[0] ? CL->distance_matrix_mode : "ktup";
  const char *sim_mode = CL->distance_matrix_sim_mode[0] ? CL->distance_matrix_sim_mode : "idmat_sim1";
  return CL->distance_matrix = cl2distance_matrix(CL, nullptr, mode, sim_mode, 0);
}

}  // namespace

Job_ZV *method2job_list(const char *method, Sequence *S, const char *weight, const char *lib_list,
                        Distance_matrix *DM, Constraint_list *CL)
{
  const std::string file = method_file_of(method);
  ZV_method *M = method_file2ZV_method(file.c_str());
  Job_ZV *queue = print_lib_job(nullptr, "param->ZVM=%p", M);
  queue->id = -1;
  if (weight && strcmp(weight, "default") != 0) snprintf(M->weight, sizeof M->weight, "%s", weight);

  Builder b{M, file.c_str(), S, queue};
  std::string mode = M->aln_mode;
  if (lib_list && lib_list[0]) {
    if (strstr(lib_list, "prune")) {
      // the pairs of a few hub sequences, chosen on the similarities
      if (!DM && CL) DM = job_similarities(CL);
      Distance_matrix *D = DM;
      int **table = D ? D->similarity_matrix : nullptr;
      int **zero = table ? nullptr : declare_int(std::max(S->nseq, 1), std::max(S->nseq, 1));
      lib_list = list2prune_list(S, table ? table : zero);
      free_int(zero, -1);
    }
    for (auto &g : read_groups(lib_list)) {
      int count = atoi(g[0].c_str());
      if (count > 2 && mode == "pairwise") continue;
      if (count == 2 && mode == "multiple") continue;
      std::string list = std::to_string(count);
      for (int k = 1; k <= count && k < (int)g.size(); k++) {
        int idx = name_is_in_list(g[k].c_str(), S->name, S->nseq, 100);
        if (idx < 0 && is_number(g[k].c_str())) idx = atoi(g[k].c_str());
        if (idx < 0) {
          fprintf(stderr, "\nWARNING: %s is not part of the sequence dataset \n", g[k].c_str());
          list += " " + g[k];
        } else {
          list += " " + std::to_string(idx);
        }
      }
      b.make(list, false);
    }
  } else if (mode == "multiple") {
    std::string list = std::to_string(S->nseq);
    for (int i = 0; i < S->nseq; i++) list += " " + std::to_string(i);
    b.make(list, false);
  } else if (mode.find("o2a") != std::string::npos) {
    std::vector<int> masters;
    for (int i = 0; i < S->nseq; i++)
      if (!CL || !CL->master || CL->master[i]) masters.push_back(i);
    int M_count = (int)masters.size();
    int m = CL ? CL->n_master : 0;
    if (m >= M_count || m <= 0) m = M_count / std::max(get_nproc(), 1) + 1;
    for (size_t a = 0; a < masters.size(); a += m) {
      std::string chunk;
      int k = 0;
      for (size_t b2 = a; b2 < masters.size() && (int)(b2 - a) < m; b2++, k++) chunk += std::to_string(masters[b2]) + " ";
      b.make(std::to_string(k) + " " + chunk, false);
    }
  } else if (mode.find("pairwise") != std::string::npos) {
    if (CL && (M->minid != 0 || M->maxid != 100)) job_similarities(CL);
    int **sim = DM ? DM->similarity_matrix : (CL && CL->distance_matrix ? CL->distance_matrix->similarity_matrix : nullptr);
    for_each_job_pair(mode, S, CL, sim, [&](int i, int j, int g) {
      if (g == -1 || (M->minid <= g && g <= M->maxid))
        b.make("2 " + std::to_string(i) + " " + std::to_string(j), true, i, j);
    });
  }
  // every pair went to proba_pair: no job holds the method
  if (!b.own_used && b.queue && b.queue->id != -1) free_ZV_method(M);
  return b.queue;
}

void connect_library_engines(void)
{
  connect_distance_matrix_engines(pair_wise, linked_pair_wise, ktup_dist_mat, very_fast_aln);
  connect_shrink_engine(linked_pair_wise);
  connect_outside_pair_actions();
}

double library_cpu_estimate(int nseq, const int *len)
{
  // the passes: about 25 ns a cell of every sequence pair; the relaxation:
  // about 5 ns for every residue of every sequence pair and third sequence
  double residues = 0, squares = 0;
  for (int s = 0; s < nseq; s++) {
    residues += len[s];
    squares += (double)len[s] * len[s];
  }
  const double cells = (residues * residues - squares) / 2;
  return 25e-9 * cells + 5e-9 * residues * nseq * nseq;
}

Constraint_list *produce_list(Constraint_list *CL, Sequence *S, const char *method, const char *weight,
                              const char *mem_mode)
{
  connect_library_engines();
  store_seq_type(S->type && S->type[0] ? S->type : "PROTEIN");
  if (!CL) CL = declare_constraint_list(S, nullptr, nullptr, 0, mem_mode && !strcmp(mem_mode, "disk") ? vtmpfile() : nullptr,
                                        nullptr);
  FILE *log = CL->log_stream ? CL->log_stream : stderr;
  CL->log_stream = get_null_stream();
  add_method_output2method_log(nullptr, nullptr, nullptr, nullptr, nullptr);  // before the children append
  if (produce_proba_pairs(CL, S, method, weight, log)) {
    CL->log_stream = log == stderr && !CL->log_stream ? nullptr : log;
    return CL;
  }
  Job_ZV *job = method2job_list(method, S, weight, CL->lib_list, CL->distance_matrix, CL);
  job = queue2heap(job);
  int p = std::max(get_nproc(), 1);
  if (strstr(CL->multi_core, "jobcells"))
    fork_cell_produce_list(CL, S, method, weight, mem_mode, job, p, log);
  else if (strstr(CL->multi_core, "joblines"))
    fork_line_produce_list(CL, S, method, weight, mem_mode, job, p, log);
  else
    fork_subset_produce_list(CL, S, method, weight, mem_mode, job, strstr(CL->multi_core, "jobs") ? p : 1, log);
  CL->log_stream = log == stderr && !CL->log_stream ? nullptr : log;
  return CL;
}

namespace {

// Frees a queue and the methods its jobs hold (the kept proba_pair method
// stays, without the pairwise library made for this library).
void free_jobs(Job_ZV *job, ZV_method *M)
{
  job = queue2heap(job);
  std::vector<ZV_method *> methods;
  if (M) methods.push_back(M);
  for (Job_ZV *j = job; j; j = j->next)
    if (j->param && j->param->ZVM && std::find(methods.begin(), methods.end(), j->param->ZVM) == methods.end())
      methods.push_back(j->param->ZVM);
  while (job) job = delete_job(queue2heap(job));
  for (ZV_method *m : methods) {
    m->pw_cl = free_method_pw_cl(m->pw_cl);
    if (m == proba_pair_method) continue;
    free_ZV_method(m);
  }
}

// Whether the jobs of method M can run as run_pair_list runs them: M is
// the built-in proba_pair method (with its pairwise library) and nothing is
// asked of the run that those threads leave out (a reversed or flipped
// pair, extended sequences, a method log, the library debug output).
bool proba_pair_in_threads(ZV_method *M, Constraint_list *CL)
{
  if (!M || strcmp(M->executable, "proba_pair") != 0 || !M->pw_cl) return false;
  if (strcmp(M->out_mode, "fA") != 0 && strcmp(M->out_mode, "fL") != 0) return false;
  const Constraint_list *PW = M->pw_cl;
  if (strcmp(PW->dp_mode, "proba_pair_wise") != 0 || PW->reverse_seq == 1 || PW->extend_seq == 1) return false;
  if (get_int_variable("flip") > 0 || method_log_on() || getenv4debug("DEBUG_LIBRARY")) return false;
  return retrieve_seq_type() && CL->S;
}

// Whether the pair (a, b) is one of two plain sequences of S (no profile
// template, no residue number beyond 65535).
bool plain_pair(Sequence *S, int a, int b)
{
  if (a == b) return false;
  for (int k : {a, b})
    if (k < 0 || k >= S->nseq || S->len[k] > UINT16_MAX || seq2R_template_profile(S, k)) return false;
  return true;
}

// The sequence pairs of a queue whose jobs all run M on two plain
// sequences as run_pair_list can; false for any other queue.
bool proba_pair_jobs(Job_ZV *first, ZV_method *M, Constraint_list *CL, std::vector<std::pair<int, int>> *pairs)
{
  if (!proba_pair_in_threads(M, CL)) return false;
  for (Job_ZV *j = first; j; j = j->next) {
    if (!j->param || j->param->ZVM != M) return false;
    const std::vector<int> v = seq_c2list(j->param->seq_c);
    if (v.size() != 2 || !plain_pair(CL->S, v[0], v[1])) return false;
    pairs->push_back({v[0], v[1]});
  }
  return true;
}

// The proba_pair method M on the sequence pairs on `workers` threads of
// this process: each pair's residue pairs as proba_pair_wise finds them,
// then added to the library in pair order; an empty library is filled at
// once (packed while CL->keep_packed asks for it). False, with nothing
// run, for a model shape the passes do not take.
bool run_pair_list(const std::vector<std::pair<int, int>> &pairs, ZV_method *M, Constraint_list *CL, int workers,
                   FILE *log)
{
  Pair_hmm_model *model = declare_pair_hmm_model(retrieve_seq_type(), M->pw_cl->matrix_name);
  if (model->NumInsertStates < 1 || model->NumInsertStates > 2) {
    free_pair_hmm_model(model);
    return false;
  }
  Sequence *S = CL->S;
  // the library's sequence of each row name, as proba_pair_wise looks it up
  std::vector<int> index((size_t)S->nseq);
  for (int k = 0; k < S->nseq; k++) index[(size_t)k] = name_is_in_list(S->name[k], S->name, S->nseq, 100);
  std::vector<Residue_pair_list> lists(pairs.size());
  std::vector<Pair_hmm_work *> work((size_t)std::max(workers, 1), nullptr);
  run_threads_reporting(workers, pairs.size(), [&](size_t k, int w) {
    const int a = pairs[k].first, b = pairs[k].second;
    Residue_pair_list &L = lists[k];
    L.s1 = index[(size_t)a];
    L.s2 = index[(size_t)b];
    const int L1 = (int)strlen(S->seq[a]), L2 = (int)strlen(S->seq[b]);
    if (L1 == 0 || L2 == 0) return;  // an empty sequence adds nothing
    if (!work[(size_t)w]) work[(size_t)w] = declare_pair_hmm_work();
    int n = 0;
    const int *rows =
        pair_hmm_sequence_pairs_by_residue(work[(size_t)w], model, S->seq[a], S->seq[b], L1, L2, 0.01f, &n);
    set_residue_pairs(L, rows, n, L1);
  }, log, "Submit   Job");
  for (Pair_hmm_work *W : work) free_pair_hmm_work(W);
  free_pair_hmm_model(model);
  size_t entries = 0;
  for (const Residue_pair_list &L : lists) entries += residue_pair_count(L);
  Packed_library *P =
      CL->ne == 0 && !CL->packed ? pack_residue_pairs(S, lists, workers, CL->keep_packed != 0) : nullptr;
  if (P) {
    CL->packed = P;
    CL->ne = (int)(2 * entries);
    if (!CL->keep_packed) unpack_packed_library(CL);
    return true;
  }
  int e[INDEX + 1] = {0};
  for (const Residue_pair_list &L : lists)
    for_each_residue_pair(L, [&](int r1, int r2, int w) {
      e[SEQ1] = L.s1;
      e[R1] = r1;
      e[SEQ2] = L.s2;
      e[R2] = r2;
      e[WE] = w;
      e[CONS] = 1;
      e[MISC] = 0;
      e[INDEX] = 0;
      add_entry2list(e, CL);
    });
  return true;
}

// The jobs of proba_pair_jobs run by run_pair_list; false, with nothing
// run, for another queue.
bool run_proba_pairs(Job_ZV *first, ZV_method *M, Constraint_list *CL, int workers, FILE *log)
{
  std::vector<std::pair<int, int>> pairs;
  return proba_pair_jobs(first, M, CL, &pairs) && run_pair_list(pairs, M, CL, workers, log);
}

// The subset fork mode of a pairwise proba_pair method on plain
// sequences, without its queue of jobs: the pairs the queue would hold, run
// as run_proba_pairs runs the queue (a job record and two file names a
// pair are not made). False, with nothing done, for another method, for
// "-lib_list" groups, for a mode other than the subset mode, or when a
// sequence does not suit the method.
bool produce_proba_pairs(Constraint_list *CL, Sequence *S, const char *method, const char *weight, FILE *log)
{
  if (strstr(CL->multi_core, "jobcells") || strstr(CL->multi_core, "joblines") || CL->lib_list[0]) return false;
  ZV_method *M = method_file2ZV_method(method_file_of(method).c_str());
  if (weight && strcmp(weight, "default") != 0) snprintf(M->weight, sizeof M->weight, "%s", weight);
  std::vector<std::pair<int, int>> pairs;
  bool suits = !strcmp(M->executable, "proba_pair") && !strcmp(M->aln_mode, "pairwise") && M->minid == 0 &&
               M->maxid == 100 && strlen(M->seq_type) == 1;
  for (int k = 0; suits && k < S->nseq; k++) suits = has_letter(S, k, M->seq_type[0]);
  if (suits) for_each_job_pair(M->aln_mode, S, CL, nullptr, [&](int i, int j, int) { pairs.push_back({i, j}); });
  for (const auto &p : pairs) suits = suits && plain_pair(S, p.first, p.second);
  if (suits && !pairs.empty()) {
    M->pw_cl = method2pw_cl(M, CL);
    const int nproc = strstr(CL->multi_core, "jobs") ? std::max(get_nproc(), 1) : 1;
    if (proba_pair_in_threads(M, CL)) {
      fprintf(log, "\n\tMulti Core Mode: %d processors [subset]\n", nproc);
      suits = run_pair_list(pairs, M, CL, nproc, CL->progress_stream ? CL->progress_stream : log);
    } else {
      suits = false;
    }
    M->pw_cl = free_method_pw_cl(M->pw_cl);
  }
  free_ZV_method(M);
  if (suits && !pairs.empty()) CL->log_stream = log;
  return suits && !pairs.empty();
}

// True when every job of the queue runs the built-in proba_pair method,
// which leaves nothing behind in the process but the library's entries
// (other methods keep state that only their child process may hold).
bool built_in_pair_jobs(Job_ZV *first)
{
  for (Job_ZV *j = first; j; j = j->next) {
    const ZV_method *m = j->param ? j->param->ZVM : nullptr;
    if (!m || strcmp(m->executable, "proba_pair") != 0) return false;
    if (strcmp(m->out_mode, "fA") != 0 && strcmp(m->out_mode, "fL") != 0) return false;
  }
  return true;
}

// What the three fork modes share: a queue of only the placeholder is
// reported and freed; otherwise the banner (tagged with the mode) is
// printed, body(first job, method, progress stream) runs the queue, and the
// queue is freed and the library's log stream set back.
template <class Body>
Constraint_list *run_fork_mode(Constraint_list *CL, Job_ZV *job, int nproc, FILE *log, const char *tag, Body body)
{
  ZV_method *M = nullptr;
  Job_ZV *first = first_real_job(job, CL, &M, log);
  if (!first) {
    free_jobs(job, job && job->param ? job->param->ZVM : nullptr);
    return CL;
  }
  fprintf(log, "\n\tMulti Core Mode: %d processors%s\n", nproc, tag);
  body(first, M, CL->progress_stream ? CL->progress_stream : log);
  free_jobs(first, M);
  CL->log_stream = log;
  return CL;
}

// Waits for one child of ch and prints the progress line of one more job.
void wait_one_reporting(Children &ch, FILE *progress, int *done, int total)
{
  ch.wait_one();
  output_completion(progress, ++*done, total, 1, "Processed   Job");
}

// Once more than `most` children run, waits for nproc of them.
void wait_over(Children &ch, int most, int nproc, FILE *progress, int *done, int total)
{
  if (ch.running > most)
    for (int k = 0; k < nproc && ch.running > 0; k++) wait_one_reporting(ch, progress, done, total);
}

}  // namespace

Constraint_list *fork_subset_produce_list(Constraint_list *CL, Sequence *, const char *, const char *, const char *,
                                          Job_ZV *job, int nproc, FILE *log)
{
  return run_fork_mode(CL, job, nproc, log, " [subset]", [&](Job_ZV *first, ZV_method *M, FILE *progress) {
    if (run_proba_pairs(first, M, CL, nproc, progress)) return;
    int n_jobs = queue2n(first) + 1;
    if (nproc <= 1 && built_in_pair_jobs(first)) {
      // one process: the jobs add their entries to the library itself, with
      // no child to fork and no dump to hand back
      int done = 0;
      for (Job_ZV *j = first; j; j = j->next) {
        output_completion(progress, done, n_jobs + 1, 1, "Submit   Job");
        run_job(j, CL);
        done++;
      }
      return;
    }
    Job_ZV ***sets = split_job_list(first, nproc);
    Children ch(CL);
    for (int s = 0; sets[s]; s++) {
      size_t slot = ch.new_dump();
      ch.start(slot, [&] {
        int done = 0;
        for (Job_ZV *j = sets[s][0]; j && j != sets[s][1]; j = j->next) {
          if (s == 0) output_completion(progress, done, n_jobs / nproc + 1, 1, "Submit   Job");
          run_job(j, CL);
          done++;
        }
      });
    }
    ch.wait_all();
    ch.merge();
    for (int s = 0; sets[s]; s++) vfree(sets[s]);
    vfree(sets);
  });
}

Constraint_list *fork_cell_produce_list(Constraint_list *CL, Sequence *, const char *, const char *, const char *,
                                        Job_ZV *job, int nproc, FILE *log)
{
  return run_fork_mode(CL, job, nproc, log, ":", [&](Job_ZV *first, ZV_method *, FILE *progress) {
    int n_jobs = queue2n(first) + 1, done = 0;
    Children ch(CL);
    for (Job_ZV *j = first; j; j = j->next) {
      size_t slot = ch.new_dump();
      ch.start(slot, [&] { run_job(j, CL); });
      wait_over(ch, nproc, nproc, progress, &done, n_jobs);
    }
    while (ch.running > 0) wait_one_reporting(ch, progress, &done, n_jobs);
    ch.merge();
  });
}

Constraint_list *fork_line_produce_list(Constraint_list *CL, Sequence *, const char *, const char *, const char *,
                                        Job_ZV *job, int nproc, FILE *log)
{
  return run_fork_mode(CL, job, nproc, log, " [jobline]", [&](Job_ZV *first, ZV_method *, FILE *progress) {
    std::vector<std::pair<Job_ZV *, Job_ZV *>> lines;
    for (Job_ZV *j = first; j; j = j->next)
      if (lines.empty() || job2first_seq(j) != job2first_seq(lines.back().first))
        lines.push_back({j, nullptr});
    for (size_t l = 0; l + 1 < lines.size(); l++) lines[l].second = lines[l + 1].first;
    int done = 0, n_lines = (int)lines.size();
    Children ch(CL);
    for (auto &line : lines) {
      size_t slot = ch.new_dump();
      ch.start(slot, [&] {
        for (Job_ZV *j = line.first; j && j != line.second; j = j->next) run_job(j, CL);
      });
      fprintf(stderr, "%i %i\n", ch.running, 2 * nproc);
      wait_over(ch, 2 * nproc, nproc, progress, &done, n_lines);
    }
    while (ch.running > 0) wait_one_reporting(ch, progress, &done, n_lines);
    ch.merge();
  });
}

Job_ZV *submit_lib_job(Job_ZV *job)
{
  static std::string tmp_dir;
  static int flip = -1;
  if (tmp_dir.empty()) tmp_dir = get_tmp_4_zorvak();
  const char *command = job->param && job->param->aln_c ? job->param->aln_c : "";
  ZV_method *M = job->param ? job->param->ZVM : nullptr;
  std::string om = M ? M->out_mode : "";
  const bool outside = om == "A" || om == "L" || om == "aln" || om == "lib";
  // an outside job logs its command together with its output, below
  if (!outside) add_method_output2method_log(nullptr, command, nullptr, nullptr, nullptr);
  if (getenv4debug("DEBUG_LIBRARY")) fprintf(stderr, "\n[DEBUG_LIBRARY:produce_list] Instruction: %s\n", command);
  if (!M) return job;
  if (outside) {
    if (flip == -1) flip = get_int_variable("flip");
    seq_list2in_file(M, job->io->CL->S, job->param->seq_c, job->io->in);
    // only alignments can be turned back: a library would keep the
    // residue numbers of the reversed sequences
    const bool aln_out = om == "aln" || om == "A";
    bool flipped = aln_out && flip > 0 && rand() % 100 < flip;
    if (flipped) invert_file(job->io->in, false);
    // The command keeps its file names as they are and runs in the run's
    // temporary folder; a command that fails, leaves no output or leaves an
    // alignment that is not one of the job's sequences adds nothing.
    std::string here = get_cwd();
    if (chdir(tmp_dir.c_str()) != 0) add_warning(stderr, "cannot enter %s", tmp_dir.c_str());
    int failed = printf_system("%s ::IGNORE_FAILURE::", command);
    if (chdir(here.c_str()) != 0) add_warning(stderr, "cannot enter %s", here.c_str());
    add_method_output2method_log(nullptr, command, nullptr, nullptr, job->io->out);
    if (failed) {
      add_warning(stderr, "COMMAND FAILED: %s", command);
      job->status = 1;
    } else if (!evaluate_sys_call_io(job->io->out, command, "")) {
      job->status = 1;
    } else {
      // the rows are checked once they are turned back
      if (flipped) invert_file(job->io->out, true);
      if (aln_out && !output_holds_job_sequences(job)) {
        add_warning(stderr, "COMMAND FAILED: %s", command);
        job->status = 1;
      }
    }
  } else if (om == "fA" || om == "fL") {
    Constraint_list *R = seq2list(job);
    if (!R) {
      add_warning(stderr, "\nFAILED TO EXECUTE:%s [SERIOUS:%s]", command, PROGRAM);
      job->status = 1;
    } else {
      job->io->CL = R;
    }
  } else {
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: Unknown out_mode=%s for method[FATAL:%s]\n", om.c_str(), M->executable);
  }
  return job;
}

Job_ZV *retrieve_lib_job(Job_ZV *job)
{
  if (job->status) return nullptr;
  ZV_method *M = job->param ? job->param->ZVM : nullptr;
  if (!M) return job;
  std::string om = M->out_mode;
  if (om == "aln" || om == "A")
    read_constraint_list(job->io->CL, job->io->out, "aln", "disk", M->weight);
  else if (om == "lib" || om == "L")
    read_constraint_list(job->io->CL, job->io->out, "lib", "disk", M->weight);
  return job;
}
