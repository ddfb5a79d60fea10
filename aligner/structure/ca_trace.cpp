/*
 * Turns coordinate files into traces and derives the distance tables from them. read_ca_trace
 * converts a file to the simple format when needed, and simple_read_ca_trace builds the atoms, the
 * per-residue alpha-carbons and the sequence. trim_ca_trace then moves these onto a reference
 * sequence and drops the tables, so it has to run before hasch_ca_trace. The table builders take
 * their limits from T->pdb_param, which the readers leave null: without it they produce tables
 * with no neighbours. normalize_pdb_file works apart from traces, on the PDB file itself.
 */
#include "structure/ca_trace.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alnutil/pair_services.h"
#include "structure/program_io.h"
#include "formats/format_identify.h"
#include "formats/pdb_struc.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/debug_env.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "system/tmp_files.h"

namespace {

const int kMaxResidueNumber = 9999;  // the simple reader's residue buffer holds 10,000 letters

char *new_text(size_t size) { return static_cast<char *>(vcalloc(size, 1)); }

// The target must hold 10 bytes, as Atom.type and Atom.res do; longer text is cut to 9 characters.
void copy_field(char *to, const std::string &from) { snprintf(to, 10, "%s", from.c_str()); }

bool is_ca_name(const char *type) { return !strcmp(type, "CA") || !strcmp(type, "C3'"); }

// Sets the residue record field that the atom's name selects.
void file_residue_atom(Residue_atoms *r, Atom *a) {
  // When a residue repeats an atom name, the last one filed wins. Atoms with other names are
  // reachable only through the atoms list.
  if (is_ca_name(a->type)) r->ca = a;
  else if (!strcmp(a->type, "C")) r->c = a;
  else if (!strcmp(a->type, "CB")) r->cb = a;
  else if (!strcmp(a->type, "N")) r->n = a;
}

float atom_distance(const Atom *a, const Atom *b) {
  const double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  return (float)sqrt(dx * dx + dy * dy + dz * dz);
}

struct Simple_line {
  std::string atom, res;
  int res_num;
  float x, y, z;
};

// The atom lines of a simple-format file: everything after the line that
// holds the first '>' and the line that follows it. False without a '>'.
bool read_simple_lines(const char *file, std::vector<Simple_line> &lines, size_t &n_lines) {
  // A null file becomes an empty name, which cannot be opened, so the function returns false.
  std::ifstream in(file ? file : "");
  std::string line;
  bool header = false;
  n_lines = 0;
  while (std::getline(in, line)) {
    n_lines++;
    if (line.find('>') != std::string::npos) {
      header = true;
      // The line after the '>' line is read and dropped here, but still counted, so that messages
      // give the true line number.
      std::getline(in, line);
      n_lines++;
      break;
    }
  }
  if (!header) return false;
  while (std::getline(in, line)) {
    n_lines++;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream words(line);
    std::string record, chain;
    Simple_line a;
    // Eight words are needed, in this order; the first word and the chain are read but not kept,
    // and further words on the line are ignored.
    if (!(words >> record >> a.atom >> a.res >> chain >> a.res_num >> a.x >> a.y >> a.z)) {
      printf_exit(1, stderr, "\nERROR[simple_read_ca_trace]: line %d of %s is not an atom line [FATAL:%s]\n",
                  (int)n_lines, file, PROGRAM);
      return false;
    }
    // Residue numbers become indexes (number - 1) in the caller's arrays, so 0 would write in
    // front of them.
    if (a.res_num < 1 || a.res_num > kMaxResidueNumber) {
      printf_exit(1, stderr,
                  "\nERROR[simple_read_ca_trace]: residue number %d on line %d of %s is outside 1-%d "
                  "[FATAL:%s]\n",
                  a.res_num, (int)n_lines, file, kMaxResidueNumber, PROGRAM);
      return false;
    }
    lines.push_back(a);
  }
  return true;
}

// Residue numbers of the first chain of a PDB file, in file order: one per
// residue (chain, number and insertion code) of an ATOM line, or of a
// HETATM line of a standard residue, as the extraction script counts them.
std::vector<int> first_chain_residue_numbers(const char *file) {
  static const char *const kStandard[] = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE",
                                          "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL",
                                          "MSE", "A",   "C",   "G",   "U",   "DA",  "DC",  "DG",  "DT"};
  std::vector<int> numbers;
  std::ifstream in(file ? file : "");
  std::string line, last;
  char chain = 0;
  bool have_chain = false;
  while (std::getline(in, line)) {
    const bool atom = line.compare(0, 4, "ATOM") == 0, het = line.compare(0, 6, "HETATM") == 0;
    // 27 characters reach just past the insertion code, the last column read below.
    if ((!atom && !het) || line.size() < 27) continue;
    // The first usable record fixes the chain, even when it is a HETATM of a residue that is then
    // left out.
    if (!have_chain) chain = line[21], have_chain = true;
    if (line[21] != chain) continue;
    // Chain, four-character number and insertion code together, so residues 52 and 52A count as
    // two.
    std::string id = line.substr(21, 6);
    if (id == last) continue;
    std::string res = line.substr(17, 3);
    // Shorter names are padded with blanks in their three columns: "  A" must become "A" to match
    // the list.
    res.erase(std::remove(res.begin(), res.end(), ' '), res.end());
    // Set before the residue is judged, so its first line decides and its further lines are
    // skipped as repeats.
    last = id;
    if (het && std::find_if(std::begin(kStandard), std::end(kStandard),
                            [&](const char *s) { return res == s; }) == std::end(kStandard))
      continue;
    // The insertion code is not part of the number: 52 and 52A both add 52, which keeps one entry
    // per residue.
    numbers.push_back(atoi(line.substr(22, 4).c_str()));
  }
  return numbers;
}

