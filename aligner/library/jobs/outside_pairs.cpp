// Outside structure and profile pair methods.
#include "library/jobs/outside_pairs.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alnutil/files/program_runs.h"
#include "alnutil/profiles.h"
#include "alnutil/templates.h"
#include "analyses/ca_trace.h"
#include "formats/format_identify.h"
#include "library/constraint_list.h"
#include "library/lib_file.h"
#include "library/lib_jobs.h"
#include "library/methods/method_file.h"
#include "library/residue_pairs.h"
#include "msa/library_methods.h"
#include "runtime/alignment.h"
#include "runtime/errors.h"
#include "runtime/file_access.h"
#include "runtime/file_utils.h"
#include "runtime/locks.h"
#include "runtime/memory.h"
#include "runtime/processes.h"
#include "runtime/program_info.h"
#include "runtime/sequence.h"
#include "runtime/strings.h"
#include "runtime/tmp_files.h"

namespace {

// Reads a count followed by that many sequence indexes, so "2 0 5" gives 0 and 5. Indexes outside
// the sequence set are dropped, which is why callers check that two are left before using them.
std::vector<int> pair_of(const char *seq, Constraint_list *CL) {
  std::vector<int> v;
  std::string text = seq ? seq : "";
  for (char &c : text)
    if (strchr("\n\t,;", c)) c = ' ';
  std::istringstream in(text);
  int n = 0, x;
  in >> n;
  for (int i = 0; i < n && in >> x; i++)
    if (x >= 0 && CL->S && x < CL->S->nseq) v.push_back(x);
  return v;
}

// The cache folder is joined to the name with no separator added, so get_cache_dir must supply its
// own.
std::string cache_path(const std::string &a, const std::string &b, const char *suffix) {
  char *name = safe_cache_name((a + "_" + b + suffix).c_str());
  std::string path = std::string(get_cache_dir()) + name;
  vfree(name);
  return path;
}

bool whole_number(const char *text) {
  // Empty text has to be refused first: strtod would stop at its terminating zero, and the test
  // below would take that for a number.
  if (!text || !*text) return false;
  char *end = nullptr;
  strtod(text, &end);
  return end && *end == '\0';
}

// The aligned residue pairs of a sap result (first and second letters).
void read_sap_pairs(const std::string &file, std::string &a, std::string &b) {
  std::ifstream in(file);
  std::string line;
  int percent = 0;
  // Skips the head of the file up to and including the line with the second word that starts with
  // "Percent". A word starting with '*' ends the scan of its line.
  while (percent < 2 && std::getline(in, line)) {
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
      if (w[0] == '*') break;
      if (w.compare(0, 7, "Percent") == 0 && ++percent == 2) break;
    }
  }
  while (std::getline(in, line)) {
    std::string clean;
    for (char c : line)
      if (c != '*') clean += c;
    // The missing first letter lets the test match both "Weighted" and "weighted"; these summary
    // lines hold no residue pair.
    if (clean.find("eighted") != std::string::npos || clean.find("RMSd") != std::string::npos) continue;
    char x = 0, y = 0;
    // A pair line is a letter, three numbers and a letter. The skipped numbers do not add to
    // sscanf's count, so a full match returns 2. Both strings grow together and stay equal in
    // length.
    if (sscanf(clean.c_str(), " %c %*d %*f %*d %c", &x, &y) == 2 && isalpha((unsigned char)x) &&
        isalpha((unsigned char)y)) {
      a += x;
      b += y;
    }
  }
}

// Passes the pairs on through a temporary library file, which the library reader merges into CL.
// The first letters are written under s2 and the second under s1, so a caller that swaps the
// sequences must swap both indexes.
void add_pairs_as_library(Constraint_list *CL, int s1, int s2, const std::string &a, const std::string &b,
                          int weight) {
  const std::string lib = vtmpnam(nullptr);
  FILE *fp = vfopen(lib.c_str(), "w");
  const int n = (int)a.size();
  fprintf(fp, "! ZV_LIB_FORMAT_01\n2\n");
  fprintf(fp, "%s %d %s\n", CL->S->name[s2], n, a.c_str());
  fprintf(fp, "%s %d %s\n", CL->S->name[s1], n, b.c_str());
  fprintf(fp, "#1 2\n");
  for (int k = 1; k <= n; k++) fprintf(fp, "%d %d %d 1 0\n", k, k, weight);
  fprintf(fp, "! CPU 0\n! SEQ_1_TO_N\n");
  // Closing first puts the whole text on disk before the reader opens it.
  vfclose(fp);
  read_constraint_list_file(CL, lib.c_str());
}

