/*
 * Finds which residues of a structure touch, from atom coordinates, and reports the result in two
 * forms. The table functions fill symmetric tables indexed by residue pair, which the caller
 * frees; pdb2lib picks one of them by mode and writes its positive cells as a pair library.
 * Separately, struc2nb marks the neighbours of each residue as capitals in lower-case copies of
 * the sequence, and struclist2nb runs it over a list of structures before printing. Those marks
 * live in one table shared between calls, so they build up until another name or sequence is asked
 * for.
 */
#include "structure/contacts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/reconcile.h"
#include "alnutil/templates.h"
#include "structure/ca_trace.h"
#include "structure/program_io.h"
#include "formats/format_identify.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

const float kFarApart = 30.0f;  // residues further apart than this are never in contact

float euclid(const Atom *a, const Atom *b) {
  const double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  return (float)sqrt(dx * dx + dy * dy + dz * dz);
}

// Gap between two atom spheres, negative when they overlap: centres 4.0 apart with radii 1.7 and
// 1.5 give 0.8.
float surface_distance(const Atom *a, const Atom *b) { return euclid(a, b) - a->radius - b->radius; }

// The atoms of a residue: its alpha-carbon and the atoms after it.
std::vector<Atom *> residue_atoms(Atom *ca) {
  std::vector<Atom *> list;
  for (Atom *a = ca; a; a = a->next) list.push_back(a);
  return list;
}

bool is_defined(float d) { return d > UNDEFINED_DISTANCE; }

// A side is never below 1, so a trace with no residues still yields a table that can be released
// like the others.
float **new_table(int len) { return declare_float(std::max(len, 1), std::max(len, 1)); }

struct Scored_pair {
  int i, j;
  float value;
};

// Greedy one partner per residue: pairs taken in the order of better(),
// first found on ties, skipping pairs with a residue already taken.
template <class Better>
std::vector<Scored_pair> one_partner_each(std::vector<Scored_pair> pairs, int len, Better better) {
  // The stable sort makes ties fall to the pair pushed first, which for the callers here is the
  // lowest i, then the lowest j. With larger values first, (0,5)=4, (0,7)=3, (7,12)=2 keeps (0,5),
  // drops (0,7) because 0 is taken, and keeps (7,12).
  std::stable_sort(pairs.begin(), pairs.end(), better);
  std::vector<char> taken((size_t)std::max(len, 1), 0);
  std::vector<Scored_pair> kept;
  for (const Scored_pair &p : pairs) {
    if (taken[(size_t)p.i] || taken[(size_t)p.j]) continue;
    taken[(size_t)p.i] = taken[(size_t)p.j] = 1;
    kept.push_back(p);
  }
  return kept;
}

// The last return serves "all", and would also serve a misspelt mode, so callers must check the
// word with known_mode first.
float **contact_table(Ca_trace *T, const std::string &mode, float t) {
  if (mode == "distances") return trace2ca_distances(T, t);
  if (mode == "closest") return trace2closest_contacts(T, t);
  if (mode == "best") return trace2best_contacts(T, t);
  if (mode == "count") return trace2count_contacts(T, t);
  return trace2contacts(T, t);
}

bool known_mode(const std::string &mode) {
  return mode == "distances" || mode == "closest" || mode == "best" || mode == "count" || mode == "all";
}

bool is_template_tag(const char *word) {
  // The length test comes first, so the three characters read after it are known to exist.
  return strlen(word) == 3 && word[0] == '_' && word[2] == '_' && isupper((unsigned char)word[1]);
}

// The marking table of the last sequence, kept while the sequence stays.
struct Marks {
  std::string name, sequence;
  char **rows = nullptr;
};

Marks &marks() {
  static Marks *m = new Marks;
  return *m;
}

// The returned rows belong to the cache: callers must not free them, and they become invalid once
// a different name or sequence is passed. A repeated call with the same pair returns the rows with
// their earlier capitals intact.
char **marks_for(const char *name, const char *sequence) {
  Marks &m = marks();
  if (m.rows && m.name == name && m.sequence == sequence) return m.rows;
  if (m.rows) free_char(m.rows, -1);
  m.name = name;
  m.sequence = sequence;
  const int L = (int)m.sequence.size();
  // Row e describes residue e and holds the whole sequence; the extra column leaves room for the
  // string end.
  m.rows = declare_char(L + 1, L + 1);
  for (int e = 0; e <= L; e++)
    for (int k = 0; k < L; k++) m.rows[e][k] = (char)tolower((unsigned char)sequence[k]);
  return m.rows;
}

}  // namespace

