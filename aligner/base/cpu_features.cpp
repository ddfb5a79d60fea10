// What the processor running the program offers.
#include "base/cpu_features.h"

bool cpu_has_avx2(void)
{
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}