// Also frees the sequence set that free_aln hands back.
void release_aln(Alignment *A) {
  Sequence *S = free_aln(A);
  free_sequence(S, -1);
}

// Column walk of a two-row alignment: map[i] = residue of row 1 facing
// residue i of row 0, or -1.
std::vector<int> map_rows(Alignment *A, int len0) {
  std::vector<int> map((size_t)std::max(len0, 0), -1);
  int a = 0, b = 0;
  // a and b count the residues passed in each row. For "AC-G" over "A-TG" the map becomes 0, -1,
  // 2: C faces a gap, and G, residue 2 in both rows, faces G.
  for (int c = 0; c < A->len_aln; c++) {
    const bool ra = !is_gap(A->seq_al[0][c]), rb = !is_gap(A->seq_al[1][c]);
    if (ra && rb && a < len0) map[(size_t)a] = b;
    a += ra;
    b += rb;
  }
  return map;
}

// Per residue: its neighbours with their distances.
using Nb_rows = std::vector<std::vector<std::pair<int, float>>>;

// A new neighbourhood table from per-residue lists.
Struct_nb *lists2struct_nb(const Nb_rows &rows, int len) {
  Struct_nb *S = static_cast<Struct_nb *>(vcalloc(1, sizeof(Struct_nb)));
  S->nb = static_cast<int **>(vcalloc((size_t)len + 1, sizeof(int *)));
  S->d_nb = static_cast<float **>(vcalloc((size_t)len + 1, sizeof(float *)));
  for (int i = 0; i <= len; i++) {
    // Rows past the end of the lists get a count of 0, so a reader can rely on [0] in every one of
    // the len + 1 rows.
    const size_t k = i < (int)rows.size() ? rows[(size_t)i].size() : 0;
    S->nb[i] = static_cast<int *>(vcalloc(k + 1, sizeof(int)));
    S->d_nb[i] = static_cast<float *>(vcalloc(k + 1, sizeof(float)));
    // Slot 0 holds the count, which moves the neighbours up by one: neighbours 7 and 9 are stored
    // as 2, 7, 9.
    S->nb[i][0] = (int)k;
    for (size_t e = 0; e < k; e++) {
      S->nb[i][e + 1] = rows[(size_t)i][e].first;
      S->d_nb[i][e + 1] = rows[(size_t)i][e].second;
    }
    S->max_nb = std::max(S->max_nb, (int)k);
  }
  return S;
}

}  // namespace

