// Sequence type detection and the stored sequence type and mode.
#include "alphabet/seq_type.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"

namespace {

// Detection writes only the first buffer; the other two change only through store_word, so storing
// a type does not influence later guesses.
char remembered_type[1025];
char stored_type[100];
char stored_mode[100];

// Class bits of every byte: 1 gap, 2 nucleotide, 4 uracil.
const unsigned char *residue_classes()
{
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 1; c < 256; c++)
      t[c] = (unsigned char)((is_gap((char)c) ? 1 : 0) | (is_dna((char)c) ? 2 : 0) | (is_rna((char)c) ? 4 : 0));
    return t;
  }();
  return table.data();
}

// Residue counts of one or more strings taken end to end.
struct Type_counts {
  long len = 0, n = 0, d = 0, r = 0;
  void add(const char *s)
  {
    const unsigned char *cls = residue_classes();
    // len counts gaps as well, while n, d and r skip them, so the 20-character limit in
    // counts_type includes gaps.
    for (const unsigned char *c = (const unsigned char *)s; *c; c++, len++) {
      unsigned char k = cls[*c];
      if (k & 1) continue;
      n++;
      d += (k >> 1) & 1;
      r += (k >> 2) & 1;
    }
  }
};

// The type word of the counted strings; updates the remembered type.
const char *counts_type(const Type_counts &k)
{
  // Avoids a division by zero and leaves the remembered type alone, so empty or all-gap input has
  // no effect on later calls.
  if (k.n == 0) return "UNKNOWN";
  // Whole percentages, rounded down: 197 nucleotides in 200 give 98 and PROTEIN, 198 give 99 and
  // pass. One uracil in 200 gives 0 and DNA, one in 100 gives 1 and RNA.
  long dna_share = 100 * k.d / k.n, rna_share = 100 * k.r / k.n;
  const char *type;
  // A short string made of nucleotides alone follows the last guess: "ACGT" after a protein is
  // PROTEIN. Any other residue makes it PROTEIN, and that is remembered in turn, so the order of
  // calls affects results.
  if (k.len < 20 && remembered_type[0]) {
    type = dna_share == 100 ? remembered_type : "PROTEIN";
  } else if (dna_share < 99) {
    type = "PROTEIN";
  } else {
    type = rna_share > 0 ? "RNA" : "DNA";
  }
  // The address test keeps snprintf from copying the buffer onto itself, which is undefined.
  if (type != remembered_type) snprintf(remembered_type, sizeof remembered_type, "%s", type);
  return remembered_type;
}

// The type word of s; updates the remembered type.
const char *string_type(const char *s)
{
  if (!s) return "UNKNOWN";
  Type_counts k;
  k.add(s);
  return counts_type(k);
}

}  // namespace

void forget_remembered_type(void) { remembered_type[0] = '\0'; }

namespace {

char *store_word(char *target, int mode, const char *word, const char *null_message)
{
  if (mode == ZV_SET) {
    if (!word) {
      printf_exit(EXIT_FAILURE, stderr, "%s", null_message);
      return target;
    }
    snprintf(target, 100, "%s", word);
  } else if (mode == ZV_UNSET) {
    target[0] = '\0';
  } else if (mode != ZV_GET) {
    printf_exit(EXIT_FAILURE, stderr,
                "Error: unknown mode in function io_func:set_seq_type, use SET, GET or UNSET");
  }
  return target;
}

const char kTypeUnset[] = "Error: sequence type unset in io_func:set_seq_type";
const char kModeUnset[] = "Error:  programme mode unset in io_func:set_seq_type";

}  // namespace

char *get_string_type(const char *s)
{
  char *t = (char *)vcalloc(1025, sizeof(char));
  snprintf(t, 1025, "%s", string_type(s));
  return t;
}

// The strings are counted in place, as if joined end to end.
char *get_array_type(int n, char **list)
{
  Type_counts k;
  // Lengths add up over the list, so three strings of 8 make 24 and are typed by their own
  // letters, not the last guess. Null entries are skipped.
  for (int i = 0; i < n; i++)
    if (list[i]) k.add(list[i]);
  char *t = (char *)vcalloc(100, sizeof(char));
  snprintf(t, 100, "%.99s", counts_type(k));
  return t;
}

Sequence *get_sequence_type(Sequence *S)
{
  if (!S) return S;
  char *t = get_array_type(S->nseq, S->seq);
  if (!S->type) S->type = (char *)vcalloc(30, sizeof(char));
  // An S->type that was already allocated is assumed to hold 30 bytes too.
  snprintf(S->type, 30, "%s", t);
  vfree(t);
  return S;
}

Sequence *fast_get_sequence_type(Sequence *S)
{
  // Any non-empty word counts as typed, "UNKNOWN" included.
  if (!S || (S->type && S->type[0])) return S;
  return get_sequence_type(S);
}

char *store_seq_type(const char *type) { return store_word(stored_type, ZV_SET, type, kTypeUnset); }
char *retrieve_seq_type(void) { return stored_type; }
char *unset_seq_type(void) { return store_word(stored_type, ZV_UNSET, nullptr, kTypeUnset); }
char *store_mode(const char *mode) { return store_word(stored_mode, ZV_SET, mode, kModeUnset); }
char *retrieve_mode(void) { return stored_mode; }
char *unset_mode(void) { return store_word(stored_mode, ZV_UNSET, nullptr, kModeUnset); }
char *set_seq_type(int mode, const char *word) { return store_word(stored_type, mode, word, kTypeUnset); }
char *set_mode(int mode, const char *word) { return store_word(stored_mode, mode, word, kModeUnset); }
