// Reading input descriptors into the sequence set and the library.
#include "jobs/lib_inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/alnutil_text.h"
#include "alnfiles/profile_files.h"
#include "alnfiles/template_files.h"
#include "alnutil/profiles.h"
#include "alnutil/seq_names.h"
#include "alnutil/seq_sets.h"
#include "alnutil/templates.h"
#include "alphabet/matrices.h"
#include "alphabet/seq_type.h"
#include "formats/aln_readers.h"
#include "formats/est_outputs.h"
#include "formats/format_identify.h"
#include "formats/list_files.h"
#include "formats/pdb_struc.h"
#include "formats/seq_input.h"
#include "formats/similarity_files.h"
#include "formats/text_checks.h"
#include "library/aln2lib.h"
#include "library/constraint_list.h"
#include "jobs/lib_production.h"
#include "library/lib_dump.h"
#include "library/lib_file.h"
#include "library/lib_merge.h"
#include "library/method_log.h"
#include "library/residue_pairs.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

// Tests a name by loading the matrix and freeing it again, so each call costs a full read; null
// and empty names are refused first.
bool is_matrix_name(const char *name)
{
  if (!name || !name[0]) return false;
  int **m = read_matrice(name);
  if (!m) return false;
  free_int(m, -1);
  return true;
}

// Whether the sequence-source filter takes the sequences of a kind letter.
bool takes(const char *filter, char letter)
{
  // No filter and "ANY" take every kind; "_AL" takes all kinds but A and L, and "AL" takes just
  // those two.
  if (!filter || !strcmp(filter, "ANY")) return true;
  if (filter[0] == '_') return !strchr(filter + 1, letter);
  return strchr(filter, letter) != nullptr;
}

// Adds the sequences of N to S (new names only, none that a profile of S
// holds). A namesake already in S with other residues is reconciled by
// string search (reconcile_namesake): one that it holds leaves it, one that
// holds it or overlaps its end replaces it by their union, and one that
// differs from it ends the run. N is freed.
// Names are looked up by hash and S grows once, so that gathering n
// sequences takes time in n.
Sequence *merge_into(Sequence *S, Sequence *N, const char *file, const char *message)
{
  if (!N) return S;
  check_names(file, N->nseq, N->name);
  if (!S) {
    // Room for one row is declared, but the set counts as empty; the rows gathered below get their
    // space in one realloc_sequence.
    S = declare_sequence(0, 1, 0);
    S->nseq = 0;
  }
  std::unordered_set<std::string> profile_rows;  // its profile stands for such a sequence
  for (int j = 0; j < S->nseq; j++)
    if (Alignment *P = seq2R_template_profile(S, j))
      for (int r = 0; r < P->nseq; r++) profile_rows.insert(std::string(P->name[r], strnlen(P->name[r], 100)));
  std::unordered_map<std::string, int> names = alnutil::last_index_by_name(S->name, S->nseq);
  std::vector<int> added;  // rows of N, in order
  int longest = 0;
  for (int i = 0; i < N->nseq; i++) {
    const std::string key(N->name[i], strnlen(N->name[i], 100));
    // Skipped without comparing residues, since the profile already stands for this name.
    if (profile_rows.count(key)) continue;
    auto known = names.find(key);
    if (known != names.end()) {
      const int k = known->second;
      // An index from S->nseq up means a row still waiting in added: with 3 rows in S, index 4 is
      // added[1]. Such a row can be compared through N alone, as S does not hold it yet.
      if (k >= S->nseq) {  // twice in N: its names were made unique before
        if (strcasecmp(N->seq[added[(size_t)(k - S->nseq)]], N->seq[i]) != 0)
          printf_exit(EXIT_FAILURE, stderr, message, file, PROGRAM);
      } else if (strcasecmp(S->seq[k], N->seq[i]) != 0) {
        // The set may come back at another address, so S is assigned again. The indices in names
        // count on S keeping its number and order of rows here.
        S = reconcile_namesake(S, k, N, i);
      }
      continue;
    }
    // S->nseq does not grow in this loop, so the index stored is the row that the copying loop
    // below will give this sequence.
    names.emplace(key, S->nseq + (int)added.size());
    added.push_back(i);
    longest = std::max(longest, (int)strlen(N->seq[i]));
  }
  if (!added.empty()) S = realloc_sequence(S, S->nseq + (int)added.size(), longest);
  for (int i : added) {
    int len = (int)strlen(N->seq[i]);
    if (len > S->max_len) S->max_len = len;
    // The row from realloc_sequence is replaced by a buffer of exactly len + 1 bytes, so one long
    // sequence does not widen all the others.
    vfree(S->seq[S->nseq]);
    S->seq[S->nseq] = (char *)vcalloc(len + 1, 1);
    strcpy(S->seq[S->nseq], N->seq[i]);
    // Keeps 100 characters and the terminator, the same cut as in the lookup key; with two
    // different cuts, namesakes would be missed.
    snprintf(S->name[S->nseq], 101, "%s", N->name[i]);
    set_text_row(S->file, S->nseq, file, 301);
    S->len[S->nseq] = len;
    S->nseq++;
  }
  free_sequence(N, -1);
  return S;
}

