#pragma once
// Sequence-name coding table. Placeholder until the formats subsystem lands:
// no name is ever coded yet, so mode 2 returns the name unchanged, mode 1
// returns the name itself, and modes 3 and 39 return null (no table file).
// A returned name is the caller's argument, not a new block.
char *decode_name(char *name, int mode);