Pdb_param *declare_pdb_param() {
  Pdb_param *P = static_cast<Pdb_param *>(vcalloc(1, sizeof(Pdb_param)));
  P->io_format = new_text(1025);
  P->local_mode = new_text(1025);
  P->color_mode = new_text(1025);
  return P;
}

void free_pdb_param(Pdb_param *P) {
  if (!P) return;
  vfree(P->io_format);
  vfree(P->local_mode);
  vfree(P->color_mode);
  if (P->custom) free_char(P->custom, -1);
  vfree(P);
}

float atom_name2radius(const char *name) {
  // Null and empty names get the same radius as an unlisted first letter.
  if (!name || !name[0]) return 2.0f;
  switch (name[0]) {
    case 'C':
      if (name[1] == 'a') return 1.94f;
      if (name[1] == 'd') return 1.748f;
      return 1.548f;
    case 'I': return 1.748f;
    case 'F': return 1.948f;
    case 'N': return 1.40f;
    case 'O': return 1.348f;
    case 'P': return 1.88f;
    case 'S': return 1.808f;
    case 'Z': return 1.148f;
    default: return 2.0f;
  }
}

Ca_trace *declare_empty_ca_trace(Pdb_param *param) {
  Ca_trace *T = static_cast<Ca_trace *>(vcalloc(1, sizeof(Ca_trace)));
  T->name = new_text(1025);
  // One byte makes an empty string, so trim_ca_trace can compare and align even an empty trace;
  // atoms and ca stay null.
  T->seq = new_text(1);
  T->residues = static_cast<Residue_atoms *>(vcalloc(1, sizeof(Residue_atoms)));
  T->pdb_param = param;
  return T;
}

void free_struct_nb(Struct_nb *S) {
  if (!S) return;
  // The number of rows comes from the allocation and not from a trace, so the table can be freed
  // after the trace's len has changed.
  for (int i = 0; S->nb && i < (int)read_array_size(S->nb, sizeof(int *)); i++) {
    vfree(S->nb[i]);
    vfree(S->d_nb[i]);
  }
  vfree(S->nb);
  vfree(S->d_nb);
  vfree(S);
}

void free_ca_trace(Ca_trace *T) {
  if (!T) return;
  // The atoms list owns the atoms; ca and residues only point into it, so just their arrays are
  // freed.
  for (int i = 0; i < T->n_atom; i++) vfree(T->atoms[i]);
  vfree(T->atoms);
  vfree(T->ca);
  vfree(T->residues);
  vfree(T->name);
  vfree(T->seq);
  free_struct_nb(T->nb);
  free_struct_nb(T->bubble);
  free_struct_nb(T->transversal);
  if (T->ca_dist) free_float(T->ca_dist, -1);
  vfree(T);
}

Ca_trace *simple_read_ca_trace(const char *file) {
  std::vector<Simple_line> lines;
  size_t n_lines = 0;
  Ca_trace *T = declare_empty_ca_trace(nullptr);
  // Without a '>' line or any atom line the caller gets the empty trace, not null.
  if (!read_simple_lines(file, lines, n_lines) || lines.empty()) return T;
  int len = 0;
  // The length is the highest residue number, not the number of residues present. Residues 2 (GLY)
  // and 5 (ALA) alone give length 5 and the sequence "xgxxa".
  for (const Simple_line &a : lines) len = std::max(len, a.res_num);
  std::string seq((size_t)len, 'x');
  for (const Simple_line &a : lines) seq[(size_t)a.res_num - 1] = (char)tolower((unsigned char)a.res[0]);
  vfree(T->seq);
  vfree(T->residues);
  T->len = len;
  T->seq = new_text((size_t)len + 1);
  memcpy(T->seq, seq.c_str(), (size_t)len);
  // Each atom comes from one line of the file, so n_lines is enough room for all of them.
  T->atoms = static_cast<Atom **>(vcalloc(n_lines + (size_t)len + 1, sizeof(Atom *)));
  T->ca = static_cast<Atom **>(vcalloc((size_t)len + 1, sizeof(Atom *)));
  T->residues = static_cast<Residue_atoms *>(vcalloc((size_t)len + 1, sizeof(Residue_atoms)));
  Atom *previous = nullptr, *residue_first = nullptr;
  for (const Simple_line &line : lines) {
    Atom *a = static_cast<Atom *>(vcalloc(1, sizeof(Atom)));
    // Taken before n_atom grows, so num is the atom's own index in T->atoms; the bubble table
    // relies on this.
    a->num = T->n_atom;
    copy_field(a->type, line.atom);
    copy_field(a->res, line.res);
    a->res_num = line.res_num;
    a->x = line.x;
    a->y = line.y;
    a->z = line.z;
    a->radius = atom_name2radius(a->type);
    T->atoms[T->n_atom++] = a;
    if (is_ca_name(a->type)) {
      T->ca[a->res_num - 1] = a;
      // residue_first is updated only further down, so it still belongs to the preceding line. A
      // CA after the N of residue 7 gets that N; a CA that opens residue 8 gets the first atom of
      // residue 7. On the first atom line it points to itself.
      a->first = residue_first ? residue_first : a;
    }
    // Only neighbouring lines are linked: a residue whose lines are interrupted by another residue
    // forms separate chains.
    if (previous && previous->res_num == a->res_num) {
      previous->next = a;
    } else {
      residue_first = a;
    }
    previous = a;
  }
  for (int i = 0; i < T->n_atom; i++) file_residue_atom(&T->residues[T->atoms[i]->res_num - 1], T->atoms[i]);
  return T;
}

