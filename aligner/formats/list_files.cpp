// Rename tables, group files, library lists and the alignment p-value.
#include "formats/list_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alnutil/column_counts.h"
#include "runtime/alignment.h"
#include "runtime/arrays.h"
#include "runtime/errors.h"
#include "runtime/file_access.h"
#include "runtime/file_utils.h"
#include "runtime/memory.h"
#include "runtime/processes.h"
#include "runtime/program_info.h"
#include "runtime/strings.h"
#include "runtime/tmp_files.h"

namespace {

const int NAME_LEN = 100;

// Next whitespace-separated word of at most NAME_LEN characters; 0 at the end
// of the file or when the word is longer.
int read_word(FILE *fp, char *word)
{
  int c;
  while ((c = fgetc(fp)) != EOF && isspace(c)) {
  }
  if (c == EOF) return 0;
  int n = 0;
  while (c != EOF && !isspace(c)) {
    if (n == NAME_LEN) return 0;
    word[n++] = (char)c;
    c = fgetc(fp);
  }
  word[n] = '\0';
  if (c != EOF) ungetc(c, fp);
  return 1;
}

}  // namespace

char ***read_rename_file(const char *file, int mode)
{
  int lines = 0;
  FILE *fp = vfopen(file, "r");
  for (int c; (c = fgetc(fp)) != EOF;)
    if (c == '\n') lines++;
  vfclose(fp);
  char ***list = (char ***)declare_arrayN(3, sizeof(char), lines + 2, 2, NAME_LEN + 1);
  if (mode != 1 && mode != 2) return list;
  fp = vfopen(file, "r");
  char a[NAME_LEN + 1], b[NAME_LEN + 1];
  for (int n = 0; n <= lines && read_word(fp, a) && read_word(fp, b); n++) {
    strcpy(list[n][mode == 1 ? 0 : 1], a);
    strcpy(list[n][mode == 1 ? 1 : 0], b);
  }
  vfclose(fp);
  return list;
}

char ***read_group(const char *file)
{
  char **lines = file2lines(file);
  int n = lines ? atoi(lines[0]) : 0;
  char ***groups = (char ***)vcalloc(n + 1, sizeof(char **));
  int g = 0;
  for (int i = 1; i < n; i++)
    if (lines[i][0] == '>') groups[g++] = string2list(lines[i] + 1);
  free_char(lines, -1);
  return groups;
}

void free_group(char ***groups)
{
  if (!groups) return;
  for (int i = 0; groups[i]; i++) free_char(groups[i], -1);
  vfree(groups);
}

char **read_lib_list(const char *file, int *n)
{
  char **lines = file2lines(file);
  int total = lines ? atoi(lines[0]) : 0;
  int kept = 0, width = 1;
  for (int i = 1; i < total; i++) {
    chomp(lines[i]);
    if (lines[i][0] && !strstr(lines[i], "ZV_LIB_LIST_FORMAT_01")) {
      kept++;
      width = std::max(width, (int)strlen(lines[i]) + 1);
    }
  }
  if (n) *n = kept;
  char **list = declare_char(kept + 1, width);
  for (int i = 1, k = 0; i < total; i++)
    if (lines[i][0] && !strstr(lines[i], "ZV_LIB_LIST_FORMAT_01")) strcpy(list[k++], lines[i]);
  free_char(lines, -1);
  return list;
}

int output_freq_mat(const char *file, Alignment *A)
{
  int **count = aln2count_mat(A);
  FILE *fp = vfopen(file, "w");
  for (int x = 0; x < 26; x++) {
    fprintf(fp, "%c |", 'A' + x);
    for (int c = 0; c < A->len_aln; c++) fprintf(fp, "%d ", count[x][c]);
    fprintf(fp, "\n");
  }
  fprintf(fp, "- |");
  for (int c = 0; c < A->len_aln; c++) fprintf(fp, "%d ", count[ZV_COUNT_GAP_ROW][c]);
  vfclose(fp);
  free_int(count, -1);
  return 1;
}

float output_maln_pval(const char *file, Alignment *A)
{
  char *mat = vtmpnam(nullptr);
  char *result = vtmpnam(nullptr);
  output_freq_mat(mat, A);
  // Run from an argument-free pipeline with quoted names; a missing program
  // is reported instead of being read as a p-value of 0.
  char *qm = shell_quote(mat);
  char *qr = shell_quote(result);
  int status = printf_system_direct("gmat-inf-gc-v2c -A abcdefghijklmnopqrstuvwxyz < %s > %s 2>/dev/null", qm, qr);
  vfree(qm);
  vfree(qr);
  float value = 0;
  bool found = false;
  if (status == 0 && check_file_exists(result)) {
    FILE *fp = vfopen(result, "r");
    char word[1000];
    while (fscanf(fp, "%999s", word) == 1) {
      if (strcmp(word, "ln(p-value):") == 0) {
        if (fscanf(fp, "%999s", word) == 1) {
          value = (float)atof(word);
          found = true;
        }
        break;
      }
    }
    vfclose(fp);
  }
  vremove(mat);
  vremove(result);
  if (status != 0) {
    add_warning(stderr, "\nWARNING: gmat-inf-gc-v2c could not be run: no p-value [%s:WARNING]\n", PROGRAM);
    return 0;
  }
  if (!found) {
    add_warning(stderr, "\nWARNING: gmat-inf-gc-v2c gave no ln(p-value): no p-value [%s:WARNING]\n", PROGRAM);
    return 0;
  }
  FILE *out = vfopen(file, "w");
  fprintf(out, "%.6f\n", value);
  vfclose(out);
  return value;
}
