/*
 * Translates DNA rows into protein rows and back, and writes two text formats derived from them.
 * The alignment operations rewrite the row buffers they are given: a codon's letter goes into its
 * first column, its other columns become gaps, and squeezing out gap columns then closes the rows
 * up. The frame is settled before translation, because shifting a row moves the codon boundaries.
 * Residue counts come last, once the rows are final. Threading works on a copy of the protein
 * alignment, but ungaps the DNA set it reads.
 */
#include "dna/dna_translation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alnutil/aln_ungap.h"
#include "alnutil/residue_filters.h"
#include "alphabet/dna_codons.h"
#include "alphabet/residue_codes.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/text_case.h"

namespace {

// Codons read from offset up to the first stop codon (what a translation
// with NUL as its stop letter keeps).
size_t open_frame_length(const char *dna, size_t len, size_t offset) {
  // A codon cut short by the end of the string counts as well, so 18 letters a give 6 at each of
  // the offsets 0, 1 and 2.
  size_t n = 0;
  for (size_t p = offset; p < len && translate_dna_codon(dna + p, '\0'); p += 3) n++;
  return n;
}

// Pads the shorter rows with '-' to the widest, whose width becomes
// len_aln (every row buffer holds that width already).
void pad_rows(Alignment *A) {
  size_t width = 0;
  for (int i = 0; i < A->nseq; i++) width = std::max(width, strlen(A->seq_al[i]));
  for (int i = 0; i < A->nseq; i++) {
    size_t l = strlen(A->seq_al[i]);
    memset(A->seq_al[i] + l, '-', width - l);
    A->seq_al[i][width] = '\0';
  }
  A->len_aln = (int)width;
}

void count_residues(Alignment *A) {
  for (int i = 0; i < A->nseq; i++) A->len[i] = count_n_res_in_array(A->seq_al[i], -1);
}

// One letter in the first column of every codon of row, '-' in the others
// inside the row.
void translate_row(char *row) {
  // Asking for z as the stop letter keeps stops apart from untranslatable codons, which come back
  // as x; the two then become x and o. So tgaTGGctn turns into x--W--l--. The k < l bound keeps a
  // cut last codon from overwriting the terminator.
  size_t l = strlen(row);
  for (size_t c = 0; c < l; c += 3) {
    char r = translate_dna_codon(row + c, 'z');
    if (r == '-') continue;  // "---" stays
    char low = (char)tolower((unsigned char)r);
    if (low == 'z' || low == 'x') {
      r = low == 'z' ? 'x' : 'o';
      if (isupper((unsigned char)row[c])) r = (char)toupper((unsigned char)r);
    }
    row[c] = r;
    for (size_t k = c + 1; k < c + 3 && k < l; k++) row[k] = '-';
  }
}

char talvern_digit(char c) {
  switch (tolower((unsigned char)c)) {
    case 'a': return '1';
    case 'g': return '2';
    case 'c': return '3';
    case 't': return '4';
    case 'u': return '5';
    default: return '6';
  }
}

// Row i put in its longest frame (get_longest_frame with mode 3 or 4), its
// seq_comment saying which.
void to_longest_frame(Alignment *A, int i, int mode) {
  char *row = A->seq_al[i];
  int f = get_longest_frame(row, mode);
  size_t l = strlen(row);
  if (f < 3) {
    // The cap matters for short rows: an empty row gets frame 2 in mode 3, as all lengths tie at
    // 0. The extra 1 in memmove carries the terminator along.
    size_t skip = std::min((size_t)f, l);
    memmove(row, row + skip, l - skip + 1);
    set_text_row(A->seq_comment, i, (" frame: " + std::to_string(f)).c_str());
  } else {
    char *rc = complement_string(row);
    strcpy(row, rc + std::min((size_t)(f - 3), l));
    vfree(rc);
    set_text_row(A->seq_comment, i, (" frame: " + std::to_string(f - 3) + " Reverse Complement").c_str());
  }
}

}  // namespace

int get_longest_frame(const char *dna, int mode) {
  if (!dna || (mode != 3 && mode != 4)) return 0;
  size_t len = strlen(dna);
  char *strand = nullptr;
  int best = 0;
  size_t best_len = 0;
  for (int f = 0; f < (mode == 3 ? 3 : 6); f++) {
    // The complement is built once, when first needed, and f % 3 restarts the offsets on it: f = 4
    // is its offset 1.
    if (f == 3) strand = complement_string(dna);
    size_t n = open_frame_length(f < 3 ? dna : strand, len, (size_t)(f % 3));
    if (f == 0 || n >= best_len) {
      best = f;
      best_len = n;
    }
  }
  vfree(strand);
  return best;
}