// Removes the gaps in place and passes a null set through. max_len is left as it was, since
// merge_into measures the strings itself.
Sequence *ungap_set(Sequence *N)
{
  for (int i = 0; N && i < N->nseq; i++) {
    ungap(N->seq[i]);
    N->len[i] = (int)strlen(N->seq[i]);
  }
  return N;
}

// Kind of the descriptor in hand, shared by all calls of read_constraint_list. The calls for the
// members of a list overwrite it, so it must not be tested after that recursion; the list branch
// returns at once for this reason.
std::string read_mode;

}  // namespace

// Walks the descriptors in order, reads those whose first letter names a source of sequences, and
// merges each result into one set. Kinds without sequences, such as M or X, and kinds the filter
// refuses are passed over, while an unknown letter ends the run. The result is null when no
// sequence was found.
Sequence *read_seq_in_n_list(char **list, int n, const char *type, const char *seq_source)
{
  if (n == 0) printf_exit(EXIT_FAILURE, stderr, "NO in FILE");
  Sequence *S = nullptr;
  for (int i = 0; i < n; i++) {
    // The looked-up descriptor replaces the list entry when there is one; it is copied into d so
    // that it can be freed at once.
    char *tn = name2type_name(list[i]);
    std::string d = tn ? tn : list[i];
    vfree(tn);
    char letter = d[0];
    std::string name = d.substr(1);
    const char *f = name.c_str();
    if (letter == 'A' && takes(seq_source, 'A')) {
      Alignment *A = main_read_aln(f, nullptr);
      if (A) {
        Sequence *N = seq2unique_name_seq(aln2seq(A));
        // Picked up before free_aln, because A can no longer be read afterwards.
        Sequence *AS = A->S;
        free_aln(A);
        free_sequence(AS, -1);
        S = merge_into(S, N, f, "\nERROR: Sequence Error in %s [FATAL:%s]\n");
      }
    } else if (letter == 'L' && takes(seq_source, 'L')) {
      Sequence *N = read_lib_sequences(f);
      S = merge_into(S, N ? seq2unique_name_seq(N) : nullptr, f, "\nSequence Error in %s [FATAL:%s]\n");
    } else if (letter == 'S' && takes(seq_source, 'S')) {
      Sequence *N = nullptr;
      // An S file is tried as an alignment first and read as plain sequences when that gives null;
      // either way the gaps are removed before the merge.
      if (Alignment *A = main_read_aln(f, nullptr)) {
        N = aln2seq(A);
        Sequence *AS = A->S;
        free_aln(A);
        free_sequence(AS, -1);
      } else {
        N = main_read_seq(f);
      }
      S = merge_into(S, N ? seq2unique_name_seq(ungap_set(N)) : nullptr, f, "\nSequence Error in %s [FATAL:%s]\n");
    } else if (letter == 'P' && takes(seq_source, 'P')) {
      Sequence *N = get_pdb_chains(f);  // every chain
      if (!N) printf_exit(EXIT_FAILURE, stderr, "\nERROR: structure file %s holds no chain to read [FATAL:%s]\n", f, PROGRAM);
      // Saved here because merge_into frees N.
      const std::string name = N->name[0];
      S = merge_into(S, N, f, "\nERROR: Sequence Error in %s [FATAL:%s]\n");
      // the file becomes the structure template of its first chain (the chain its structure methods read)
      const int i = S ? name_is_in_list(name.c_str(), S->name, S->nseq, 100) : -1;
      // The index is -1 when the merge skipped this chain because a profile row has its name. A
      // structure template set earlier is kept.
      if (i >= 0 && !seq_has_template(S, i, "_P_")) set_seq_template(S, i, fill_P_template(name.c_str(), f, S));
    } else if (letter == 'R' && takes(seq_source, 'R')) {
      if (!S) {
        S = declare_sequence(0, 1, 0);
        S->nseq = 0;
      }
      // The number of rows is the sign of success: an unusable profile leaves it unchanged and
      // gives a warning, not an end of the run.
      const int before = S->nseq;
      S = add_prf2seq(f, S);
      if (S->nseq == before) add_warning(stderr, "\nWarning: Could not use profile: %s", f);
    } else if (!strchr("ALSMXPRWG", letter)) {
      fprintf_error(stderr, "%s is neither a file nor a method [FATAL:%s]\n", d.c_str(), PROGRAM);
      myexit(EXIT_FAILURE);
    }
  }
  if (!S) return nullptr;
  S = remove_empty_sequence(S);
  // Checked again, since removing the empty sequences may leave no set at all.
  if (!S) return nullptr;
  // A type given by the caller is taken as it is; without one, it is worked out from the residues.
  if (type && type[0]) {
    snprintf(S->type, 30, "%s", type);
  } else {
    get_sequence_type(S);
  }
  // Proteins aligned with DNA: every protein residue takes a codon's width.
  if (!strcmp(S->type, "PROTEIN_DNA"))
    for (int i = 0; i < S->nseq; i++) {
      // Each sequence is typed by itself, as the mixed set holds both kinds and the DNA ones must
      // stay untouched.
      char *t = get_string_type(S->seq[i]);
      if (!strcmp(t, "PROTEIN")) {
        char *threaded = thread_aa_seq_on_dna_seq(S->seq[i]);
        vfree(S->seq[i]);
        S->seq[i] = threaded;
        S->len[i] = (int)strlen(threaded);
        S->max_len = std::max(S->max_len, S->len[i]);
      }
      vfree(t);
    }
  return S;
}

