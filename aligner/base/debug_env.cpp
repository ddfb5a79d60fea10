/*
 * Answers debug lookups from a decision made on the first call and kept for the process, seeds
 * rand once, and parses numeric settings. Any listed specific switch outranks the general
 * DEBUG_ZORVAK, under which every named setting reads as "1".
 */
#include "base/debug_env.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/settings_guard.h"

namespace {

enum Debug_decision { UNDECIDED, SPECIFIC, GENERAL, NONE };
Debug_decision decision = UNDECIDED;
bool seeded = false;

const char *const specific_settings[] = {
    "DEBUG_BLAST",         "DEBUG_TREE_COMPARE", "DEBUG_MALN",    "DEBUG_EXTRACT_FROM_PDB",
    "DEBUG_LIBRARY",       "DEBUG_FUGUE",        "DEBUG_REFORMAT", "DEBUG_RECONCILIATION",
    "DEBUG_TMP_FILE",      "DEBUG_TREE"};

}  // namespace

const char *getenv4debug(const char *name) {
  check_settings_read(name);
  if (decision == UNDECIDED) {
    decision = NONE;
    for (const char *s : specific_settings)
      if (getenv(s)) decision = SPECIFIC;
    if (decision == NONE && getenv("DEBUG_ZORVAK")) decision = GENERAL;
  }
  if (decision == NONE || !name) return nullptr;
  // Either debug mode turns this one on, even when only DEBUG_TREE is set.
  if (strcmp(name, "DEBUG_TMP_FILE") == 0) return "1";
  if (decision == SPECIFIC) return getenv(name);
  return "1";
}

int vsrand(int seed) {
  if (seeded) return 0;
  check_settings_read("DEBUG_SRAND");
  if (getenv("DEBUG_SRAND"))
    srand(10);
  else
    srand(seed ? static_cast<unsigned>(seed) : static_cast<unsigned>(time(nullptr)));
  seeded = true;
  return 1;
}

float atofgetenv(const char *name) {
  check_settings_read(name);
  if (!name) return 0;
  const char *v = getenv(name);
  if (!v) return 0;
  // "yes" gives 1.0 and "2.5" gives 2.5; an empty value passes this test and atof makes it 0.
  if (v[strspn(v, "0123456789.-+E")] != '\0') return 1.0f;
  return static_cast<float>(atof(v));
}
