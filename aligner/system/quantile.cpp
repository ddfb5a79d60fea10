#include "system/quantile.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/strings.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/sorting.h"

namespace {

struct Entry {
  std::string index, value;  // the two fields as read
};

// The field x 1000, truncated. Values are clamped to half the int range, so
// that the difference of any two stays an int.
int scaled(const std::string &field) {
  const double v = std::trunc(atof(field.c_str()) * 1000);
  const double limit = INT_MAX / 2;
  if (std::isnan(v)) return 0;
  if (v >= limit) return static_cast<int>(limit);
  if (v <= -limit) return static_cast<int>(-limit);
  return static_cast<int>(v);
}

}  // namespace

int quantile(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "\nquantile <fname> <quant: 0.00-1.00> [<top | bottom>]");
    fprintf(stderr, "\nSplits your data in two according to the quantile");
    fprintf(stderr, "\nReturns the top quantile or the bottom quantile");
    fprintf(stderr, "\nData must be in <fname> with two fields/line: Field1=index, Field2=value\n");
    fprintf(stderr, "\n1 27\n2 46\n3 5\n...\n");
    fprintf(stderr, "\nValue can either be integer or float");
    myexit(EXIT_FAILURE);
    return 0;
  }
  const char *name = argv[1];
  if (strcmp(name, "stdin") == 0) name = get_stdin_copy();
  const float q = static_cast<float>(atof(argv[2]));

  std::vector<Entry> entries;
  FILE *fp = vfopen(name, "r");
  char *buf = nullptr;
  while (char *line = fp ? vfgets(buf, fp) : nullptr) {
    buf = line;
    char a[10000] = "", b[10000] = "";
    if (sscanf(line, "%9999s %9999s", a, b) < 1) continue;
    entries.push_back({a, b});
  }
  vfree(buf);
  vfclose(fp);

  // every line read counts, a last one without a newline too
  const int rows = static_cast<int>(entries.size());
  std::vector<int *> table(static_cast<size_t>(rows));
  std::vector<int> cells(static_cast<size_t>(rows) * 3);
  for (int i = 0; i < rows; i++) {
    int *row = &cells[static_cast<size_t>(i) * 3];
    row[0] = scaled(entries[i].index);
    row[1] = scaled(entries[i].value);
    row[2] = i;
    table[i] = row;
  }
  int T = 0;
  if (rows > 0) {
    sort_int_inv(table.data(), 3, 1, 0, rows - 1);
    T = quantile_rank(table.data(), 1, rows, q);
  }

  const bool top = argc == 4 && strcmp(argv[3], "bottom") != 0;
  for (int i = top ? 0 : T; i < (top ? T : rows); i++) {
    const Entry &e = entries[table[i][2]];
    fprintf(stdout, "%s %s\n", e.index.c_str(), e.value.c_str());
  }
  fprintf(stderr, "\nQuantile %.2f T= %d Out of N= %d entries\n", q, T, rows);
  return rows;
}
