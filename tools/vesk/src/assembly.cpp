// Release of everything a run's record holds.
#include "assembly.h"

#include "outputs.h"

#include <cstdlib>

namespace vesk {

namespace {
// Every overlap lies in the A list or the removed list of its read A; the B
// lists hold the clipping stage's local hits until the overlap stage takes
// them, and later the same records as the A lists. Each record is deleted
// once, and nothing is allocated: the record may go when memory has run out.
// The records are marked in their field b and chained for deletion through
// a link no walk still needs.
void delete_overlaps(Reads &r) {
  const int32_t kInAList = -1, kTaken = -2;
  for (int i = 0; i < r.seg_num; ++i) {
    const Fragment &f = r.segment[i];
    for (Overlap *o = f.alist; o; o = o->anext) o->b = kInAList;
    for (Overlap *o = f.removed; o; o = o->anext) o->b = kInAList;
  }
  // records of the B lists alone, chained through anext
  Overlap *only_b = nullptr;
  for (int i = 0; i < r.seg_num; ++i) {
    for (Overlap *o = r.segment[i].blist; o; o = o->bnext) {
      if (o->b == kInAList || o->b == kTaken) continue;
      o->b = kTaken;
      o->anext = only_b;
      only_b = o;
    }
  }
  // records of the A and removed lists, chained through bnext
  Overlap *in_a = nullptr;
  for (int i = 0; i < r.seg_num; ++i) {
    const Fragment &f = r.segment[i];
    for (Overlap *list : {f.alist, f.removed}) {
      for (Overlap *o = list; o; o = o->anext) {
        if (o->b == kTaken) continue;
        o->b = kTaken;
        o->bnext = in_a;
        in_a = o;
      }
    }
  }
  while (only_b) {
    Overlap *next = only_b->anext;
    delete only_b;
    only_b = next;
  }
  while (in_a) {
    Overlap *next = in_a->bnext;
    delete in_a;
    in_a = next;
  }
}

template <class T> void free_rows(T **&rows, int n) {
  if (!rows) return;
  for (int k = 0; k < n; ++k) std::free(rows[k]);
  delete[] rows;
  rows = nullptr;
}
}  // namespace

Assembly::~Assembly() {
  if (reads.segment) {
    delete_overlaps(reads);
    for (int i = 0; i < reads.seg_num; ++i) {
      Fragment &f = reads.segment[i];
      std::free(f.errrate);
      // after clipping qual/rqual point inside the blocks fullqual/fullrqual start
      std::free(f.fullqual ? f.fullqual : f.qual);
      std::free(f.fullrqual ? f.fullrqual : f.rqual);
    }
    delete[] reads.segment;
  }
  std::free(reads.readsbuf);
  std::free(reads.rreadsbuf);
  std::free(reads.fpoint);
  std::free(reads.tpoint);
  std::free(cons.frlist);
  std::free(cons.frgaps);
  for (int32_t *p : {work.CC, work.DD, work.RR, work.SS, work.at5, work.at3, work.bt5, work.bt3, work.S})
    std::free(p);
  delete[] layout.contigs;
  delete[] layout.contigs2;
  delete[] layout.olist;
  free_rows(rows.algbuf1, rows.bufsize);
  free_rows(rows.algbuf2, rows.bufsize);
  free_rows(rows.qualbuf1, rows.bufsize);
  free_rows(rows.qualbuf2, rows.bufsize);
  std::free(rows.qrepinpro);
  std::free(rows.crepinpro);
  std::free(rows.qdelpro);
  std::free(rows.cdelpro);
  for (FILE *fp : {inputs.qual, inputs.con, inputs.clip})
    if (fp) std::fclose(fp);
  for (FILE *fp : results.files)
    if (fp) vesk_out::drop_output(fp);
  if (results.resultsfp) vesk_out::drop_output(results.resultsfp);
  if (log.infop) vesk_out::drop_output(log.infop);
}

}  // namespace vesk
