// Settings fixed while worker threads run: the environment and the variable
// store are written only when no items of run_threads run, and read only
// outside items (items get their settings in the records they are handed).
// The thread layer marks where items run; the environment and store
// functions call the checks, which end the run through crash. Debug and
// sanitizer builds only: in a build with NDEBUG everything here is empty.
// Nothing here allocates memory for the caller.
#pragma once

#ifdef NDEBUG
inline void settings_guard_enter_items() {}
inline void settings_guard_leave_items() {}
inline void settings_guard_workers_started() {}
inline void settings_guard_workers_ended() {}
inline void check_settings_write(const char *) {}
inline void check_settings_read(const char *) {}
#else
// This thread starts / ends running items (nested calls count).
void settings_guard_enter_items();
void settings_guard_leave_items();
// Items of one call start / end running on more than one thread.
void settings_guard_workers_started();
void settings_guard_workers_ended();
// Ends the run with an internal error when the setting `name` is written
// while items run on any thread of this process, or from inside an item.
void check_settings_write(const char *name);
// Ends the run with an internal error when the setting `name` is read from
// inside an item.
void check_settings_read(const char *name);
#endif
