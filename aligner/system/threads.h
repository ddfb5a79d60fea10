#pragma once
// Work shared among the threads of this process. Items 0..n-1 are handed
// out in increasing order, each to one thread; the calling thread works
// too, so one worker runs everything in the calling thread. The work of an
// item may touch only what that item owns and the scratch of its worker;
// callers that need one result put the items' results together in item
// order afterwards, so that it never depends on the number of workers.
// progress(done), when given, runs on the calling thread only, after each of
// its own items, with the number of items finished so far (for progress
// output, which is not thread-safe). The threads are started once and sleep
// between calls (joined at process end, and before a fork made outside
// items, to start again at the next call); a call made from inside an item
// runs all its items in that item's thread, and a forked child never waits
// on its parent's threads. Items take their settings from what the caller
// read for them: while items run, nothing writes the environment or the
// variable store, and items read neither (debug builds end a run that does,
// base/settings_guard.h). Nothing here allocates memory that the caller
// must free.
#include <cstddef>
#include <cstdio>
#include <functional>

void run_threads(int workers, size_t n, const std::function<void(size_t item, int worker)> &work,
                 const std::function<void(size_t done)> &progress = nullptr);

// run_threads with the progress of the items written on stream (when not
// null) as output_completion does, under label.
void run_threads_reporting(int workers, size_t n, const std::function<void(size_t item, int worker)> &work,
                           FILE *stream, const char *label);
