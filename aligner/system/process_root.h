// The root record: the pid of the root process of this run's process tree.
// The first directory getter of the start-up (or the exit handler) records
// the current process when nothing is recorded; a forked child inherits the
// record and so is never a root. The lock-file layer builds on it.
#pragma once

// Records the current pid when none is recorded; 1 when it is the root.
int is_rootpid();
// The recorded root pid, 0 when none.
int get_root_pid();
