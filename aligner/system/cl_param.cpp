// Option declaration routine.
#include "system/cl_param.h"

#include <cctype>
#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "system/string_cuts.h"
#include "base/strings.h"

// Names declared since the last closing call.
static std::vector<std::string> parameter_list;

// Longest prefix compared when an option is looked up on the command line.
#define OPTION_CMP_LEN 300

// Storage class of an option. "S", "R_F" and "W_F" all share K_STRING, so the file check for "R_F"
// has to look at the type word again.
enum Kind { K_STRING, K_INT, K_FLOAT, K_FLAG };

static bool is_option_word(const char *w)
{
  // A dash before a digit starts a negative number: "-5" and "-0.5" are values, while "-.5" and a
  // lone "-" count as option words.
  return w && w[0] == '-' && !isdigit((unsigned char)w[1]);
}

static const char *txt(const char *s)
{
  return s ? s : "";
}

static std::vector<std::string> tokens_of(const char *text)
{
  std::vector<std::string> r;
  char **list = string2list(text);
  if (!list) return r;
  // Entry 0 holds the length of the list including itself, so {"3", "a", "b"} yields a and b.
  int n = atoi(list[0]);
  for (int i = 1; i < n; i++) r.push_back(list[i]);
  free_char(list, -1);
  return r;
}

// Copies value into string slot i, growing (or creating) the slot's block.
static void set_string_slot(char **slots, int i, const char *value)
{
  size_t need = strlen(value) + 1;
  char *s = slots[i];
  if (!s)
    s = (char *)vcalloc(need, 1);
  else if ((size_t)read_array_size(s, 1) < need)
    s = (char *)vrealloc(s, need);
  // need counts the terminator, so the copy includes it.
  memcpy(s, value, need);
  slots[i] = s;
}

static void store_value(Kind kind, void *dest, int slot, const char *value)
{
  // "NULL" leaves the slot as it was, yet the callers still count it: "NULL 5" keeps slot 0 and
  // puts 5 in slot 1.
  if (!strcmp(value, "NULL")) return;
  switch (kind) {
    case K_STRING: set_string_slot((char **)dest, slot, value); break;
    case K_INT: ((int *)dest)[slot] = atoi(value); break;
    case K_FLOAT: ((float *)dest)[slot] = (float)atof(value); break;
    case K_FLAG: break;
  }
}

enum Number_check { NUMBER_OK, NOT_A_NUMBER, NUMBER_OUT_OF_RANGE };

// A command-line value of a number option: a whole number that an int
// holds ("D"), or a finite real number that a float holds ("F"); "NULL"
// skips its slot. A number too large for its type is out of range, not
// "not a number"; one too small to tell from 0 is 0.
static Number_check check_number_of_kind(Kind kind, const char *value)
{
  if (kind != K_INT && kind != K_FLOAT) return NUMBER_OK;
  if (!strcmp(value, "NULL")) return NUMBER_OK;
  // strtoll and strtod skip leading blanks and would accept them, so they are refused first,
  // together with empty text.
  if (!value[0] || isspace((unsigned char)value[0])) return NOT_A_NUMBER;
  char *end = nullptr;
  // The conversions set errno on an error but do not clear it on success.
  errno = 0;
  if (kind == K_INT) {
    const long long v = strtoll(value, &end, 10);
    if (end == value || *end) return NOT_A_NUMBER;
    // long long is wider than int: 3000000000 parses without ERANGE and is caught by the
    // comparison with INT_MAX. "2.5" has already failed above, as its "." is left over.
    return errno == ERANGE || v < INT_MIN || v > INT_MAX ? NUMBER_OUT_OF_RANGE : NUMBER_OK;
  }
  const double v = strtod(value, &end);
  if (end == value || *end || std::isnan(v)) return NOT_A_NUMBER;
  if (std::isinf(v) && errno != ERANGE) return NOT_A_NUMBER;  // the words "inf", "infinity"
  // 1e39 fits a double but not a float; 1e999 arrives here as infinity with ERANGE. Both are out
  // of range.
  return std::fabs(v) > FLT_MAX ? NUMBER_OUT_OF_RANGE : NUMBER_OK;
}

