// vesk_mates: writes the mate-pair constraint file "<reads>.con" that vesk reads.
#pragma once

namespace vesk_mates {
// The whole program; returns the exit status (fatal errors exit with 1).
int mates_main(int argc, char **argv);
}