Sequence *precompute_blast_db(Sequence *S, char **methods, int n)
{
  // Looks at every second entry, from index 0 on, and stops at the first whose text contains
  // "blast": one database serves the whole set.
  for (int i = 0; i < n; i += 2)
    if (methods[i] && strstr(methods[i], "blast")) {
      char *db = vtmpnam(nullptr);
      S->blastdb = db;
      seq2blastdb(db, S);
      return S;
    }
  // Without such a method the set refers to itself. This is an alias and not a second set to free.
  S->blastdb_seq = S;
  return S;
}

Constraint_list *read_constraint_list(Constraint_list *CL, const char *descriptor, const char *in_format,
                                      const char *mem_mode, const char *weight)
{
  // The letter is cut off just in the last case below: "Lx.lib" gives mode lib and name "x.lib",
  // while a list file or a given in_format keeps the descriptor whole.
  std::string name = descriptor;
  if (is_lib_list(descriptor)) {
    read_mode = "lib_list";
  } else if (in_format) {
    read_mode = in_format;
  } else {
    char k = name[0];
    name = name.substr(1);
    switch (k) {
      case 'A': read_mode = "aln"; break;
      case 'L': read_mode = "lib"; break;
      case 'M': read_mode = "method"; break;
      case 'W': read_mode = "structure"; break;
      case 'X': read_mode = "matrix"; break;
      // Sequence sources add no entries; read_seq_in_n_list has already dealt with them.
      case 'P':
      case 'R':
      case 'S': return CL;
      default:
        fprintf(stderr,
                "\nERROR: The descriptor %s could not be identified as a file or a method.[FATAL]\nIf it is a method "
                "file please indicate it with M%s\n",
                descriptor, descriptor);
        myexit(EXIT_FAILURE);
    }
  }
  if (CL->log_stream) fprintf(CL->log_stream, "\n\t%s [%s]\n", name.c_str(), read_mode.c_str());
  const char *f = name.c_str();
  if (read_mode == "lib_list") {
    int n = 0;
    char **files = read_lib_list(f, &n);
    // Each member is taken as a descriptor of its own with the same in_format, so a list may name
    // methods, libraries or further lists.
    for (int i = 0; i < n; i++) read_constraint_list(CL, files[i], in_format, mem_mode, weight);
    free_char(files, -1);
    return CL;
  }
  if (read_mode == "binary")
    printf_exit(EXIT_FAILURE, stderr, "\nERROR: Library %s: binary mode is not any more supported [FATAL:%s]\n", f,
                PROGRAM);
  if (name == "make_test_lib") return make_test_lib(CL);
  // Modes ascii and lib go on to the file reader at the end; the other modes are handled in this
  // block and leave CL changed in place.
  if (read_mode != "ascii" && read_mode != "lib") {
    if (read_mode == "method") {
      produce_list(CL, CL->S, f, weight, mem_mode);
    } else if (read_mode == "matrix") {
      // A matrix takes the place of the library: the residue index is freed and set to null so
      // that nobody reads the old entries, and the previous matrix is released before the new one
      // is stored.
      free_arrayN(CL->residue_index, 3);
      CL->residue_index = nullptr;
      CL->extend_jit = 0;
      free_int(CL->matrix, -1);
      CL->matrix = read_matrice(f);
    } else if (read_mode == "structure") {
      // Structures have to be named while the library is still empty, as entries already present
      // were made without them.
      if (CL->ne > 0) printf_exit(EXIT_FAILURE, stderr, "\nERROR: Wstructure must come before Mmethod or Aaln [FATAL:%s]", PROGRAM);
      if (!CL->struc_to_use) {
        CL->struc_to_use = declare_sequence(10, 10, 10000);
        CL->struc_to_use->nseq = 0;
      }
      Sequence *W = CL->struc_to_use;
      auto add_name = [&](const char *nm) {
        // Growing may move the set, so the local pointer and the one in CL are updated together;
        // rows are added 1000 at a time.
        if (W->nseq >= W->max_nseq) W = CL->struc_to_use = realloc_sequence(W, W->nseq + 1000, 10);
        snprintf(W->name[W->nseq++], 101, "%s", nm);
      };
      // An existing file supplies the names of all its sequences; anything else is taken as the
      // name of one structure.
      if (check_file_exists(f)) {
        Sequence *T = main_read_seq(f);
        for (int i = 0; T && i < T->nseq; i++) add_name(T->name[i]);
        free_sequence(T, -1);
      } else {
        add_name(f);
      }
    } else if (read_mode == "aln") {
      Alignment *A = main_read_aln(f, nullptr);
      if (A) {
        aln2constraint_list_generic(A, CL, weight, 0);
        Sequence *AS = A->S;
        free_aln(A);
        free_sequence(AS, -1);
      }
    }
    return CL;
  }
  // The file is read into a library of its own and then merged, so the entries of CL meet the new
  // ones in merge_constraint_list alone; the temporary library is freed in full.
  Constraint_list *L = read_constraint_list_file(nullptr, f);
  if (L) {
    merge_constraint_list(L, CL, "default");
    free_constraint_list_full(L);
  }
  return CL;
}