Alignment *translate_dna_aln(Alignment *A, int mode) {
  if (!A) return A;
  if (mode == 3 || mode == 4) {
    for (int i = 0; i < A->nseq; i++) to_longest_frame(A, i, mode);
  } else {
    // Blanking the same columns in all rows makes them gap-only, so ungap_aln drops them and the
    // reading frame shifts: with mode 1, ATGAAATAG is read as TGA AAT AG. A negative mode blanks
    // nothing.
    for (int i = 0; i < A->nseq; i++)
      for (int c = 0; c < mode && A->seq_al[i][c]; c++) A->seq_al[i][c] = '-';
    ungap_aln(A);
  }
  for (int i = 0; i < A->nseq; i++) translate_row(A->seq_al[i]);
  pad_rows(A);
  compress_aln(A);
  count_residues(A);
  return A;
}

Alignment *translate_dna_records(Alignment *A, int mode) {
  if (!A) return A;
  size_t width = 0;
  for (int i = 0; i < A->nseq; i++) {
    char *row = ungap(A->seq_al[i]);
    if (mode == 3 || mode == 4) {
      to_longest_frame(A, i, mode);
    } else if (mode > 0) {
      size_t l = strlen(row), skip = std::min((size_t)mode, l);
      memmove(row, row + skip, l - skip + 1);
    }
    translate_row(row);
    // The gaps left behind each letter are squeezed out per record, since these rows share no
    // columns.
    width = std::max(width, strlen(ungap(row)));
  }
  for (int i = 0; i < A->nseq; i++) {
    size_t l = strlen(A->seq_al[i]);
    // width comes from the longest record and may exceed what this buffer holds, so it grows
    // before the padding is written.
    if (read_array_size(A->seq_al[i], 1) < (long)width + 1)
      A->seq_al[i] = static_cast<char *>(vrealloc(A->seq_al[i], width + 1));
    memset(A->seq_al[i] + l, '-', width - l);
    A->seq_al[i][width] = '\0';
  }
  A->len_aln = (int)width;
  count_residues(A);
  return A;
}

Sequence *translate_dna_seqS(Sequence *S, int frame, char stop) {
  if (!S) return S;
  for (int i = 0; i < S->nseq; i++) {
    ungap(S->seq[i]);
    char *p = translate_dna_seq(S->seq[i], frame, stop, nullptr);
    strcpy(S->seq[i], p);
    vfree(p);
    S->len[i] = (int)strlen(S->seq[i]);
  }
  return S;
}

Alignment *back_translate_dna_aln(Alignment *A) {
  if (!A) return A;
  ungap_aln(A);
  // L is read after gap-only columns are gone. Each remaining column then yields three that stay,
  // so codons start at multiples of 3, which output_talvern_aln depends on.
  int L = A->len_aln;
  realloc_aln(A, 3 * L);
  std::string codons;
  for (int i = 0; i < A->nseq; i++) {
    codons.clear();
    // The codons are collected apart because the row is still being read: the first codon would
    // overwrite the next two residues.
    for (int c = 0; c < L && A->seq_al[i][c]; c++) codons += back_translate_dna_codon(A->seq_al[i][c], 0);
    memcpy(A->seq_al[i], codons.c_str(), codons.size() + 1);
  }
  A->len_aln = 3 * L;
  pad_rows(A);
  compress_aln(A);
  count_residues(A);
  return A;
}

void output_talvern_aln(const char *file, Alignment *A) {
  back_translate_dna_aln(A);
  for (int i = 0; i < A->nseq; i++)
    for (int c = 2; c < A->len_aln; c += 3) A->seq_al[i][c] = '-';
  ungap_aln_n(A, 1);
  FILE *fp = vfopen(file, "w");
  for (int i = 0; fp && i < A->nseq; i++) {
    for (int c = 0; c < A->len_aln; c++) fputc(talvern_digit(A->seq_al[i][c]), fp);
    fputc('\n', fp);
  }
  vfclose(fp);
  myexit(EXIT_SUCCESS);
}