// The range a number option takes: its own bounds (a single minimum, a
// maximum other than "any") within what its type holds, as "[lo hi]".
static std::string range_of_kind(Kind kind, const char *min, const char *max)
{
  const double type_hi = kind == K_INT ? (double)INT_MAX : (double)FLT_MAX;
  // An int reaches one further below zero than above, hence the extra 1; the float range is
  // symmetric.
  double lo = -type_hi - (kind == K_INT ? 1 : 0), hi = type_hi;
  int n_min = 0;
  if (min && strcmp(min, "any")) {
    // The tokens are only counted: one is a minimum, several are a list of allowed values, which
    // gives no bounds. Type "D" with minimum "1" and maximum "any" shows "[1 2147483647]".
    char **tokens = get_list_of_tokens(min, nullptr, &n_min);
    free_char(tokens, -1);
    if (n_min == 1) lo = std::max(lo, atof(min));
  }
  if (n_min == 1 && max && strcmp(max, "any")) hi = std::min(hi, atof(max));
  char text[128];
  if (kind == K_INT) snprintf(text, sizeof text, "[%.0f %.0f]", lo, hi);
  else snprintf(text, sizeof text, "[%g %g]", lo, hi);
  return text;
}

// Slot 0 of a "NULL" default: a string slot is released, a number cleared.
static void clear_first_slot(Kind kind, void *dest)
{
  switch (kind) {
    case K_STRING: {
      char **slots = (char **)dest;
      vfree(slots[0]);
      // Nulled after the release so that set_string_slot later makes a new block instead of
      // measuring a freed one.
      slots[0] = nullptr;
      break;
    }
    case K_INT: ((int *)dest)[0] = 0; break;
    case K_FLOAT: ((float *)dest)[0] = 0.0f; break;
    case K_FLAG: break;
  }
}

// Fills the slots from the tokens of text; past the last slot the last one
// is overwritten. Returns the number of slots filled.
static int fill_from_text(Kind kind, void *dest, int max_n_val, const char *text)
{
  int count = 0;
  // Without slots the index max_n_val - 1 below would be negative.
  if (max_n_val <= 0) return 0;
  for (const std::string &t : tokens_of(text)) {
    // With two slots "a b c" stores a, then b, then c over b, and the count stays 2.
    store_value(kind, dest, count < max_n_val ? count : max_n_val - 1, t.c_str());
    if (count < max_n_val) count++;
  }
  return count;
}

static void print_usage(const char *name, const char *usage, int max_n_val, const char *def, const char *def_set,
                        const char *min, const char *max, const char *type)
{
  fprintf(stderr, "PARAMETER   : %s\n", txt(name));
  fprintf(stderr, "USAGE       : %s\n", txt(usage));
  fprintf(stderr, "MAX_N_VALUES: %d\n", max_n_val);
  fprintf(stderr, "DEFAULT     : %s OR %s (when flag set)\n", txt(def), txt(def_set));
  fprintf(stderr, "RANGE       : [%s]...[%s]\n", txt(min), (max && !strcmp(max, "any")) ? "" : txt(max));
  fprintf(stderr, "TYPE        : %s\n\n", txt(type));
}

// Matches each option word on the command line against the names collected by the declarations, so
// it must run after the last of them.
static int close_declarations(int argc, char **argv)
{
  const char *pg = (argc > 0 && argv[0]) ? argv[0] : PROGRAM;
  for (int i = 1; i < argc; i++) {
    const char *w = argv[i];
    if (!is_option_word(w)) continue;
    // Any option word containing "help" ends the run with status 0; the declarations have printed
    // their usage by then.
    if (strstr(w, "help")) {
      myexit(0);
      continue;
    }
    bool known = false;
    for (const std::string &p : parameter_list)
      if (p == w) { known = true; break; }
    if (!known) {
      fprintf_error(stderr, "\n%s IS NOT A PARAMETER  OF %s [FATAL/%s %s]\n", w, pg, pg, VERSION);
      myexit(1);
    }
  }
  // Empties the registry so that a later round of declarations starts afresh.
  parameter_list.clear();
  parameter_list.shrink_to_fit();
  return 0;
}

