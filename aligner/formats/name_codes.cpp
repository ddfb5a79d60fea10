/*
 * Answers by the mode alone; the text of name is not read.
 */
#include "formats/name_codes.h"

char *decode_name(char *name, int mode) {
  if (mode == 1 || mode == 2) return name;
  return nullptr;
}