// Counts atom contacts with each atom used at most once, taking the closest surfaces first. A
// residue of one atom against a residue of eight can therefore score 1 at most. A missing residue
// scores 0.
int residues2contacts(Atom *ca1, Atom *ca2, float t) {
  if (!ca1 || !ca2) return 0;
  const float d = euclid(ca1, ca2);
  // Testing the alpha-carbons first avoids comparing all atoms of residues that are far apart.
  if (!is_defined(d) || d > kFarApart) return 0;
  const std::vector<Atom *> a = residue_atoms(ca1), b = residue_atoms(ca2);
  std::vector<Scored_pair> pairs;
  for (size_t i = 0; i < a.size(); i++)
    for (size_t j = 0; j < b.size(); j++) {
      const float s = surface_distance(a[i], b[j]);
      if (s < t && is_defined(s) && s < 99) pairs.push_back({(int)i, (int)j, s});
    }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Scored_pair &x, const Scored_pair &y) { return x.value < y.value; });
  // The indices of a pair point into two different atom lists, so each side needs its own record
  // of used atoms.
  std::vector<char> used_a(a.size(), 0), used_b(b.size(), 0);
  int n = 0;
  for (const Scored_pair &p : pairs) {
    if (used_a[(size_t)p.i] || used_b[(size_t)p.j]) continue;
    used_a[(size_t)p.i] = used_b[(size_t)p.j] = 1;
    n++;
  }
  return n;
}

// The cell holds the surface distance of the first atom pair found within t, in chain order, which
// need not be the smallest one. Residues fewer than three positions apart are not examined.
float **trace2contacts(Ca_trace *T, float t) {
  float **M = new_table(T->len);
  for (int i = 0; i < T->len; i++)
    for (int j = i + 3; j < T->len; j++) {
      if (!T->ca[i] || !T->ca[j]) continue;
      const float d = euclid(T->ca[i], T->ca[j]);
      if (d < UNDEFINED_DISTANCE || d > kFarApart) continue;
      bool found = false;
      for (Atom *a = T->ca[i]; a && !found; a = a->next)
        for (Atom *b = T->ca[j]; b && !found; b = b->next)
          if (euclid(a, b) < t + a->radius + b->radius) {
            M[i][j] = M[j][i] = surface_distance(a, b);
            found = true;
          }
    }
  return M;
}

float **trace2count_contacts(Ca_trace *T, float t) {
  float **M = new_table(T->len);
  for (int i = 0; i < T->len; i++)
    for (int j = i + 3; j < T->len; j++) M[i][j] = M[j][i] = (float)residues2contacts(T->ca[i], T->ca[j], t);
  return M;
}

// Reduces the contact counts to one partner per residue, the highest count winning.
float **trace2best_contacts(Ca_trace *T, float t) {
  float **counts = trace2count_contacts(T, t);
  std::vector<Scored_pair> pairs;
  for (int i = 0; i < T->len; i++)
    for (int j = i + 3; j < T->len; j++)
      if (counts[i][j] > 0) pairs.push_back({i, j, counts[i][j]});
  // With no positive count there is nothing to choose, so the count table itself is handed over
  // instead of being freed.
  if (pairs.empty()) return counts;
  free_float(counts, -1);
  float **M = new_table(T->len);
  for (const Scored_pair &p :
       one_partner_each(pairs, T->len, [](const Scored_pair &x, const Scored_pair &y) { return x.value > y.value; }))
    M[p.i][p.j] = M[p.j][p.i] = p.value;
  return M;
}

// The threshold is ignored here: the nearest partner is wanted, whatever its distance below 99.
float **trace2closest_contacts(Ca_trace *T, float) {
  std::vector<Scored_pair> pairs;
  for (int i = 0; i < T->len; i++)
    for (int j = i + 3; j < T->len; j++) {
      float v = UNDEFINED_DISTANCE;
      if (T->ca[i] && T->ca[j]) {
        v = surface_distance(T->ca[i], T->ca[j]);
        // Beyond this limit v stays the alpha-carbon surface distance, so a pair at 45 is still a
        // candidate and wins if neither residue has a closer partner.
        if (v <= kFarApart) {
          // If no atom pair has a defined distance, this huge start value remains and the test
          // below 99 discards the pair.
          v = 1e30f;
          for (Atom *a = T->ca[i]; a; a = a->next)
            for (Atom *b = T->ca[j]; b; b = b->next) {
              const float s = surface_distance(a, b);
              if (s > UNDEFINED_DISTANCE && s < v) v = s;
            }
        }
      }
      if (v > UNDEFINED_DISTANCE && v < 99) pairs.push_back({i, j, v});
    }
  float **M = new_table(T->len);
  for (const Scored_pair &p :
       one_partner_each(pairs, T->len, [](const Scored_pair &x, const Scored_pair &y) { return x.value < y.value; }))
    M[p.i][p.j] = M[p.j][p.i] = p.value < 0 ? 0.01f : p.value;
  return M;
}