// Range checks of value slot i; a fatal report ends the run.
static void check_range(Kind kind, void *dest, int i, const char *name, const char *min, const char *max, const char *pg)
{
  // Without a minimum nothing is checked, not even a given maximum.
  if (!min || !strcmp(min, "any") || (kind != K_INT && kind != K_FLOAT)) return;
  int n_allowed = 0;
  char **allowed = get_list_of_tokens(min, nullptr, &n_allowed);
  double v = (kind == K_INT) ? (double)((int *)dest)[i] : (double)((float *)dest)[i];
  // A single token is an inclusive minimum: with "0" and "10", 10 passes and 11 ends the run.
  if (n_allowed == 1) {
    bool no_max = !max || !strcmp(max, "any");
    if (v < atof(min) || (!no_max && v > atof(max))) {
      // an open range shows "any" as its end
      if (kind == K_INT && no_max)
        fprintf_error(stderr, "\n%s out of range [%d any] [FATAL/%s]\n", name, atoi(min), pg);
      else if (kind == K_INT)
        fprintf_error(stderr, "\n%s out of range [%d %d] [FATAL/%s]\n", name, atoi(min), atoi(txt(max)), pg);
      else if (no_max)
        fprintf_error(stderr, "\n%s out of range [%f any] [FATAL/%s]\n", name, atof(min), pg);
      else
        fprintf_error(stderr, "\n%s out of range [%f %f] [FATAL/%s]\n", name, atof(min), atof(txt(max)), pg);
      // Released before myexit, because the code here also allows for myexit returning.
      free_char(allowed, -1);
      myexit(1);
      return;
    }
  } else if (n_allowed > 1) {
    char text[64];
    // The value is turned into text because the allowed values are compared as words: int 3 is
    // looked up as "3".
    if (kind == K_INT) snprintf(text, sizeof text, "%d", ((int *)dest)[i]);
    else snprintf(text, sizeof text, "%f", ((float *)dest)[i]);
    if (name_is_in_list(text, allowed, n_allowed, -1) == -1) {
      fprintf(stderr, "\n%s out of range [%s: ", name, text);
      print_array_char(stderr, allowed, n_allowed, " ");
      fprintf(stderr, "\n");
      if (kind == K_INT) {
        free_char(allowed, -1);
        myexit(1);
        return;
      }
    }
  }
  free_char(allowed, -1);
}

