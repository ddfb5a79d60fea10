// Similarity files, numbered RNA structures and BLAST databases.
#include "formats/similarity_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_scan.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/outside_programs.h"
#include "system/processes.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"

// Works in two passes over the lines: the first checks the SEQ_INDEX entries and settles the table
// size, the second fills the table from the lines after PW_SEQ_DISTANCES. A missing file, an
// unknown format, a malformed entry or a name that does not match A gives null.
int **input_similarities(const char *file, Alignment *A, const char *)
{
  if (!file || !check_file_exists(file)) return nullptr;
  // A file written as similarities or as distances is read back alike.
  if (!token_is_in_file(file, "ZV_SIMILARITY_MATRIX_FORMAT_01") &&
      !token_is_in_file(file, "ZV_DISTANCE_MATRIX_FORMAT_01"))
    return nullptr;
  char **lines = file2lines(file);
  // Entry 0 of lines holds the entry count as text, so both loops start at 1.
  int total = lines ? atoi(lines[0]) : 0;
  int n = A ? A->nseq : 0;
  bool distances = false, ok = true;
  char name[1000];
  for (int i = 1; i < total && ok; i++) {
    if (strstr(lines[i], "PW_SEQ_DISTANCES")) distances = true;
    if (distances || !strstr(lines[i], "SEQ_INDEX")) continue;
    int index;
    // The upper limit keeps a stray index from asking for a huge table, since n x n ints are
    // allocated below.
    if (sscanf(lines[i], "# SEQ_INDEX %999s %d", name, &index) != 2 || index < 0 || index > 1000000) {
      ok = false;
    } else if (A) {
      // With an alignment, the file must list each name at the index it has in A; otherwise the
      // scores would belong to other rows. Without one, n becomes the highest index plus 1, so
      // indices 0 and 4 give a 5 x 5 table.
      ok = index < A->nseq && strcmp(A->name[index], name) == 0;
    } else if (index >= n) {
      n = index + 1;
    }
  }
  int **sim = nullptr;
  if (ok && distances && n > 0) {
    sim = declare_int(n, n);
    for (int i = 0; i < n; i++) sim[i][i] = 100;
    // The flag is cleared so that the second pass again skips everything before the
    // PW_SEQ_DISTANCES line.
    distances = false;
    for (int l = 1; l < total && sim; l++) {
      if (strstr(lines[l], "PW_SEQ_DISTANCES")) distances = true;
      if (!distances || (!strstr(lines[l], "BOT\t") && !strstr(lines[l], "TOP\t"))) continue;
      int i, j;
      float v;
      if (sscanf(lines[l], "%*s %d %d %f", &i, &j, &v) != 3 || i < 0 || j < 0 || i >= n || j >= n) {
        // One bad line discards the whole table; the null also ends the loop through its
        // condition.
        free_int(sim, -1);
        sim = nullptr;
      } else {
        // Each value goes into both halves of the table and loses its fraction, so 87.9 is stored
        // as 87. A later line for the same pair replaces the earlier value.
        sim[i][j] = sim[j][i] = (int)v;
      }
    }
  }
  free_char(lines, -1);
  return sim;
}