// Gives null both for a missing template and for one with an empty name, so callers need a single
// test.
const char *template_name(Sequence *S, int i) {
  X_template *P = seq_has_template(S, i, "_P_");
  return P && P->template_name && P->template_name[0] ? P->template_name : nullptr;
}

// Structure file of sequence i normalised against its residues, copied to
// the cache folder as name (the caller removes it).
bool structure_copy(Sequence *S, int i, const std::string &cache_name) {
  const char *pdb = seq2P_template_file(S, i);
  if (!pdb) return false;
  char *normal = vtmpnam(nullptr);
  normalize_pdb_file(pdb, S->seq[i], normal);
  // With an error code the copy reports failure through the return value instead of throwing.
  std::error_code ec;
  std::filesystem::copy_file(normal, std::string(get_cache_dir()) + cache_name,
                             std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace

// Characters other than letters, digits, '.', '_' and '-' become '_', so "a/b 1.pdb" turns into
// "a_b_1.pdb" and cannot name a subfolder. A leading dot or an empty name gets '_' in front. The
// caller frees the new string with vfree.
char *safe_cache_name(const char *name) {
  std::string s = name ? name : "";
  for (char &c : s)
    if (!isalnum((unsigned char)c) && c != '.' && c != '_' && c != '-') c = '_';
  if (s.empty() || s[0] == '.') s.insert(s.begin(), '_');
  return new_string(s);
}

// A numeric weight is used as it stands. Otherwise the weight is the percentage of identical
// pairs, multiplied by the number after "OW" if present: 30 identical pairs of 120 give 25, and
// "OW2" makes it 50. No pairs give 0.
int sap_weight(const char *weight, int same, int n) {
  if (whole_number(weight)) return atoi(weight);
  int w = n > 0 ? 100 * same / n : 0;
  if (weight && strncmp(weight, "OW", 2) == 0) w *= atoi(weight + 2);
  return w;
}

// Looks for a stored result in either order of the two templates, runs the program if there is
// none, and adds the aligned pairs to CL. Each early return hands CL back without new pairs.
Constraint_list *sap_pair(const char *seq, const char *weight, Constraint_list *CL) {
  std::vector<int> s = pair_of(seq, CL);
  if (s.size() < 2) return CL;
  Sequence *S = CL->S;
  int s1 = s[0], s2 = s[1];
  const char *t1 = template_name(S, s1), *t2 = template_name(S, s2);
  if (!t1 || !t2) return CL;
  const char *env = getenv("SAP_4_ZORVAK");
  const std::string program = resolve_program(env && env[0] ? env : "sap");
  const bool rna = S->type && strcmp(S->type, "RNA") == 0;
  std::string result = cache_path(t1, t2, ".sap_results");
  const std::string swapped = cache_path(t2, t1, ".sap_results");
  // A result stored in the opposite order is reused, with the sequence indexes swapped so that its
  // letter columns still go to the right sequences.
  if (!is_sap_file(result.c_str()) && is_sap_file(swapped.c_str())) {
    result = swapped;
    std::swap(s1, s2);
  } else if (!is_sap_file(result.c_str())) {
    // Process id and random number keep the input copies of parallel runs apart in the shared
    // cache folder.
    const std::string tag = std::to_string(getpid()) + "_" + std::to_string(rand() % 10000);
    const std::string c1 = tag + "_1.sap_tmp", c2 = tag + "_2.sap_tmp";
    const bool ready = structure_copy(S, s1, c1) && structure_copy(S, s2, c2);
    const char *cache = get_cache_dir();
    // The copies are passed by bare name, so the program has to run inside the cache folder when
    // there is one.
    if (ready && !program.empty())
      run_program_io(program.c_str(), {c1, c2}, nullptr, result.c_str(), true, cache[0] ? cache : nullptr);
    // Removed whatever happened, including when only the first copy was made.
    for (const std::string &c : {c1, c2}) remove((std::string(get_cache_dir()) + c).c_str());
    // Success is judged by the result file, not by the program's exit status.
    if (is_sap_file(result.c_str())) {
      if (flag_file2remove_is_on()) add2file2remove_list(result.c_str());
      remove((std::string(get_cache_dir()) + "super.pdb").c_str());
    } else {
      add_warning(stderr, "SAP failed to align: %s against %s [%s:WARNING]\n", seq2P_template_file(S, s1),
                  seq2P_template_file(S, s2), PROGRAM);
      // A file that is not a valid result is put on the removal list rather than kept as a cached
      // answer.
      if (check_file_exists(result.c_str())) add2file2remove_list(result.c_str());
      return CL;
    }
  }
  std::string a, b;
  read_sap_pairs(result, a, b);
  int same = 0;
  for (size_t k = 0; k < a.size(); k++) same += a[k] == b[k];
  if (!a.empty()) add_pairs_as_library(CL, s1, s2, a, b, sap_weight(weight, same, (int)a.size()));
  // RNA results are deleted after use, so the next call for the same pair runs the program again.
  if (rna) remove(result.c_str());
  return CL;
}

// Writes the profiles of both sequences as FASTA, aligns them with hhalign and turns each row of
// its table into a library entry.
Constraint_list *hh_pair(const char *seq, Constraint_list *CL) {
  std::vector<int> s = pair_of(seq, CL);
  if (s.size() < 2) return CL;
  const std::string f1 = vtmpnam(nullptr), f2 = vtmpnam(nullptr), table = vtmpnam(nullptr);
  const std::string files[2] = {f1, f2};
  for (int k = 0; k < 2; k++) {
    FILE *fp = vfopen(files[k].c_str(), "w");
    if (Alignment *P = seq2R_template_profile(CL->S, s[(size_t)k]))
      for (int i = 0; i < P->nseq; i++) {
        std::string row = P->seq_al[i];
        for (char &c : row) c = (char)toupper((unsigned char)c);
        fprintf(fp, ">%s\n%s\n", P->name[i], row.c_str());
      }
    vfclose(fp);
  }
  run_program_io("hhalign", {"-v", "0", "-i", f1, "-t", f2, "-atab", table, "-global", "-M", "100", "-cons"}, nullptr,
                 "/dev/null", true, nullptr);
  std::ifstream in(table);
  std::string line;
  // No table, or an empty one, adds nothing. Reading this line also consumes the header, so the
  // loop below starts at the data.
  if (!std::getline(in, line)) return CL;
  // The header tells whether a fifth column with a probability follows; without it each pair gets
  // 0.5.
  const bool probab = line.find("probab") != std::string::npos;
  while (std::getline(in, line)) {
    int i = 0, j = 0;
    float x, y, p = 0.5f;
    const int got = probab ? sscanf(line.c_str(), "%d %d %f %f %f", &i, &j, &x, &y, &p)
                           : sscanf(line.c_str(), "%d %d %f %f", &i, &j, &x, &y);
    // Short or unparsable lines are passed over.
    if (got < (probab ? 5 : 4)) continue;
    if (!probab) p = 0.5f;
    // Column i counts in the first file, so it belongs to s[0], and j to s[1]. A probability of
    // 0.75 becomes weight 750, the default 500.
    add_list_entry2list(CL, 5, SEQ1, s[1], R1, j, SEQ2, s[0], R2, i, WE, (int)(p * 1000));
  }
  return CL;
}

// Returns 1 when the method was handled here. On 0 the result pointer is untouched, leaving the
// job to the caller.
int run_outside_pair_action(Job_ZV *job, Constraint_list **result) {
  ZV_method *M = job->param->ZVM;
  Constraint_list *CL = job->io->CL;
  const char *name = M->executable;
  if (!strcmp(name, "sap_pair")) {
    *result = sap_pair(job->param->seq_c, M->weight, CL);
    return 1;
  }
  // A "profile_pair" method is taken only when its second executable is hhalign.
  if (!strcmp(name, "hh_pair") || (!strcmp(name, "profile_pair") && !strcmp(M->executable2, "hhalign"))) {
    *result = hh_pair(job->param->seq_c, CL);
    return 1;
  }
  return 0;
}

// Needs to run before jobs that use these methods, since it registers the function that handles
// them.
void connect_outside_pair_actions() { connect_outside_pair_action(run_outside_pair_action); }
