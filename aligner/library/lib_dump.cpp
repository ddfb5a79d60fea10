// Entry dumps between processes.
#include "library/lib_dump.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alnutil/reconcile.h"
#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"

namespace {

// Buffered "%d " writer.
struct Int_writer {
  FILE *fp;
  std::vector<char> buf;
  explicit Int_writer(FILE *f) : fp(f) { buf.reserve(1 << 16); }
  void put(int v)
  {
    char tmp[16];
    int n = 0;
    // Negating in unsigned arithmetic also works for the smallest int, whose positive value does
    // not fit an int.
    unsigned u = v < 0 ? 0u - (unsigned)v : (unsigned)v;
    // Digits come out last first and are pushed in reverse; the do loop makes 0 give one digit.
    do {
      tmp[n++] = (char)('0' + u % 10);
      u /= 10;
    } while (u);
    if (v < 0) buf.push_back('-');
    while (n) buf.push_back(tmp[--n]);
    buf.push_back(' ');
    // A number takes at most 12 characters (sign, ten digits, blank), so flushing 32 short of the
    // reserved size keeps the buffer from growing.
    if (buf.size() > (1 << 16) - 32) flush();
  }
  void flush()
  {
    // A short write is only remembered here; the dump checks the flag once, after the last flush.
    if (!buf.empty() && fwrite(buf.data(), 1, buf.size(), fp) != buf.size()) buf.clear(), failed = true;
    buf.clear();
  }
  bool failed = false;
};

[[noreturn]] void bad_dump(const char *path, const char *what)
{
  printf_exit(EXIT_FAILURE, stderr, "\nERROR: the entry dump %s %s [FATAL:%s]\n", path, what, PROGRAM);
  exit(EXIT_FAILURE);
}

}  // namespace

int safe_dump_constraint_list(Constraint_list *CL, const char *path, const char *mode, Sequence *S)
{
  FILE *fp = vfopen(path, mode);
  // The file is opened before this test, so an empty library still leaves an empty dump, which the
  // reader accepts as no entries.
  if (!CL || !CL->S || !CL->residue_index || CL->ne == 0) {
    vfclose(fp);
    return 0;
  }
  // tr[i][0] is the number in S of sequence i, negative if S lacks it; tr[i][r] is the residue
  // there, 0 or less if it has none.
  int **tr = S ? fix_seq_seq(CL->S, S) : nullptr;
  Int_writer w(fp);
  int n = 0;
  for (int i = 0; i < CL->S->nseq; i++) {
    if (tr && tr[i][0] < 0) continue;
    int ti = tr ? tr[i][0] : i;
    for (int r1 = 1; r1 <= CL->S->len[i]; r1++) {
      int tr1 = tr ? tr[i][r1] : r1;
      if (tr1 <= 0) continue;
      const int *old = frozen_row(CL, i, r1);
      row_changes(CL->residue_index[i][r1], old,
                  [&](const int *x, int cons) {
                    int s2 = x[SEQ2], r2 = x[R2];
                    if (tr) {
                      if (tr[s2][0] < 0) return;
                      // A partner residue beyond the translation row counts as having no
                      // counterpart, and the entry is left out.
                      int t2 = r2 < (int)read_array_size(tr[s2], sizeof(int)) ? tr[s2][r2] : 0;
                      if (t2 <= 0) return;
                      s2 = tr[s2][0];
                      r2 = t2;
                    }
                    w.put(s2);
                    w.put(r2);
                    w.put(x[WE]);
                    w.put(cons);
                    w.put(x[MISC]);
                    w.put(ti);
                    w.put(tr1);
                    n++;
                  });
    }
  }
  w.flush();
  free_int(tr, -1);
  // Buffered data may fail only when it reaches the file, so the stream is flushed and checked
  // before it is closed.
  if (w.failed || fflush(fp) != 0 || ferror(fp)) {
    fclose(fp);
    bad_dump(path, "could not be written");
  }
  vfclose(fp);
  return n;
}

int dump_constraint_list(Constraint_list *CL, const char *path, const char *mode)
{
  return safe_dump_constraint_list(CL, path, mode, nullptr);
}

Constraint_list *undump_constraint_list(Constraint_list *CL, const char *path)
{
  if (!CL || !CL->residue_index) return CL;
  FILE *fp = vfopen(path, "r");
  int e[8] = {0};
  // e has eight places, so at most seven numbers are collected whatever entry_len says.
  int k = 0, len = CL->entry_len > 7 ? 7 : CL->entry_len;
  char buf[1 << 16];
  size_t got;
  long value = 0;
  bool in_number = false, negative = false, digits = false;
  // The number state lives outside this loop, so a number split between two reads goes on
  // correctly.
  while ((got = fread(buf, 1, sizeof buf, fp)) > 0) {
    for (size_t i = 0; i < got; i++) {
      char c = buf[i];
      if (c >= '0' && c <= '9') {
        if (!in_number) in_number = true, negative = false, value = 0;
        value = value * 10 + (c - '0');
        digits = true;
        // Tested after each digit, so value cannot run away. 2147483648 passes only behind a minus
        // sign.
        if (value > 2147483648L || (!negative && value > 2147483647L)) bad_dump(path, "holds a number out of range");
      } else if (c == '-' && !in_number) {
        in_number = true;
        negative = true;
        value = 0;
        digits = false;
      } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
        if (!in_number) continue;
        // Catches a minus sign with no digit after it.
        if (!digits) bad_dump(path, "holds something that is not a number");
        e[k++] = (int)(negative ? -value : value);
        in_number = digits = false;
        if (k == len) {
          e[INDEX] = 0;
          add_entry2list2(e, CL);
          k = 0;
        }
      } else {
        bad_dump(path, "holds something that is not a number");
      }
    }
  }
  bool read_error = ferror(fp);
  fclose(fp);
  if (read_error) bad_dump(path, "could not be read");
  if (in_number || k != 0) bad_dump(path, "is cut short");
  // Reached only after a complete read; a refused dump stays on disk.
  remove(path);
  return CL;
}
