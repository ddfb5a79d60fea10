/*
 * Both entry points read none of their arguments and hand rapsel_fatal a message naming the
 * unavailable feature.
 */
#include "driver/rapsel/rapsel_iterate.h"
#include "driver/rapsel/rapsel_parttree.h"
void make_partTree(const char *, const char *, int, int, int, int) { rapsel_fatal("parttree is not available in this build\n"); }
void iterate(Rapsel_param *, Gotoh_param *, const char *, const char *, int) { rapsel_fatal("gap iteration is not available in this build\n"); }
