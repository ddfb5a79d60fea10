/*
 * Resolves structure names to local PDB files and takes identifiers, segments and sequences from
 * them by running extract_from_pdb with its output sent to a temporary or cache file, which is
 * then tested or parsed. The exit status is not looked at: an empty or unusable output file means
 * failure. Two tables keep answers for the process, misses included. Resolved names are returned
 * in one shared buffer, so a caller that goes on to resolve or read something else copies the name
 * first.
 */
#include "formats/pdb_struc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "formats/format_identify.h"
#include "formats/seq_readers.h"
#include "base/arrays.h"
#include "base/debug_env.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "base/memory.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

// An empty value is a remembered miss, which spares a second search; remember_pdb_struc replaces
// it.
std::map<std::string, std::string> &struc_table() {
  static std::map<std::string, std::string> t;  // name -> file ("" when not found)
  return t;
}

std::map<std::string, int> &name_table() {
  static std::map<std::string, int> t;
  return t;
}

void debug_command(const char *entry, const std::string &command) {
  if (getenv4debug("DEBUG_EXTRACT_FROM_PDB"))
    fprintf(stderr, "\n[DEBUG_EXTRACT_FROM_PDB:%s] %s\n", entry, command.c_str());
}

int run(const char *entry, const std::string &command) {
  debug_command(entry, command);
  return printf_system("%s ::RETURN_ON_FAILURE::", command.c_str());  // a failure is an empty answer
}

// The cache of this run, else the per-user cache directory.
std::string cache_dir() {
  const char *c = get_cache_dir();
  if (!c || !c[0]) c = get_cache_4_zorvak();
  return c && c[0] ? c : ".";
}

// The last resolved name, as long as it is.
std::string result_name;

char *keep_result(const std::string &name) {
  result_name = name;
  return &result_name[0];
}

}  // namespace

// Asks the script once per name and keeps the answer. Only a printed 1 counts as yes; no number,
// another number or a missing output file gives 0.
int is_pdb_name(const char *name) {
  if (!name || !name[0]) return 0;
  auto &t = name_table();
  auto it = t.find(name);
  if (it != t.end()) return it->second;
  char *tmp = vtmpnam(nullptr);
  run("is_pdb_name", "extract_from_pdb -is_pdb_name " + shell_quote_text(name) + " > " + shell_quote_text(tmp));
  int answer = 0;
  if (FILE *fp = fopen(tmp, "r")) {
    if (fscanf(fp, "%d", &answer) != 1) answer = 0;
    fclose(fp);
  }
  vremove(tmp);
  t[name] = answer == 1;
  return t[name];
}

// Tries the table, the name as a file, the name with ".pdb", then the script; the outcome is
// stored either way.
char *is_pdb_struc(const char *name) {
  if (!name || !name[0]) return nullptr;
  auto &t = struc_table();
  auto it = t.find(name);
  std::string found;
  if (it != t.end()) {
    found = it->second;
  } else {
    std::string with_ext = std::string(name) + ".pdb";
    if (is_pdb_file(name)) found = name;
    else if (is_pdb_file(with_ext.c_str())) found = with_ext;
    else if (is_pdb_name(name)) {
      // a local PDB copy or, for an identifier, the structure fetched from
      // the download address, into the cache directory (under the last part
      // of the name: nothing is written outside that directory)
      std::string base = with_ext.substr(with_ext.rfind('/') == std::string::npos ? 0 : with_ext.rfind('/') + 1);
      // With the name "dir/1abc", base is "1abc.pdb" and the target lies directly in the cache
      // directory.
      std::string target = cache_dir() + "/" + base;
      run("get_pdb_struc", "extract_from_pdb -netfile " + shell_quote_text(name) + " > " +
                               shell_quote_text(target.c_str()) + " 2>/dev/null");
      // The shell creates the target even when the script prints nothing, so a file that is no
      // structure is removed again.
      if (is_pdb_file(target.c_str())) found = target;
      else remove(target.c_str());
    }
    t[name] = found;
  }
  if (found.empty()) return nullptr;
  return keep_result(found);
}