Ca_trace *read_ca_trace(const char *file, const char *seq_field) {
  // A file already in the simple format is read directly, and seq_field then has no effect.
  if (is_simple_pdb_file(file)) return simple_read_ca_trace(file);
  const char *found = check_file_exists(file);
  // A name that cannot be found is passed on as given, leaving it to the extraction to deal with.
  const std::string infile = found ? found : (file ? file : "");
  const std::vector<std::string> args = {"-seq_field", seq_field ? seq_field : "ATOM", "-infile", infile, "-atom",
                                         "ALL", "-chain", "FIRST", "-mode", "simple"};
  if (getenv4debug("DEBUG_EXTRACT_FROM_PDB"))
    fprintf(stderr, "\n[DEBUG_EXTRACT_FROM_PDB:read_ca_trace] %s\n", program_line("extract_from_pdb", args).c_str());
  const std::string tmp = vtmpnam(nullptr);
  run_program_io("extract_from_pdb", args, nullptr, tmp.c_str(), false, nullptr);
  // Output without a '>' line yields an empty trace, so callers should check len.
  Ca_trace *T = simple_read_ca_trace(tmp.c_str());
  vremove(tmp.c_str());
  return T;
}

Ca_trace *trim_ca_trace(Ca_trace *T, const char *sequence) {
  if (!T || !sequence) return T;
  // Equal sequences, ignoring case, leave the trace and its tables untouched.
  if (!strcasecmp(T->seq, sequence)) return T;
  const int slen = (int)strlen(sequence);
  Alignment *A = align_two_sequences(T->seq, sequence, "est_idmat", -1, 0, "fasta_pair_wise");
  // t2s leads from a trace residue to its sequence position, s2t back. If "acd" aligns to "ACED"
  // as "ac-d", t2s is 0, 1, 3 and s2t is 0, 1, -1, 2; the new sequence is "acxd" and atoms of
  // residue 3 move to residue 4.
  const std::vector<int> t2s = map_rows(A, T->len);
  std::vector<int> s2t((size_t)slen, -1);
  for (int t = 0; t < T->len; t++)
    if (t2s[(size_t)t] >= 0 && t2s[(size_t)t] < slen) s2t[(size_t)t2s[(size_t)t]] = t;
  // Has to be computed before the alignment is released.
  const int size = std::max(A->len_aln, slen) + 1;
  release_aln(A);
  // fresh tables: a residue keeps only the atoms that moved onto it
  vfree(T->ca);
  vfree(T->residues);
  T->ca = static_cast<Atom **>(vcalloc((size_t)size, sizeof(Atom *)));
  T->residues = static_cast<Residue_atoms *>(vcalloc((size_t)size, sizeof(Residue_atoms)));
  for (int i = 0; i < T->n_atom; i++) {
    Atom *a = T->atoms[i];
    const int t = a->res_num - 1;
    // T->len must still be the old length here, which is why it changes only after this loop.
    // Atoms of unmatched residues stay in the atoms list with their old number, but neither ca nor
    // residues refers to them.
    if (t < 0 || t >= T->len || t2s[(size_t)t] < 0 || t2s[(size_t)t] >= slen) continue;
    const int s = t2s[(size_t)t];
    a->res_num = s + 1;
    if (is_ca_name(a->type)) T->ca[s] = a;
    file_residue_atom(&T->residues[s], a);
  }
  vfree(T->seq);
  T->seq = new_text((size_t)size);
  // The letter comes from the sequence, not from the trace, so an aligned mismatch takes the
  // sequence's residue.
  for (int s = 0; s < slen; s++) T->seq[s] = s2t[(size_t)s] >= 0 ? (char)tolower((unsigned char)sequence[s]) : 'x';
  T->len = slen;
  // tables of the old numbering are void
  if (T->ca_dist) free_float(T->ca_dist, -1);
  T->ca_dist = nullptr;
  free_struct_nb(T->nb);
  free_struct_nb(T->bubble);
  free_struct_nb(T->transversal);
  // Null pointers keep replace_table and free_ca_trace from freeing the old tables a second time.
  T->nb = T->bubble = T->transversal = nullptr;
  return T;
}