// Gives the index of the last descriptor that names a matrix, or -1. Each entry is tried as
// written and without its first letter, so both "name" and "Xname" are found.
int matrix_descriptor(char **list, int n)
{
  int matrix = -1;
  for (int i = 0; i < n; i++)
    if (list[i] && list[i][0] && (is_matrix_name(list[i]) || is_matrix_name(list[i] + 1))) matrix = i;
  return matrix;
}

Constraint_list *read_n_constraint_list(char **list, int n, const char *in_format, const char *mem_mode,
                                        const char *weight, const char *type, FILE *log, Constraint_list *CL,
                                        const char *seq_source)
{
  // With "methods" in multi_core the descriptors are read one at a time; otherwise as many run
  // together as there are processors, and at least one.
  int p = CL && strstr(CL->multi_core, "methods") ? 1 : std::max(get_nproc(), 1);
  return fork_read_n_constraint_list(list, n, in_format, mem_mode, weight, type, log, CL, seq_source, p);
}

// Fills CL from a list of descriptors. It first makes sure of the sequence set, then takes one of
// three ways: a matrix is read alone, a single source is read in this process, and several sources
// are read by one child each. Children hand their entries back through dump files that the parent
// merges.
Constraint_list *fork_read_n_constraint_list(char **list, int n, const char *in_format, const char *mem_mode,
                                             const char *weight, const char *type, FILE *log, Constraint_list *CL,
                                             const char *seq_source, int nproc)
{
  connect_library_engines();
  if (!log) log = get_null_stream();
  std::vector<std::string> dumps;
  // The dump names are fixed before any fork, so parent and child agree on the path without
  // further exchange.
  for (int i = 0; i < n; i++) dumps.push_back(vtmpnam(nullptr));
  std::string held = vtmpnam(nullptr);
  // The sequences are read before any child starts, so all children number them alike and their
  // entries can be merged by index.
  if (!CL->S) {
    CL->S = read_seq_in_n_list(list, n, type, seq_source);
    if (!CL->S) {
      fprintf_error(stderr, "NO SEQUENCE WAS SPECIFIED");
      myexit(EXIT_FAILURE);
    }
    // The library made before its sequences gets its residue index now.
    free_arrayN(CL->residue_index, 3);
    CL->residue_index = declare_residue_index(CL->S);
    vfree(CL->seq_for_quadruplet);
    CL->seq_for_quadruplet = (int *)vcalloc(CL->S->nseq, sizeof(int));
  }
  // A matrix among the descriptors: only the last one is read.
  const int matrix = matrix_descriptor(list, n);
  if (matrix >= 0) {
    CL->log_stream = log;
    // Returns without reading the other descriptors, which have by then served as sources of
    // sequences at most.
    return read_constraint_list(CL, list[matrix], in_format, mem_mode, weight);
  }
  std::vector<std::string> items(list, list + n);

  // One descriptor that can add entries, the others sequences or structures,
  // and nothing in the library yet: read here, as a child would, without
  // the child and the copy of its entries.
  int sources = 0;
  // Counts the items that may add entries: an S item with an M item gives 1, an L with an M gives
  // 2. With in_format set, each item counts, because its first letter is then not looked at.
  for (const std::string &item : items)
    sources += in_format || is_lib_list(item.c_str()) || !strchr("SPR", item[0]);
  // An empty library is required because nothing is put aside on this way; entries already present
  // call for the dump and reload further down.
  if (sources <= 1 && CL->ne == 0 && !CL->packed) {
    Distance_matrix *kept = CL->distance_matrix;
    fprintf(log, "\n\tMulti Core Mode: %d processors:\n", nproc);
    for (const std::string &item : items) {
      fprintf(log, "\n\t--- Process Method/Library/Aln %s", item.c_str());
      // The details of the reading are silenced as they are in a child, while the progress still
      // reaches the log.
      CL->log_stream = get_null_stream();
      CL->progress_stream = log;
      read_constraint_list(CL, item.c_str(), in_format, mem_mode, weight);
      CL->progress_stream = nullptr;
      fprintf(log, "\n\txxx Retrieved %s", item.c_str());
    }
    // a matrix a method made for itself stays its own, as in a child
    if (CL->distance_matrix != kept) {
      free_distance_matrix(CL->distance_matrix);
      CL->distance_matrix = kept;
    }
    fprintf(log, "\n\n\tAll Methods Retrieved\n");
    CL->log_stream = log;
    return CL;
  }

  bool had = CL->ne > 0;
  if (had) {
    // Entries already present are put aside in a file, so that the children start empty and their
    // dumps hold just what they added. Left in place, the old entries would come back once per
    // child.
    dump_constraint_list(CL, held.c_str(), "w");
    empty_constraint_list(CL);
  }
  CL->log_stream = log;
  add_method_output2method_log(nullptr, nullptr, nullptr, nullptr, nullptr);  // before the children append
  fprintf(log, "\n\tMulti Core Mode: %d processors:\n", nproc);
  // Children hand back only what they added, merged in descriptor order.
  std::vector<int> pid_of(items.size(), 0);
  int running = 0;
  size_t next_merge = 0;
  std::vector<char> ended(items.size(), 0);
  // Waits for one child, then merges every dump whose turn has come. If children end in the order
  // 2, 0, 1, nothing is merged after the first, dump 0 after the second, and dumps 1 and 2 after
  // the third. The library therefore does not depend on which job is fastest.
  auto wait_one = [&] {
    int status = 0;
    int pid = vwait(&status);
    // Must end the run: running would not fall any more, and the final loop would wait for ever.
    if (pid <= 0)
      printf_exit(EXIT_FAILURE, stderr,
                  "\nERROR: %d library job process(es) can no longer be waited for (%s) [FATAL:%s]\n", running,
                  strerror(errno), PROGRAM);
    running--;
    for (size_t k = 0; k < items.size(); k++)
      if (pid_of[k] == pid) {
        // One failed child ends the whole run, so a library lacking one of its sources is not
        // handed on.
        if (status != 0)
          printf_exit(EXIT_FAILURE, stderr, "\nERROR: reading %s failed [FATAL:%s]\n", items[k].c_str(), PROGRAM);
        ended[k] = 1;
        fprintf(log, "\n\txxx Retrieved %s", items[k].c_str());
      }
    while (next_merge < items.size() && ended[next_merge]) {
      // A missing dump adds nothing, but next_merge still moves on so that later dumps are not
      // held back.
      if (check_file_exists(dumps[next_merge].c_str())) undump_constraint_list(CL, dumps[next_merge].c_str());
      next_merge++;
    }
  };
  // the child of the first method shows the progress of its jobs
  size_t shows = items.size();
  // Counts down, so the last assignment wins and shows ends at the first M item; without one it
  // stays at items.size() and matches no child.
  for (size_t i = items.size(); i-- > 0;)
    if (!in_format && items[i][0] == 'M') shows = i;
  for (size_t i = 0; i < items.size(); i++) {
    int pid = vvfork(nullptr);
    if (pid == 0) {
      CL->log_stream = get_null_stream();
      if (i == shows) CL->progress_stream = log;
      freeze_constraint_list(CL);
      // Changes to CL stay in the memory of the child; the dump on the next line is what carries
      // the entries to the parent.
      read_constraint_list(CL, items[i].c_str(), in_format, mem_mode, weight);
      safe_dump_constraint_list(CL, dumps[i].c_str(), "w", nullptr);
      // The child has to end here, or it would go on with the loop and fork the remaining items
      // itself.
      myexit(EXIT_SUCCESS);
    }
    pid_of[i] = pid;
    running++;
    fprintf(log, "\n\t--- Process Method/Library/Aln %s", items[i].c_str());
    // Holds the number of children at nproc: when the limit is reached, one has to end before the
    // next starts.
    if (running >= nproc) wait_one();
  }
  while (running > 0) wait_one();
  fprintf(log, "\n\n\tAll Methods Retrieved\n");
  // The entries put aside return last, after those of all the children.
  if (had) undump_constraint_list(CL, held.c_str());
  CL->log_stream = log;
  return CL;
}