// Returns the name of the written file, which is the caller's own out_file pointer when one was
// given, not a copy.
char *pdb2lib(Sequence *S, const char *mode, float t, const char *out_file) {
  const std::string m = mode ? mode : "";
  if (!known_mode(m)) {
    HERE("unknown mode");
    printf_exit(1, stderr, "\nERROR: %s is an unknown contact mode (distances, closest, best, count, all) [FATAL:%s]\n",
                m.c_str(), PROGRAM);
    return nullptr;
  }
  const char *name = out_file ? out_file : vtmpnam(nullptr);
  FILE *fp = vfopen(name, "w");
  fprintf(fp, "! ZV_LIB_FORMAT_01\n");
  fprintf(fp, "!CMT: [SOURCE] +seq2contacts %s %.2f (Angstrom)\n", m.c_str(), t);
  fprintf(fp, "%d\n", S ? S->nseq : 0);
  for (int i = 0; S && i < S->nseq; i++) fprintf(fp, "%s %d %s\n", S->name[i], (int)strlen(S->seq[i]), S->seq[i]);
  long considered = 0, kept = 0;
  for (int i = 0; S && i < S->nseq; i++) {
    const char *file = seq2T_value(S, i, "template_file", "_P_");
    // A sequence without a usable structure stays in the header list, so the numbering of the
    // others holds, but gets no pair block.
    if (!file || !is_pdb_file(file)) continue;
    Ca_trace *T = read_ca_trace(file, "ATOM");
    trim_ca_trace(T, S->seq[i]);
    float **M = contact_table(T, m, t);
    fprintf(fp, "#%d %d\n", i + 1, i + 1);
    for (int a = 0; a < T->len; a++)
      for (int b = a + 1; b < T->len; b++) {
        considered++;
        const float v = M[a][b];
        if (v > 0 && v >= UNDEFINED_DISTANCE) {
          // Positions are written from 1 and the value as hundredths, cut rather than rounded:
          // 3.456 becomes 345, and a count of 2 becomes 200.
          fprintf(fp, "%d %d %d\n", a + 1, b + 1, (int)(100 * v));
          kept++;
        }
      }
    free_float(M, -1);
    free_ca_trace(T);
  }
  fprintf(fp, "!CMT: [INFO] Size: %ld", kept);
  fprintf(fp, "!CMT: [INFO] KEPT %ld pairs out of %ld -- %.2f%%\n", kept, considered,
          considered ? 100.0 * (double)kept / (double)considered : 0.0);
  fprintf(fp, "! SEQ_1_TO_N\n");
  vfclose(fp);
  return const_cast<char *>(name);
}