// Registers the names, then looks for them on the command line. An absent option takes its
// default; a present one takes the words after it, or the default-when-set if there are none.
// Values counted on the way are then checked and logged, so count decides what the last two loops
// see.
int get_cl_param(int argc, char **argv, FILE **fp, const char *para_name, int *set_flag, const char *type,
                 int optional, int max_n_val, const char *usage, ...)
{
  // Handled before va_start, so a closing call needs nothing after usage.
  if (!para_name) return close_declarations(argc, argv);

  va_list ap;
  va_start(ap, usage);
  // Read in this fixed order with no type check: all five must be passed, and a null must be a
  // real pointer, not a plain 0.
  void *dest = va_arg(ap, void *);
  const char *def = va_arg(ap, const char *);
  const char *def_set = va_arg(ap, const char *);
  const char *min = va_arg(ap, const char *);
  const char *max = va_arg(ap, const char *);
  va_end(ap);
  // A switch without its own destination is the set flag itself.
  if (!dest && type && !strcmp(type, "FL")) dest = set_flag;

  const char *pg = (argc > 0 && argv[0]) ? argv[0] : PROGRAM;
  std::vector<std::string> names = tokens_of(para_name);
  // Registered before the help return, so that the closing call knows the names on that path too.
  parameter_list.insert(parameter_list.end(), names.begin(), names.end());
  *set_flag = 0;

  Kind kind;
  const char *t = txt(type);
  if (!strcmp(t, "S") || !strcmp(t, "R_F") || !strcmp(t, "W_F")) kind = K_STRING;
  else if (!strcmp(t, "D")) kind = K_INT;
  else if (!strcmp(t, "F")) kind = K_FLOAT;
  else if (!strcmp(t, "FL")) kind = K_FLAG;
  else {
    myexit(1);
    return 0;
  }

  // Aliases are tried in declared order, so the first declared one that is present wins, wherever
  // it stands on the command line.
  int pos = -1;
  for (const std::string &n : names)
    if ((pos = name_is_in_list(n.c_str(), argv, argc, OPTION_CMP_LEN)) != -1) break;

  if (name_is_in_list("-help", argv, argc, OPTION_CMP_LEN) != -1) {
    // A lone "-help" prints the usage of each declaration; with more arguments, only of those
    // named. Values are not read.
    if (argc == 2 || name_is_in_list(para_name, argv, argc, OPTION_CMP_LEN) != -1)
      print_usage(para_name, usage, max_n_val, def, def_set, min, max, type);
    return 0;
  }

  if (para_name[0] != '-') {
    fprintf_error(stderr, "\nWRONG PARAMETER DEFINITION %s Must Start with a dash", para_name);
    myexit(1);
    return 0;
  }

  int count = 0;
  // Set after a fatal report in case myexit returns: it suppresses a second message, skips the
  // range checks and makes the result 0.
  bool stopped = false;
  if (pos == -1) {
    if (!optional) {
      fprintf_error(stderr, "\nParameter %s is not optional", para_name);
      myexit(1);
      stopped = true;
    } else if (def && !strcmp(def, "NULL")) {
      clear_first_slot(kind, dest);
    } else if (kind == K_FLAG) {
      std::vector<std::string> d = tokens_of(def);
      if (!d.empty()) *set_flag = *(int *)dest = atoi(d[0].c_str());
    } else {
      // The count is dropped on purpose of the later steps: defaults of an absent option are not
      // range-checked, logged as values or counted in the result.
      fill_from_text(kind, dest, max_n_val, def);
    }
  } else {
    *set_flag = 1;
    // Values run up to the next option word: in "-x -5 7 -y" option -x gets -5 and 7.
    for (int j = pos + 1; j < argc && argv[j] && !is_option_word(argv[j]); j++) {
      if (max_n_val <= 0) continue;
      // Checked before storing, since atoi would silently turn "abc" into 0.
      const Number_check checked = check_number_of_kind(kind, argv[j]);
      if (checked != NUMBER_OK) {
        if (!stopped && checked == NUMBER_OUT_OF_RANGE)
          fprintf_error(stderr, "\nPARAM %s: %s is out of range %s [FATAL/%s]\n", para_name, argv[j],
                        range_of_kind(kind, min, max).c_str(), pg);
        else if (!stopped)
          fprintf_error(stderr, "\nPARAM %s: %s is not %s [FATAL/%s]\n", para_name, argv[j],
                        kind == K_INT ? "a whole number" : "a number", pg);
        myexit(1);
        stopped = true;
        continue;
      }
      store_value(kind, dest, count < max_n_val ? count : max_n_val - 1, argv[j]);
      if (count < max_n_val) count++;
    }
    if (kind == K_FLAG) {
      *(int *)dest = *set_flag;
    } else if (count == 0 && !stopped) {
      if (def_set && !strcmp(def_set, "NULL")) {
        clear_first_slot(kind, dest);
      } else if (def_set && !tokens_of(def_set).empty()) {
        // Unlike the plain default, this count is kept, so default-when-set values pass the range
        // checks and are logged.
        count = fill_from_text(kind, dest, max_n_val, def_set);
      } else {
        fprintf_error(stderr, "\nParam %s needs a value [FATAL/%s]", para_name, pg);
        myexit(1);
        stopped = true;
      }
    }
  }

  for (int i = 0; !stopped && i < count && kind != K_FLAG; i++) {
    if (!strcmp(t, "R_F")) {
      const char *v = ((char **)dest)[i];
      // A name also passes when the file exists without its first character, which allows a
      // one-letter prefix; v[0] keeps v + 1 inside an empty string. A null slot is skipped.
      if (v && !check_file_exists(v) && !(v[0] && check_file_exists(v + 1))) {
        // This kind is the description of what v is and hides the option's Kind inside the branch.
        if (const std::string kind = not_a_file_kind(v); !kind.empty())
          fprintf_error(stderr, "PARAM %s: %s is %s, not a file [FATAL/%s]\n", para_name, v, kind.c_str(), pg);
        else
          fprintf_error(stderr, "PARAM %s: File %s does not exist [FATAL/%s]\n", para_name, v, pg);
        myexit(1);
        continue;
      }
    }
    check_range(kind, dest, i, para_name, min, max, pg);
  }

  // Logging is optional: both a null fp and a null stream skip it.
  if (fp && *fp) {
    fprintf(*fp, "%-15s\t%s\t[%d] ", para_name, t, *set_flag);
    for (int i = 0; i < count && kind != K_FLAG; i++) {
      if (kind == K_STRING) fprintf(*fp, "\t%s", txt(((char **)dest)[i]));
      else if (kind == K_INT) fprintf(*fp, "\t%d ", ((int *)dest)[i]);
      else fprintf(*fp, "\t%f ", ((float *)dest)[i]);
    }
    if (kind == K_FLAG) fprintf(*fp, "\t%d", *(int *)dest);
    fprintf(*fp, "\n");
  }
  return stopped ? 0 : count;
}
