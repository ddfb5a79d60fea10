// Release of everything a run's record holds.
#include "assembly.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vesk {

namespace {
// Every overlap lies in the A list or the removed list of its read A; the B
// lists hold the clipping stage's local hits until the overlap stage takes
// them, and later the same records as the A lists. Each record is deleted once.
void delete_overlaps(Reads &r) {
  std::vector<Overlap *> all;
  for (int i = 0; i < r.seg_num; ++i) {
    const Fragment &f = r.segment[i];
    for (Overlap *o = f.alist; o; o = o->anext) all.push_back(o);
    for (Overlap *o = f.removed; o; o = o->anext) all.push_back(o);
    for (Overlap *o = f.blist; o; o = o->bnext) all.push_back(o);
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  for (Overlap *o : all) delete o;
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
  if (log.infop) std::fclose(log.infop);
}

}  // namespace vesk
