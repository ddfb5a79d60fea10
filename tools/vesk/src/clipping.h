// Quality clipping: poly-base masking, clip vectors fed by the local hits of
// candidate pairs, the final clip positions; DoClipping runs the whole stage
// and leaves every local hit it kept in the B list of its query read (owned
// by the record like every overlap), and the reads clipped (seq, qual, len)
// with their whole forms in fullseq, fullqual and fulllen.
// The clip vectors (ClipVectors) belong to the stage: FinalizeClipping, or
// their destructor, frees them.
#pragma once

#include "assembly.h"

namespace vesk {

struct ClipVectors {
  int32_t *cbuffer = nullptr;  // the default vectors
  int32_t *cbugger = nullptr;  // vectors from the clipping-information file
  int32_t **leftcvec = nullptr, **rightcvec = nullptr;  // one of each per read

  ClipVectors() = default;
  ClipVectors(const ClipVectors &) = delete;
  ClipVectors &operator=(const ClipVectors &) = delete;
  ~ClipVectors();
};

// FindPolyBase: length of the single-base run that s[1..n] starts with (N
// matching any base), 0 for none. TagPolyBase masks with N the long runs in
// the low-quality ends of every read.
int FindPolyBase(const char *s, int n);
void TagPolyBase(Assembly &a);
// The clip vectors of every read: the positions at which the local hits of
// other reads start (left) and end (right), from which the clips are chosen;
// a read named in the -w file (a.inputs.clip, read and closed here) gets
// its own depths and ranges.
void InitializeClipping(Assembly &a, ClipVectors &cv, int32_t *left, int32_t *right);
// UpdateLeftCV, UpdateRightCV: offer a hit's start (end) position to the read's vector.
void UpdateLeftCV(Assembly &a, ClipVectors &cv, int pos, int read);
void UpdateRightCV(Assembly &a, ClipVectors &cv, int pos, int read);
// Chooses every read's lclip and rclip and frees the vectors.
void FinalizeClipping(Assembly &a, ClipVectors &cv, int32_t *left, int32_t *right);
void DoClipping(Assembly &a, int (*matrix)[128], int gapopen);

}  // namespace vesk