void remember_pdb_struc(const char *name, const char *file) {
  if (name && name[0] && file && file[0]) struc_table()[name] = file;
}

// Start and end both 0 ask for the whole structure. A name such as "P1abc" is tried as it stands,
// then as "1abc", and ends the run when both fail; other unresolved names give null.
char *get_pdb_struc(const char *name, int start, int end) {
  if (!name) return nullptr;
  // name may point into the shared buffer, which is_pdb_struc rewrites, so the text is kept for
  // the segment's name and the message.
  std::string given = name;
  char *r = is_pdb_struc(name);
  if (!r && name[0] == 'P') {
    r = is_pdb_struc(name + 1);
    if (!r) {
      printf_exit(1, stderr, "\nERROR Could not download structure %s [FATAL:%s]\n", name, PROGRAM);
      return nullptr;
    }
  }
  if (!r) return nullptr;
  if (start == 0 && end == 0) return r;
  std::string resolved = r;
  char segment[400];
  std::string base = given.substr(given.rfind('/') == std::string::npos ? 0 : given.rfind('/') + 1);
  // For "dir/1abc" with 10 and 50 the segment file is "1abc_10_50.pdb" in the cache directory.
  snprintf(segment, sizeof segment, "%s_%d_%d.pdb", base.c_str(), start, end);
  std::string target = cache_dir() + "/" + segment;
  run("get_pdb_struc", "extract_from_pdb -infile " + shell_quote_text(resolved.c_str()) + " -chain FIRST -coor " +
                           std::to_string(start) + " " + std::to_string(end) + " > " +
                           shell_quote_text(target.c_str()));
  if (!is_pdb_file(target.c_str())) {
    printf_exit(1, stderr, "\nERROR Could not extract segment [%d %d] from structure %s [FATAL:%s]\n", start, end,
                given.c_str(), PROGRAM);
    return nullptr;
  }
  return keep_result(target);
}

// Looks for the file in the cache directory first, then under the name given. The result is the
// first word the script prints, or an empty string when it prints none or file is null.
char *get_pdb_id(const char *file) {
  if (!file) return new_string("");
  std::string in = cache_dir() + "/" + file;
  if (!file_exists(nullptr, in.c_str())) in = file;
  char *tmp = vtmpnam(nullptr);
  std::string command = "extract_from_pdb -get_pdb_id " + shell_quote_text(in.c_str()) + " > " + shell_quote_text(tmp);
  run("get_pdb_id", command);
  if (getenv4debug("DEBUG_EXTRACT_FROM_PDB")) fprintf(stderr, "\n[DEBUG_EXTRACT_FROM_PDB:get_pdb_id]DONE\n");
  std::string id;
  if (FILE *fp = fopen(tmp, "r")) {
    char word[1000];
    if (fscanf(fp, "%999s", word) == 1) id = word;
    fclose(fp);
  }
  vremove(tmp);
  return new_string(id);
}

// A file already in PDB form is returned by its own name. Otherwise the script's output is the
// result, so its temporary file is left in place; a missing or unconvertible file gives an empty
// string.
char *fix_pdb_file(const char *name) {
  if (!name || !check_file_exists(name)) return new_string("");
  if (is_pdb_file(name)) return new_string(name);
  char *tmp = vtmpnam(nullptr);
  run("get_pdb_struc", "extract_from_pdb " + shell_quote_text(name) + " > " + shell_quote_text(tmp));
  return new_string(is_pdb_file(tmp) ? tmp : "");
}

char *get_pdb_file(const char *file) { return file ? file2string(file) : nullptr; }

