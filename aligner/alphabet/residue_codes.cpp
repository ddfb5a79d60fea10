// Residue property scales, three-letter codes, codons and symbol sets.
#include "alphabet/residue_codes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alphabet/seq_type.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/debug_env.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// Indexed by lower-case letter minus 'a'; 0 marks a letter outside a scale.
struct Scale {
  char letter;
  double doolittle, volume;
  const char *three;
};
const Scale kScales[] = {
    {'a', 1.8, 0.915, "ALA"}, {'c', 2.5, 1.18, "CYS"},  {'d', -3.5, 1.24, "ASP"},
    {'e', -3.5, 1.55, "GLU"}, {'f', 2.8, 2.03, "PHE"},  {'g', -0.4, 0.66, "GLY"},
    {'h', -3.2, 1.67, "HIS"}, {'i', 4.5, 1.69, "ILE"},  {'k', -3.9, 1.71, "LYS"},
    {'l', 3.8, 1.68, "LEU"},  {'m', 1.9, 1.70, "MET"},  {'n', -3.5, 1.35, "ASN"},
    {'p', -1.6, 1.29, "PRO"}, {'q', -3.5, 1.61, "GLN"}, {'r', -4.5, 2.02, "ARG"},
    {'s', -0.8, 0.99, "SER"}, {'t', -0.7, 1.22, "THR"}, {'v', 4.2, 1.41, "VAL"},
    {'w', -0.9, 2.37, "TRP"}, {'y', -1.3, 2.03, "TYR"},
};

const Scale *scale_of(char aa)
{
  // The cast keeps negative char values from reaching tolower, where they are undefined.
  int c = tolower((unsigned char)aa);
  for (const Scale &s : kScales)
    if (s.letter == c) return &s;
  return nullptr;
}

void not_an_amino_acid(char aa)
{
  fprintf(stderr, "\nERROR: %c is not an amino acid [FATAL::aa2hydropathy::%s]", aa, "ZORVAK");
  myexit(EXIT_FAILURE);
}

// Codons: the fixed choice first, then the random choices in draw order.
struct Codons {
  char aa;
  const char *choices[6];
  int n;
};
const Codons kCodons[] = {
    {'a', {"gca", "gcg", "gcc", "gct"}, 4},
    {'c', {"tgc", "tgt"}, 2},
    {'d', {"gac", "gat"}, 2},
    {'e', {"gaa", "gag"}, 2},
    {'f', {"ttc", "ttt"}, 2},
    {'g', {"gga", "ggg", "ggc", "ggt"}, 4},
    {'h', {"cac", "cat"}, 2},
    {'i', {"ata", "atc", "att"}, 3},
    {'k', {"aaa", "aag"}, 2},
    {'l', {"cta", "ctg", "ctc", "ctt", "tta", "ttg"}, 6},
    {'m', {"atg"}, 1},
    {'n', {"aac", "aat"}, 2},
    {'p', {"cca", "ccg", "ccc", "cct"}, 4},
    {'q', {"caa", "cag"}, 2},
    {'r', {"cga", "cgg", "cgc", "cgt", "aga", "agg"}, 6},
    {'s', {"tca", "tcg", "tcc", "tct", "agt", "agc"}, 6},
    {'t', {"aca", "acg", "acc", "act"}, 4},
    {'v', {"gta", "gtg", "gtc", "gtt"}, 4},
    {'w', {"tgg"}, 1},
    {'y', {"tac", "tat"}, 2},
};

// Three letters and the terminator; back_translate_dna_codon fills it on every path and hands out
// its address.
char codon_buffer[4];

}  // namespace

// The scale name is checked before the residue, so a wrong mode is reported first. Case does not
// matter: 'W' and 'w' are both 2.37 in volume mode and -0.9 otherwise.
double aa2property(char aa, const char *mode)
{
  bool volume = false;
  if (mode && strcmp(mode, "volume") == 0) {
    volume = true;
  } else if (mode && strcmp(mode, "doolittle") != 0) {
    fprintf(stderr, "\nERROR: %s is an unknown mode [FATAL::aa2hydropathy::%s]", mode, "ZORVAK");
    myexit(EXIT_FAILURE);
    return 0;
  }
  const Scale *s = scale_of(aa);
  if (!s) {
    not_an_amino_acid(aa);
    return 0;
  }
  return volume ? s->volume : s->doolittle;
}

const char *oneletaa2threeletaa(char aa)
{
  const Scale *s = scale_of(aa);
  if (!s) {
    not_an_amino_acid(aa);
    return "";
  }
  return s->three;
}

