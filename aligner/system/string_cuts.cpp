// String cuts and combination lists.
#include "system/string_cuts.h"

#include <climits>
#include <cstring>
#include <vector>

#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/int_lists.h"
#include "base/memory.h"
#include "base/program_info.h"

char *splice_out_seg(char *text, int start, int length)
{
  if (!text || start < 0) return text;
  long len = (long)strlen(text);
  if (length < 0 || (long)start + length > len) {
    fprintf_error(stderr, "Splice_out_seg out of bound: Length %ld seg: [%d %ld] [splice_out_seg::util][FATAL:%s]\n",
                  len, start, (long)start + length, PROGRAM);
    myexit(1);
    return text;
  }
  memmove(text + start, text + start + length, (size_t)(len - start - length) + 1);
  return text;
}

char *crop_string(char *text, int start, int end)
{
  if (!text) return text;
  long len = (long)strlen(text);
  if (end > len || start < 0 || start > end) {
    fprintf_error(stderr, "\nString=%s, start=%d end=%d", text, start, end);
    crash("Wrong End in crop String [FATAL]");
    return text;
  }
  memmove(text, text + start, (size_t)(end - start));
  text[end - start] = '\0';
  return text;
}

char *translate_string(char *text, const char *from, const char *to)
{
  if (strlen(from) != strlen(to)) {
    fprintf_error(stderr,
                  "\nERROR: translate_string function: IN alphabet (%s) must have the same size as OUT alphabet (%s) [FATAL:%s]\n",
                  from, to, PROGRAM);
    myexit(1);
    return text;
  }
  if (!text) return text;
  for (char *p = text; *p; p++) {
    const char *hit = strchr(from, *p);
    if (hit) *p = to[hit - from];
  }
  return text;
}

int get_longest_string(char **list, int n, int *length, int *index)
{
  if (!list || n == 0) return 0;
  long size = read_array_size(list, sizeof(char *));
  if (n == -1) n = (int)size;
  if (size < n) {
    fprintf_error(stderr, "\nBAD REQUEST: Number of strings=%ld, expected number=%d", size, n);
    myexit(1);
    return 0;
  }
  int best = 0, best_i = 0;
  for (int i = 0; i < n; i++) {
    int l = list[i] ? (int)strlen(list[i]) : 0;
    if (l > best) { best = l; best_i = i; }
  }
  if (length) *length = best;
  if (index) *index = best_i;
  return best;
}

FILE *print_array_char(FILE *stream, char **list, int n, const char *separator)
{
  if (!list || read_array_size(list, sizeof(char *)) < n) {
    fprintf_error(stderr, "\nORB in print_array_char [FATAL]\n");
    myexit(1);
    return stream;
  }
  for (int i = 0; i < n; i++) fprintf(stream, "%s%s", list[i] ? list[i] : "", separator ? separator : "");
  return stream;
}

// Product of the list sizes, refused when it does not fit a table.
static long combination_rows(int n, const int *sizes)
{
  long rows = 1;
  for (int i = 0; i < n; i++) {
    long s = sizes[i] > 0 ? sizes[i] : 0;
    if (s && rows > INT_MAX / s) {
      fprintf_error(stderr, "\nERROR: too many combinations to enumerate [FATAL:%s]\n", PROGRAM);
      myexit(1);
      return 0;
    }
    rows *= s;
  }
  return rows;
}

char ***generate_array_string_list(int n, char ***values, int *sizes, int *count, const char *file, int mode)
{
  std::vector<char *> buffer(n > 0 ? n : 1);
  *count = 0;
  if (file) {
    FILE *fp = vfopen(file, "w");
    if (!fp) return nullptr;
    r_generate_array_string_list(n, values, sizes, nullptr, 0, count, fp, buffer.data(), mode, -1);
    vfclose(fp);
    return nullptr;
  }
  long rows = combination_rows(n, sizes);
  if (rows == 0 || n <= 0) return nullptr;
  char ***result = (char ***)declare_arrayN(2, sizeof(char *), (int)rows, n);
  r_generate_array_string_list(n, values, sizes, result, 0, count, nullptr, buffer.data(), mode, -1);
  return result;
}

int **generate_array_int_list(int n, int min, int max, int step, int *count, const char *file)
{
  *count = 0;
  if (step <= 0) {
    fprintf_error(stderr, "\nERROR: generate_array_int_list: step must be positive (%d) [FATAL:%s]\n", step, PROGRAM);
    myexit(1);
    return nullptr;
  }
  std::vector<int> buffer(n > 0 ? n : 1);
  if (file) {
    FILE *fp = vfopen(file, "w");
    if (!fp) return nullptr;
    r_generate_array_int_list(n, max, min, step, nullptr, 0, count, fp, buffer.data());
    vfclose(fp);
    return nullptr;
  }
  // Values per position: every value from min to max by step.
  int per = (max >= min) ? (int)(((long)max - min) / step + 1) : 0;
  std::vector<int> sizes(n > 0 ? n : 0, per);
  long rows = combination_rows(n, sizes.data());
  if (rows == 0) return nullptr;
  int **result = declare_int((int)rows, n + 1);
  r_generate_array_int_list(n, max, min, step, result, 0, count, nullptr, buffer.data());
  return result;
}