Alignment *thread_dnaseq_on_prot_aln(Sequence *S, Alignment *A) {
  if (!A) return nullptr;
  Alignment *B = copy_aln(A, nullptr);
  int L = B->len_aln;
  realloc_aln2(B, B->max_n_seq, 3 * L + 1);
  std::string row;
  for (int i = 0; i < B->nseq; i++) {
    const char *prot = B->seq_al[i];
    int match = -1;
    // There is no break, so among several namesakes the last one is used.
    for (int j = 0; S && j < S->nseq; j++)
      if (strcmp(S->name[j], B->name[i]) == 0) match = j;
    row.clear();
    if (match < 0) {
      for (int c = 0; c < L; c++) {
        row += prot[c];
        row += "--";
      }
    } else {
      char *dna = ungap(S->seq[match]);
      S->len[match] = (int)strlen(dna);
      int residues = 0;
      for (int c = 0; c < L; c++) residues += !is_gap(prot[c]);
      // This equality keeps d inside the DNA in the loop below: 147 residues need exactly 441
      // nucleotides.
      if (3 * residues != S->len[match]) {
        printf_exit(EXIT_FAILURE, stderr, "thread_dna_seq_on_prot_aln: %s DNA/protein sequences differ [FATAL]",
                    B->name[i]);
        return B;
      }
      size_t d = 0;
      for (int c = 0; c < L; c++) {
        if (is_gap(prot[c])) {
          row += "---";
          continue;
        }
        bool up = isupper((unsigned char)prot[c]);
        for (int k = 0; k < 3; k++, d++)
          row += (char)(up ? toupper((unsigned char)dna[d]) : tolower((unsigned char)dna[d]));
      }
    }
    // The row is written back only now because prot points into this same buffer. Both branches
    // give three characters per protein column, so row 0 can supply the width.
    memcpy(B->seq_al[i], row.c_str(), row.size() + 1);
  }
  B->len_aln = B->nseq > 0 ? (int)strlen(B->seq_al[0]) : 0;
  count_residues(B);
  return B;
}

Alignment *code_dna_aln(Alignment *A) {
  if (!A) return A;
  for (int i = 0; i < A->nseq; i++) {
    // n advances on gaps and lower-case letters, but not on '~' or on characters coded 4: AT~g.x
    // becomes 44~0.2.
    int n = 0;
    for (char *p = A->seq_al[i]; *p; p++) {
      if (*p == '-' || *p == '.') {
        n++;
      } else if (*p == '~') {
        continue;
      } else if (islower((unsigned char)*p)) {
        *p = (char)('0' + n % 3);
        n++;
      } else {
        *p = '4';
      }
    }
  }
  return A;
}

int seq2tblastx_db(const char *file, Sequence *S, int mode) {
  FILE *fp = vfopen(file, "w");
  write_tblastx_db(fp, S, mode);
  vfclose(fp);
  return 0;
}

void write_tblastx_db(FILE *fp, Sequence *S, int mode) {
  static const int kFrames[] = {-3, -2, -1, 1, 2, 3};
  for (int i = 0; fp && S && i < S->nseq; i++) {
    const char *forward = S->seq[i];
    char *reverse = nullptr;
    for (int f : kFrames) {
      if ((mode == 1 && f < 0) || (mode == 2 && f > 0)) continue;
      if (f < 0 && !reverse) reverse = complement_string(forward);
      int frame = std::abs(f);
      char *t = upper_string(translate_dna_seq(f < 0 ? reverse : forward, frame, 'X', nullptr));
      // A cut last codon gives a letter too, so the end coordinate can pass the sequence length:
      // 16 nucleotides in frame 1 give 6 letters and an end of 18. In r records the coordinates
      // count along the reverse complement.
      int n = (int)strlen(t);
      if (n >= 6)
        fprintf(fp, ">%s__%c__%d__%d__%d\n%s\n", S->name[i], f < 0 ? 'r' : 'd', frame, frame + 3 * n - 1,
                (int)strlen(forward), t);
      vfree(t);
    }
    vfree(reverse);
  }
}

char *invert_seq(char *dna) {
  if (!dna) return nullptr;
  lower_string(dna);
  size_t n = strlen(dna);
  char *r = (char *)vcalloc(n + 1, sizeof(char));
  static const char kFrom[] = "atcg", kTo[] = "tagc";
  for (size_t i = 0; i < n; i++) {
    char c = dna[n - 1 - i];
    const char *p = strchr(kFrom, c);
    r[i] = p ? kTo[p - kFrom] : c;
  }
  return r;
}
