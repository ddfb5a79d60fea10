// The name-code table.
#include "alphabet/name_codes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "base/debug_env.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "system/tmp_files.h"

namespace {

struct Name_code {
  std::string name, code;
};
// A deque, because push_back leaves existing elements in place and callers hold pointers into
// these strings; a vector could move them.
std::deque<Name_code> *code_table;
std::string *code_tag;

}  // namespace

char *decode_name(const char *name, int mode)
{
  switch (mode) {
  case ZV_CODE: {
    if (!name) return nullptr;
    if (!code_table) code_table = new std::deque<Name_code>;
    if (!code_tag) {
      vsrand(0);
      code_tag = new std::string("ZVTAG_" + std::to_string(rand() % 100000));
    }
    // A repeated name gets its first code back, so each name has one entry.
    for (Name_code &e : *code_table)
      if (e.name == name) return &e.code[0];
    // size() is read before the push, so the first code ends in _1 and decoding takes index k - 1.
    code_table->push_back({name, *code_tag + "_" + std::to_string(code_table->size() + 1)});
    return &code_table->back().code[0];
  }
  case ZV_DECODE: {
    if (!name || !code_table || !code_tag) return (char *)name;
    // The tag may stand anywhere in name: with tag ZVTAG_42, "xZVTAG_42_3y" yields the whole third
    // name, dropping x and y.
    const char *at = strstr(name, code_tag->c_str());
    if (!at) return (char *)name;
    at += code_tag->size();
    // Rejects a longer number, such as ZVTAG_421_3 under tag ZVTAG_42.
    if (*at != '_') return (char *)name;
    char *end;
    long k = strtol(at + 1, &end, 10);
    if (end == at + 1 || k < 1 || k > (long)code_table->size()) return (char *)name;
    return &(*code_table)[k - 1].name[0];
  }
  case ZV_CODELIST: {
    // Nothing to write without a table: no temporary file either (the exit
    // handler asks for the table of every process).
    if (!code_table || code_table->empty()) return nullptr;
    char *file = vtmpnam(nullptr);
    FILE *fp = vfopen(file, "a");
    if (fp) {
      for (const Name_code &e : *code_table)
        fprintf(fp, "#CODE: %s <=> %s\n", e.name.c_str(), e.code.c_str());
      vfclose(fp);
    }
    return file;
  }
  case ZV_CODE_FREE:
    delete code_table;
    delete code_tag;
    // Nulling both lets a later mode 1 start a fresh table and tag; pointers returned earlier are
    // dead by now.
    code_table = nullptr;
    code_tag = nullptr;
    return nullptr;
  default:
    printf_exit(EXIT_FAILURE, stderr, "Unknown Mode for Decode_name [FATAL:%s]", "ZORVAK");
    return nullptr;
  }
}
