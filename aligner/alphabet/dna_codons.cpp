#include "alphabet/dna_codons.h"

#include <cctype>
#include <cstring>

#include "base/memory.h"

namespace {

struct Codons {
  char aa;
  const char *codons;  // three letters each, blank separated
};

// Tested in order; the first match wins.
const Codons kTable[] = {
    {'a', "gca gcg gcc gct gcn"},
    {'c', "tgc tgt"},
    {'d', "gac gat"},
    {'e', "gaa gag"},
    {'f', "ttc ttt"},
    {'g', "gga ggg ggc ggt ggn"},
    {'h', "cac cat"},
    {'i', "ata atc att"},
    {'k', "aaa aag"},
    {'l', "cta ctg ctc ctt tta ttg ctn"},
    {'m', "atg"},
    {'n', "aac aat"},
    {'p', "cca ccg ccc cct ccn"},
    {'q', "cag caa"},
    {'r', "cga cgg cgc cgt aga agg cgn"},
    {'s', "tca tcg tcc tct agc agt tcn"},
    {'t', "aca acg acc act acn"},
    {'v', "gta gtg gtc gtt gtn"},
    {'w', "tgg"},
    {'y', "tac tat"},
};

const char kStopMark = '\1';  // stands for the caller's stop letter in the look-up

// The table search on a lower-case codon with 'u' read as 't'.
char search_table(const char c[4]) {
  if (strcmp(c, "---") == 0) return '-';
  for (const Codons &row : kTable)
    for (const char *p = row.codons; *p; p += p[3] ? 4 : 3)
      if (strncmp(p, c, 3) == 0) return row.aa;
  if (!strcmp(c, "tag") || !strcmp(c, "taa") || !strcmp(c, "tga")) return kStopMark;
  return 'x';
}

// Every character falls in one of seven classes: a c g t(u) n - other. The
// answer of the table search depends only on the classes of the three
// characters, so it is worked out once for the 343 triples.
struct Lookup {
  unsigned char cls[256];
  char aa[7 * 7 * 7];
  Lookup() {
    const char kLetters[] = "acgtn-z";  // 'z' is in no codon
    for (int i = 0; i < 256; i++) cls[i] = 6;
    for (int k = 0; k < 6; k++) {
      cls[(unsigned char)kLetters[k]] = (unsigned char)k;
      cls[(unsigned char)toupper((unsigned char)kLetters[k])] = (unsigned char)k;
    }
    cls['u'] = cls['U'] = 3;
    for (int i = 0; i < 343; i++) {
      char c[4] = {kLetters[i / 49], kLetters[(i / 7) % 7], kLetters[i % 7], '\0'};
      aa[i] = search_table(c);
    }
  }
  char get(const char *codon) const {
    return aa[cls[(unsigned char)codon[0]] * 49 + cls[(unsigned char)codon[1]] * 7 + cls[(unsigned char)codon[2]]];
  }
};

const Lookup &lookup() {
  static const Lookup table;
  return table;
}

// Translation of the codon at dna + p in a string of length len, lower case.
inline char lower_codon(const Lookup &t, const char *dna, size_t p, size_t len, char stop) {
  if (p + 2 >= len) return 'x';
  char r = t.get(dna + p);
  return r == kStopMark ? stop : r;
}

}  // namespace

char translate_dna_codon(const char *codon, char stop) {
  if (!codon || !codon[0]) return 'n';
  if (!codon[1] || !codon[2]) return 'x';
  char r = lookup().get(codon);
  if (r == '-') return r;
  if (r == kStopMark) r = stop;
  if (isupper((unsigned char)codon[0])) r = (char)toupper((unsigned char)r);
  return r;
}

char *translate_dna_seq(const char *dna, int frame, char stop, char *out) {
  size_t len = dna ? strlen(dna) : 0;
  if (!out) out = (char *)vcalloc(len / 3 + 2, sizeof(char));
  const Lookup &t = lookup();
  size_t n = 0;
  for (size_t p = frame > 1 ? (size_t)(frame - 1) : 0; p < len; p += 3) out[n++] = lower_codon(t, dna, p, len, stop);
  out[n] = '\0';
  return out;
}

char *translate_dna_seq_on3frame(const char *dna, char stop, char *out) {
  size_t len = dna ? strlen(dna) : 0;
  if (!out) out = (char *)vcalloc(len + 2, sizeof(char));
  const Lookup &t = lookup();
  for (size_t p = 0; p < len; p++) out[p] = lower_codon(t, dna, p, len, stop);
  out[len] = '\0';
  return out;
}

int is_stop(char first, char second, char third) {
  if (!first || !second || !third) return 0;
  if (tolower((unsigned char)first) == 'n' || tolower((unsigned char)second) == 'n' ||
      tolower((unsigned char)third) == 'n')
    return 0;
  const char codon[4] = {first, second, third, '\0'};
  return tolower((unsigned char)translate_dna_codon(codon, 'x')) == 'x';
}