char *back_translate_dna_codon(char aa, int fixed)
{
  // The second test keeps the null character out of the gap branch: a zero byte goes on to the
  // 0..9 branch and gives "000".
  if (is_gap(aa) && aa) {
    strcpy(codon_buffer, "---");
    return codon_buffer;
  }
  if (isdigit((unsigned char)aa)) {
    codon_buffer[0] = codon_buffer[1] = codon_buffer[2] = aa;
    codon_buffer[3] = '\0';
    return codon_buffer;
  }
  // Raw values 0 to 9 are written like their digits, so both 7 and '7' give "777".
  if (aa >= 0 && aa <= 9) {
    codon_buffer[0] = codon_buffer[1] = codon_buffer[2] = (char)('0' + aa);
    codon_buffer[3] = '\0';
    return codon_buffer;
  }
  int c = tolower((unsigned char)aa);
  for (const Codons &k : kCodons) {
    if (k.aa != c) continue;
    // Residues with one codon (m, w) make no draw, so they use up no random number.
    if (fixed || k.n == 1) {
      strcpy(codon_buffer, k.choices[0]);
    } else {
      vsrand(0);
      int r = rand();
      // two choices: odd draws take the second codon
      int pick = k.n == 2 ? (r % 2 ? 1 : 0) : r % k.n;
      // With six codons a draw of 14 picks 14 % 6 = 2, so l becomes "ctc".
      strcpy(codon_buffer, k.choices[pick]);
    }
    return codon_buffer;
  }
  // Letters without a table row, such as x or b, still take three places, which keeps
  // back_translate_dna_seq in step.
  strcpy(codon_buffer, "nnn");
  return codon_buffer;
}

// Writes codon i at offset 3 x i, each strcpy covering the terminator of the one before, so every
// codon must be exactly three letters long. Fixed "MK" gives "atgaaa", 7 bytes with the
// terminator. A given out needs 3 x length + 1 bytes and must not overlap seq, since writing runs
// ahead of reading.
char *back_translate_dna_seq(const char *seq, char *out, int fixed)
{
  // A null seq leaves out untouched and allocates nothing, so the result is null when both are
  // null.
  if (!seq) return out;
  size_t l = strlen(seq);
  if (!out) out = (char *)vcalloc(3 * l + 1, sizeof(char));
  out[0] = '\0';
  for (size_t i = 0; i < l; i++) strcpy(out + 3 * i, back_translate_dna_codon(seq[i], fixed));
  out[3 * l] = '\0';
  return out;
}

char **make_symbols(const char *name, int *n)
{
  char **s = declare_char(300, 300);
  std::vector<std::string> entries;
  if (!name) {
  } else if (strcmp(name, "3d_ali") == 0) {
    entries = {"gih", "eb", "x", "#l"};
  } else if (strcmp(name, "all") == 0) {
    // 52 doubled letters (aa, AA, bb, BB ...) and the gap pair make 53 entries, which fit the 300
    // rows.
    for (char c = 'a'; c <= 'z'; c++) {
      entries.push_back(std::string(2, c));
      entries.push_back(std::string(2, (char)toupper(c)));
    }
    entries.push_back("--");
  } else if (strcmp(name, "set1") == 0) {
    entries = {"ilvmfywhktcagH", "reqdnsP", "--", "#l"};
  } else if (strcmp(name, "set2") == 0) {
    entries = {"gsacT", "ndtvpS", "ilkreqL", "--", "#l"};
  } else if (strcmp(name, "any") == 0) {
    entries = {"*x"};
  }
  for (size_t i = 0; i < entries.size(); i++) strcpy(s[i], entries[i].c_str());
  // A null name behaves like an unknown set here, and n itself may be null.
  if (!entries.empty() && n) *n = (int)entries.size();
  return s;
}

Sequence *transform_sequence(Sequence *S, const char *mode)
{
  // A null set or null type becomes the empty word, which fails the nucleic test, so the loops
  // below never see a null S.
  const char *type = S && S->type ? S->type : "";
  bool nucleic = strcmp(type, "DNA") == 0 || strcmp(type, "RNA") == 0;
  if (mode && strcmp(mode, "dna2rna") == 0) {
    if (!nucleic) {
      printf_exit(EXIT_FAILURE, stderr, "Sequences should be *DNA* type (type=%s) [FATAL:%s]\n", type,
                  "ZORVAK");
      return S;
    }
    // Two passes per string keep the case of each letter; S->type is left as it was.
    for (int i = 0; i < S->nseq; i++) {
      substitute_char(S->seq[i], 't', 'u');
      substitute_char(S->seq[i], 'T', 'U');
    }
  } else if (mode && strcmp(mode, "rna2dna") == 0) {
    if (!nucleic) {
      printf_exit(EXIT_FAILURE, stderr, "Sequences should be *RNA* type [FATAL:%s]\n", "ZORVAK");
      return S;
    }
    for (int i = 0; i < S->nseq; i++) {
      substitute_char(S->seq[i], 'u', 't');
      substitute_char(S->seq[i], 'U', 'T');
    }
  } else {
    printf_exit(EXIT_FAILURE, stderr, "Unknown -transform mode: %s [FATAL:%s]\n", mode ? mode : "(null)",
                "ZORVAK");
  }
  return S;
}