char *normalize_pdb_file(const char *pdb_file, const char *sequence, char *out_file) {
  if (!pdb_file) return nullptr;
  if (!is_pdb_file(pdb_file)) {
    fprintf(stderr, "\nERROR[normalize_pdb_file]: %s is not a pdb file[FATAL:%s]\n", pdb_file, PROGRAM);
    myexit(1);
    return nullptr;
  }
  // the residues that the extraction counts: the first chain's atom records
  Sequence *P = get_pdb_sequence_from_field(pdb_file, "ATOM");
  // Ordinals from 1 among the chain's residues; -1 means that nothing matched.
  int first = -1, last = -1;
  if (P && P->nseq > 0) {
    Alignment *A = align_two_sequences(P->seq[0], sequence ? sequence : "", "idmat", -3, 0, "fasta_pair_wise");
    int counter = 0;
    for (int c = 0; c < A->len_aln; c++) {
      const bool rp = !is_gap(A->seq_al[0][c]), rs = !is_gap(A->seq_al[1][c]);
      // Counted before the test, which makes the ordinal start at 1. If "TAY" aligns to the end of
      // "MKTAY", first is 3 and last is 5. Unmatched residues between the two remain inside the
      // range.
      counter += rp;
      if (rp && rs) {
        if (first == -1) first = counter;
        last = counter;
      }
    }
    release_aln(A);
  }
  free_sequence(P, -1);
  // ordinals to the residue numbers written in the file
  const std::vector<int> numbers = first_chain_residue_numbers(pdb_file);
  auto number = [&](int ordinal) {
    // Turns an ordinal into the file's own number: with residues numbered from 10 without a break,
    // 3 becomes 12. An ordinal out of range, such as the -1 for no match, gives -1.
    return ordinal >= 1 && ordinal <= (int)numbers.size() ? numbers[(size_t)ordinal - 1] : -1;
  };
  const std::vector<std::string> args = {"-infile", pdb_file, "-atom", "ALL", "-chain", "FIRST", "-coor",
                                         std::to_string(number(first)), std::to_string(number(last)),
                                         "-nodiagnostic"};
  run_program_io("extract_from_pdb", args, nullptr, out_file, false, nullptr);
  return out_file;
}

float **trace2ca_distances(Ca_trace *T, float max) {
  const int n = T ? T->len : 0;
  // At least 1 x 1, so an empty or null trace still yields a table that can be freed.
  float **D = declare_float(std::max(n, 1), std::max(n, 1));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) D[i][j] = i == j ? 0.0f : UNDEFINED_DISTANCE;
  for (int i = 0; i < n; i++) {
    if (!T->ca[i]) continue;
    // Each pair is computed once and written to both halves, so the matrix is symmetric.
    for (int j = i + 1; j < n; j++) {
      if (!T->ca[j]) continue;
      const float d = atom_distance(T->ca[i], T->ca[j]);
      if (d < max || max <= 0.000001f) D[i][j] = D[j][i] = d;
    }
  }
  return D;
}