// Adds the contacts of one structure to the shared rows and appends its distance map to out_file.
// The rows returned are those of marks_for and must not be freed.
char **struc2nb(const char *name, const char *sequence, const char *template_text, float t, const char *atoms,
                const char *out_file) {
  const char *seq = sequence ? sequence : "";
  char **rows = marks_for(name ? name : "", seq);
  const char *after = template_text ? strstr(template_text, "_P_ ") : nullptr;
  char structure[1000] = "";
  if (after) sscanf(after + 4, "%999s", structure);
  std::vector<std::string> atom_words;
  if (atoms) {
    std::string a = atoms;
    // Atom names arrive joined by underscores, so "CA_CB" becomes two words. The loop bound shows
    // that words[0] holds a count which includes itself.
    std::replace(a.begin(), a.end(), '_', ' ');
    char **words = string2list(a.c_str());
    for (int k = 1; words && k < atoi(words[0]); k++) atom_words.push_back(words[k]);
    if (words) free_char(words, -1);
  }
  const std::string tmp = vtmpnam(nullptr);
  // A file already in simple form is copied as it stands; the atom words are used only by the
  // extraction branch.
  if (check_file_exists(structure) && is_simple_pdb_file(structure)) {
    util_copy(structure, tmp.c_str());
  } else {
    std::vector<std::string> args = {"-infile", structure, "-atom"};
    if (atom_words.empty()) args.push_back("ALL");
    args.insert(args.end(), atom_words.begin(), atom_words.end());
    args.insert(args.end(), {"-mode", "simple", "-force"});
    run_program_io("extract_from_pdb", args, nullptr, tmp.c_str(), false, nullptr);
  }
  Ca_trace *T = read_ca_trace(tmp.c_str(), "ATOM");
  vremove(tmp.c_str());
  const int L = T->len;
  std::vector<char> contact((size_t)L * (size_t)L, 0);
  for (int a = 0; a < T->n_atom; a++)
    for (int b = a; b < T->n_atom; b++) {
      const Atom *x = T->atoms[a], *y = T->atoms[b];
      const int p = x->res_num - 1, q = y->res_num - 1;
      if (p < 0 || q < 0 || p >= L || q >= L || euclid(x, y) >= t) continue;
      contact[(size_t)p * (size_t)L + (size_t)q] = contact[(size_t)q * (size_t)L + (size_t)p] = 1;
    }
  // Append mode lets struclist2nb collect the maps of several structures in one file.
  FILE *fp = vfopen(out_file, "a");
  fprintf(fp, "#Distance_map_format_01\n#Sequence %s with T= %.2f", structure, t);
  // the residue map of change_residue_coordinate is kept by string address:
  // a reset keeps a trace read at a freed address from reusing it
  static const char reset1[] = "a", reset2[] = "a";
  change_residue_coordinate(reset1, reset2, 0);
  const int slen = (int)strlen(seq);
  for (int p = 0; p < L; p++) {
    const int e = change_residue_coordinate(T->seq, seq, p);
    // Structure residues that have no place in the sequence, or whose letter differs there, are
    // left out.
    if (e < 0 || e >= slen || tolower((unsigned char)T->seq[p]) != tolower((unsigned char)seq[e])) continue;
    // The capital on the diagonal records that residue e was seen in a structure; struclist2nb
    // prints only such rows.
    rows[e][e] = (char)toupper((unsigned char)rows[e][e]);
    fprintf(fp, "\n%s Residue %d ", structure, e + 1);
    for (int q = 0; q < L; q++) {
      if (!contact[(size_t)p * (size_t)L + (size_t)q]) continue;
      const int k = change_residue_coordinate(T->seq, seq, q);
      if (k < 0 || k >= slen) continue;
      fprintf(fp, "%d ", k + 1);
      rows[e][k] = (char)toupper((unsigned char)rows[e][k]);
    }
    fprintf(fp, ";");
  }
  fprintf(fp, "\n");
  vfclose(fp);
  free_ca_trace(T);
  return rows;
}

int struclist2nb(const char *name, const char *sequence, const char *templates, float t, const char *atoms,
                 const char *output) {
  const char *p = templates ? strstr(templates, "_P_") : nullptr;
  if (!p) return 0;
  const std::string tmp = vtmpnam(nullptr);
  char **rows = nullptr;
  char **words = string2list(p + 3);
  for (int k = 1; words && k < atoi(words[0]); k++) {
    if (is_template_tag(words[k])) break;  // the next template kind
    // struc2nb looks for the tag followed by a space, so each name is given its tag again.
    const std::string text = std::string("_P_ ") + words[k];
    // Name and sequence do not change in this loop, so the rows after the last call hold the
    // contacts of all structures together.
    rows = struc2nb(name, sequence, text.c_str(), t, atoms, tmp.c_str());
  }
  if (words) free_char(words, -1);
  // An output word without "fasta" prints the distance maps; a null one or one with "fasta" prints
  // the marked rows. For ACDE, residue 1 touching itself and residue 3 prints as AcDe.
  if (output && !strstr(output, "fasta")) {
    display_file_content(stdout, tmp.c_str());
  } else if (rows) {
    const int L = (int)strlen(sequence ? sequence : "");
    for (int i = 0; i < L; i++)
      if (isupper((unsigned char)rows[i][i]))
        fprintf(stdout, ">%s R=%d T=%.2f %s\n%s\n", name, i + 1, t, templates, rows[i]);
  }
  vremove(tmp.c_str());
  return 0;
}
