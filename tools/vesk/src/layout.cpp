// Layout of each contig as an alignment of its reads: alignment buffers,
// rows, profile, consensus (the alignment itself is in profile.cpp).
#include "vesk.h"

namespace vesk {

int bufsize = 0;
char **algbuf1 = nullptr, **algbuf2 = nullptr;
int32_t **qualbuf1 = nullptr, **qualbuf2 = nullptr;

void AskBufSpace() {
  bufsize = 40;
  algbuf1 = new char *[bufsize];
  algbuf2 = new char *[bufsize];
  qualbuf1 = new int32_t *[bufsize];
  qualbuf2 = new int32_t *[bufsize];
  for (int k = 0; k < bufsize; ++k) {
    algbuf1[k] = ckalloc_n<char>(maxlen + 3);
    algbuf2[k] = ckalloc_n<char>(maxlen + 3);
    qualbuf1[k] = ckalloc_n<int32_t>(maxlen + 3);
    qualbuf2[k] = ckalloc_n<int32_t>(maxlen + 3);
  }
}

}  // namespace vesk