namespace {

// table (one of T's) replaced by the table of rows; returns T.
Ca_trace *replace_table(Ca_trace *T, Struct_nb *&table, const Nb_rows &rows) {
  // table is a reference to the trace's own pointer, so the assignment below updates the trace
  // itself.
  free_struct_nb(table);
  table = lists2struct_nb(rows, T->len);
  return T;
}

}  // namespace

Ca_trace *hasch_ca_trace_nb(Ca_trace *T) {
  const int n_ca = T->pdb_param ? T->pdb_param->n_ca : 0;
  Nb_rows rows((size_t)T->len + 1);
  for (int i = 0; i < T->len; i++) {
    // The window includes i - n_ca but stops before i + n_ca. With n_ca 3 and i 10, j runs from 7
    // to 12, and the test below leaves 7, 8 and 12.
    for (int j = std::max(0, i - n_ca); j < std::min(T->len, i + n_ca); j++) {
      if (abs(i - j) < 2 || !T->ca[i] || !T->ca[j]) continue;
      const float d = atom_distance(T->ca[i], T->ca[j]);
      // The sign tells the side: negative for a neighbour earlier in the chain.
      rows[(size_t)i].push_back({j, j < i ? -d : d});
    }
  }
  return replace_table(T, T->nb, rows);
}

Ca_trace *hasch_ca_trace_bubble(Ca_trace *T) {
  const float maximum = T->pdb_param ? T->pdb_param->maximum_distance : 0.0f;
  Nb_rows rows((size_t)T->len + 1);
  for (int i = 0; i < T->len; i++) {
    if (!T->ca[i]) continue;
    for (int j = 0; j < T->len; j++) {
      if (!T->ca[j]) continue;
      const float d = atom_distance(T->ca[i], T->ca[j]);
      // Residues at most 2 apart are left out. Neighbours are stored as indexes into T->atoms,
      // unlike the nb table, which holds residue indexes; the sign is negative for earlier
      // residues.
      if (d < maximum && abs(T->ca[i]->res_num - T->ca[j]->res_num) > 2)
        rows[(size_t)i].push_back({T->ca[j]->num, i < j ? d : -d});
    }
    std::stable_sort(rows[(size_t)i].begin(), rows[(size_t)i].end(),
                     [&](const std::pair<int, float> &a, const std::pair<int, float> &b) {
                       // The entries are atom indexes, so the residue number has to be looked up
                       // through the atoms list.
                       return T->atoms[a.first]->res_num < T->atoms[b.first]->res_num;
                     });
  }
  return replace_table(T, T->bubble, rows);
}

Ca_trace *hasch_ca_trace_transversal(Ca_trace *T) {
  const int n_ca = T->pdb_param ? T->pdb_param->n_ca : 0;
  Nb_rows rows((size_t)T->len + 1);
  for (int i = 0; i < T->len; i++) {
    for (int j = 1; j <= n_ca; j++) {
      // Pairs that reach past either end are dropped. With n_ca 3 and length 10, residue 1 keeps
      // only the pair (0, 2), while residue 4 has (3, 5), (2, 6) and (1, 7).
      if (i - j < 0 || i + j >= T->len) continue;
      const Atom *a = T->ca[i - j], *b = T->ca[i + j];
      // A missing alpha-carbon still gets an entry, with the undefined distance, so that slot j of
      // a row keeps standing for offset j.
      rows[(size_t)i].push_back({j, a && b ? atom_distance(a, b) : UNDEFINED_DISTANCE});
    }
  }
  return replace_table(T, T->transversal, rows);
}

Ca_trace *hasch_ca_trace(Ca_trace *T) {
  // Only this wrapper accepts null; the three builders read T at once. None of them uses another's
  // table.
  if (!T) return T;
  hasch_ca_trace_nb(T);
  hasch_ca_trace_bubble(T);
  hasch_ca_trace_transversal(T);
  return T;
}