Rna_numbering *read_rna_struc_number(Alignment *A, const char *file)
{
  if (!A || A->nseq < 1) printf_exit(1, stderr, "no alignment for the RNA structure %s [FATAL:%s]", file, PROGRAM);
  FILE *fp = vfopen(file, "r");
  char tag;
  int n = 0;
  if (fscanf(fp, "%c\n%d\n", &tag, &n) != 2 || n < 0)
    printf_exit(1, stderr, "%s is not a numbered RNA structure file [FATAL:%s]", file, PROGRAM);
  Rna_numbering *R = (Rna_numbering *)vcalloc(1, sizeof(Rna_numbering));
  int len = A->len_aln > 0 ? A->len_aln : 1;
  R->display = declare_sequence(len, len, 1);
  R->display->nseq = 1;
  strcpy(R->display->name[0], "RNA_structure");
  int residues = A->len ? A->len[0] : (int)strlen(A->seq_al[0]);
  // The display row was declared for len characters, so a longer first row is cut to fit. Pairs
  // are checked against this shortened length.
  if (residues > len) residues = len;
  memset(R->display->seq[0], '.', residues);
  R->display->seq[0][residues] = '\0';
  R->display->len[0] = residues;
  R->pairs = declare_int(n > 0 ? n : 1, 3);
  // n rows are enough for the helices, because a new helix starts only at a pair and so there can
  // be no more helices than pairs.
  R->helices = declare_int(n > 0 ? n : 1, 3);
  char *s = R->display->seq[0];
  for (int i = 0; i < n; i++) {
    int h, a, b;
    char c1, c2;
    float v;
    if (fscanf(fp, "%d %d %d %c %c %f\n", &h, &a, &b, &c1, &c2, &v) != 6)
      printf_exit(1, stderr, "%s announces %d pairs and holds %d [FATAL:%s]", file, n, i, PROGRAM);
    // The file counts positions and helices from 1, the tables from 0.
    a--;
    b--;
    h--;
    if (a < 0 || b < 0 || a >= residues || b >= residues)
      printf_exit(1, stderr, "pair %d %d of %s lies outside the sequence [FATAL:%s]", a + 1, b + 1, file,
                  PROGRAM);
    R->pairs[i][0] = h;
    R->pairs[i][1] = a;
    R->pairs[i][2] = b;
    s[a] = s[b] = '-';
    // A helix is a run of neighbouring pairs with one number. Numbers 0, 0, 1 give helix 0 over
    // pairs 0 to 1 and helix 1 over pair 2. Each start closes the helix before it, and the last
    // one is closed after the loop.
    if (i == 0 || R->pairs[i - 1][0] != h) {
      if (i > 0) R->helices[R->n_helices - 1][2] = i - 1;
      R->helices[R->n_helices][0] = h;
      R->helices[R->n_helices][1] = i;
      R->n_helices++;
    }
  }
  if (R->n_helices) R->helices[R->n_helices - 1][2] = n - 1;
  R->n_pairs = n;
  vfclose(fp);
  // Runs after all pairs have put '-' in the row, so the helix ends overwrite those marks. Pairs
  // 1-12, 2-11 and 3-10 as one helix of a 12-residue row give ">->......<-<".
  for (int k = 0; k < R->n_helices; k++) {
    int *first = R->pairs[R->helices[k][1]], *last = R->pairs[R->helices[k][2]];
    s[first[1]] = s[last[1]] = '>';
    s[first[2]] = s[last[2]] = '<';
  }
  return R;
}

Rna_numbering *free_rna_numbering(Rna_numbering *R)
{
  // Accepts null, and returns null so that the caller can clear its pointer in the same statement.
  if (!R) return nullptr;
  free_int(R->pairs, -1);
  free_int(R->helices, -1);
  free_sequence(R->display, -1);
  vfree(R);
  return nullptr;
}

int seq2blastdb(const char *file, Sequence *S)
{
  if (!file || !S) printf_exit(1, stderr, "seq2blastdb needs a sequence set and a file [FATAL:%s]", PROGRAM);
  FILE *fp = vfopen(file, "w");
  for (int i = 0; i < S->nseq; i++) fprintf(fp, ">%s\n%s\n", S->name[i], S->seq[i]);
  // The file must be closed before makeblastdb starts, or part of the sequences could still be in
  // the stream's buffer.
  vfclose(fp);
  // A set without a type, or with a type other than DNA and RNA, is treated as protein.
  const char *type = (S->type && (strcmp(S->type, "DNA") == 0 || strcmp(S->type, "RNA") == 0)) ? "nucl" : "prot";
  if (strcmp(type, "prot") == 0) fprintf(stderr, "WARNING: makeblastdb is used with -dbtype prot\n");
  char *found = pg2path("makeblastdb");
  if (!found)
    printf_exit(1, stderr, "makeblastdb was not found on the PATH (Debian package %s): no BLAST database of %s "
                "[FATAL:%s]", program2debian_package("makeblastdb"), file, PROGRAM);
  vfree(found);
  // The path becomes part of a command line, so it is quoted to keep spaces and shell characters
  // literal.
  char *q = shell_quote(file);
  int status = printf_system_direct("makeblastdb -in %s -dbtype %s -logfile /dev/null", q, type);
  vfree(q);
  // Success needs both a zero status and the index file, whose suffix depends on the type: "db"
  // gives "db.nin" for nucleotides and "db.pin" for proteins.
  std::string index = std::string(file) + (type[0] == 'n' ? ".nin" : ".pin");
  if (status != 0 || !check_file_exists(index.c_str()))
    printf_exit(1, stderr, "makeblastdb could not make a BLAST database of %s (status %d) [FATAL:%s]", file,
                status, PROGRAM);
  return 1;
}