Sequence *get_pdb_sequence_from_field(const char *file, const char *field) {
  char *resolved = is_pdb_struc(file);
  if (!resolved) return nullptr;
  // Reading the FASTA output can resolve further structure names and rewrite the shared buffer,
  // hence the copy.
  std::string f = resolved;
  char *tmp = vtmpnam(nullptr);
  run("get_pdb_seq", std::string("extract_from_pdb -seq_field ") + field + " -chain FIRST -infile " +
                         shell_quote_text(f.c_str()) + " -mode fasta > " + shell_quote_text(tmp));
  Sequence *S = get_fasta_sequence(tmp, nullptr);
  vremove(tmp);
  if (!S) return nullptr;
  if (S->nseq < 1 || S->len[0] == 0) {
    free_sequence(S, -1);
    return nullptr;
  }
  char *id = get_pdb_id(f.c_str());
  if (id && id[0]) snprintf(S->name[0], 101, "%s", id);
  vfree(id);
  set_text_row(S->file, 0, file, 301);
  // The reader took the extremes over the records it found; from here on the set counts as its
  // first record alone.
  S->nseq = 1;
  S->max_len = S->min_len = S->len[0];
  return S;
}

// ATOM is asked only when SEQRES gives no residues; if both fail the result is null with a
// warning.
Sequence *get_pdb_sequence(const char *file) {
  Sequence *S = get_pdb_sequence_from_field(file, "SEQRES");
  if (S) return S;
  S = get_pdb_sequence_from_field(file, "ATOM");
  if (S) add_warning(stderr, "Warning: Read Sequence from ATOM field in %s [%s:WARNING]", file, PROGRAM);
  else add_warning(stderr, "\nWARNING: failed to extract sequence from %s [%s:WARNING]\n", file, PROGRAM);
  return S;
}

namespace {

// The chains that the field of a structure file holds, one record each
// named by its chain; null when none.
Sequence *pdb_chains_from_field(const char *file, const char *field) {
  char *tmp = vtmpnam(nullptr);
  run("get_pdb_seq", std::string("extract_from_pdb -seq_field ") + field + " -chain ALL -infile " +
                         shell_quote_text(file) + " -mode fasta > " + shell_quote_text(tmp));
  Sequence *S = get_fasta_sequence(tmp, nullptr);
  vremove(tmp);
  if (S && S->nseq > 0) return S;
  free_sequence(S, -1);
  return nullptr;
}

}  // namespace

Sequence *get_pdb_chains(const char *file) {
  char *resolved = is_pdb_struc(file);
  if (!resolved) return nullptr;
  const std::string f = resolved;
  Sequence *S = pdb_chains_from_field(f.c_str(), "SEQRES");
  if (!S) {
    S = pdb_chains_from_field(f.c_str(), "ATOM");
    if (S) add_warning(stderr, "Warning: Read Sequence from ATOM field in %s [%s:WARNING]", file, PROGRAM);
  }
  if (!S) {
    add_warning(stderr, "\nWARNING: failed to extract sequence from %s [%s:WARNING]\n", file, PROGRAM);
    return nullptr;
  }
  // the structure's name: its identifier, else the file's name without folder and extension
  char *id = get_pdb_id(f.c_str());
  std::string name = id ? id : "";
  vfree(id);
  if (name.empty()) {
    name = file;
    name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    // "model.v2.pdb" becomes "model"; a name that begins with a dot is kept whole.
    if (name.find('.') != std::string::npos && name.find('.') > 0) name = name.substr(0, name.find('.'));
  }
  for (int i = 0; i < S->nseq; i++) {
    // Chains A and B of 1abc become "1abc_A" and "1abc_B"; a lone chain is just "1abc". The text
    // is built first because it reads the name that snprintf overwrites.
    const std::string chain = S->nseq > 1 ? name + "_" + S->name[i] : name;
    snprintf(S->name[i], 101, "%s", chain.c_str());
    set_text_row(S->file, i, file, 301);
  }
  return S;
}
