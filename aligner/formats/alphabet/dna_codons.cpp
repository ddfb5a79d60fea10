/*
 * Translates one codon by lower-casing its first three characters, reading 'u' as 't', and
 * scanning a constant table of codon lists in order. Gaps, short strings and stop codons are
 * settled around that scan, and the case of the codon's first character is put back on the result
 * last, so a stop character is upper-cased too.
 */
#include "formats/alphabet/dna_codons.h"

#include <cctype>
#include <cstring>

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

}  // namespace

char translate_dna_codon(const char *codon, char stop) {
  if (!codon || !codon[0]) return 'n';
  if (!codon[1] || !codon[2]) return 'x';
  char c[4];
  for (int i = 0; i < 3; i++) {
    c[i] = (char)tolower((unsigned char)codon[i]);
    if (c[i] == 'u') c[i] = 't';
  }
  c[3] = '\0';
  if (strcmp(c, "---") == 0) return '-';
  char r = 'x';
  bool found = false;
  // p steps over a triplet and its blank, or over 3 characters at the last triplet, which lands it
  // on the terminator.
  for (const Codons &row : kTable)
    for (const char *p = row.codons; *p && !found; p += p[3] ? 4 : 3)
      if (strncmp(p, c, 3) == 0) {
        r = row.aa;
        found = true;
      }
  if (!found && (!strcmp(c, "tag") || !strcmp(c, "taa") || !strcmp(c, "tga"))) r = stop;
  if (isupper((unsigned char)codon[0])) r = (char)toupper((unsigned char)r);
  return r;
}
