// Settings fixed while worker threads run.
#include "base/settings_guard.h"

#ifndef NDEBUG

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "base/errors.h"
#include "base/program_info.h"

namespace {

// Items running on this thread, in process item_pid (a child forked from
// inside an item runs none of its parent's items).
thread_local int item_depth = 0;
thread_local pid_t item_pid = 0;
// Calls whose items run on several threads, in process workers_pid.
std::atomic<int> workers_busy{0};
std::atomic<pid_t> workers_pid{0};

bool in_items() { return item_depth > 0 && item_pid == getpid(); }

bool workers_running() { return workers_busy.load() > 0 && workers_pid.load() == getpid(); }

void refuse(const char *what, const char *name) {
  char message[512];
  snprintf(message, sizeof message, "\nINTERNAL ERROR: setting %s %s [FATAL:%s]\n",
           name ? name : "(null)", what, PROGRAM);
  crash(message);
}

}  // namespace

void settings_guard_enter_items() {
  if (item_depth++ == 0) item_pid = getpid();
}

void settings_guard_leave_items() {
  if (item_depth > 0) item_depth--;
}

void settings_guard_workers_started() {
  if (workers_busy.fetch_add(1) == 0) workers_pid.store(getpid());
}

void settings_guard_workers_ended() { workers_busy.fetch_sub(1); }

// Once the exit handler runs (it may run inside an item) the process is
// ending: its own reads and writes pass.
void check_settings_write(const char *name) {
  if (!clean_exit_started && (in_items() || workers_running())) refuse("written while worker threads run", name);
}

void check_settings_read(const char *name) {
  if (!clean_exit_started && in_items()) refuse("read inside the items of worker threads", name);
}

#endif
