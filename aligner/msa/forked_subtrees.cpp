/*
 * Runs one forked process per guide-tree subtree and merges the aligned rows into the parent's
 * alignment. subtrees_up_to cuts the tree into jobs; align_subtrees_in_children starts children up
 * to the limit, waits for one to end, checks its row file and copies the rows. A forked child
 * changes only its own copy of memory, so its result must travel through the file. The first
 * failure sets bad_rows, which stops new starts while the loop still waits for the children it has
 * signalled; their reports are settled after that.
 */
#include "msa/forked_subtrees.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "base/errors.h"
#include "base/program_info.h"
#include "formats/seq_writers.h"
#include "records/alignment.h"
#include "system/environment.h"
#include "system/file_utils.h"
#include "system/locks.h"
#include "system/processes.h"
#include "system/tmp_files.h"
#include "trees/tree_nodes.h"

namespace {

// A child's rows: exactly the rows of the subtree, all of one length.
bool read_child_rows(const char *file, const tnode *node, std::map<int, std::string> &rows) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int index;
    std::string row, extra;
    // A line with a missing or third field, or an index seen before, rejects the whole file.
    if (!(fields >> index >> row) || (fields >> extra) || rows.count(index)) return false;
    rows[index] = row;
  }
  // Equal counts together with the lookup of every expected index below prove that no foreign row
  // is present.
  if ((int)rows.size() != node->nseq) return false;
  for (int k = 0; k < node->nseq; k++) {
    auto r = rows.find(node->lseq[k]);
    if (r == rows.end() || r->second.size() != rows.begin()->second.size()) return false;
  }
  return true;
}

void copy_rows(const std::map<int, std::string> &rows, Alignment *A) {
  const size_t width = rows.begin()->second.size();
  // A width of 120 needs 121 characters for the terminating zero, so a declared length of 120 is
  // already too short.
  if (A->declared_len <= (int)width) realloc_aln2(A, A->max_n_seq, (int)width + 1);
  for (const auto &r : rows) memcpy(A->seq_al[r.first], r.second.c_str(), r.second.size() + 1);
}

// A started child: job is its position in the jobs vector, and file is where its rows are
// expected.
struct Child {
  size_t job;
  int pid;
  std::string file;
};

// Runs in the forked process and never returns, so the child cannot fall back into the parent's
// loop.
[[noreturn]] void run_child(const Subtree_job &job, Alignment *A, int workers, const char *file,
                            const std::function<void(tnode *, int)> &align) {
  initiate_vtmpnam(nullptr);
  if (workers > 0) set_nproc(workers);
  align(job.node, job.print);
  dump_msa(file, A, job.node->nseq, job.node->lseq);
  myexit(0);
  _exit(0);
}

std::string group_text(const tnode *node) {
  return std::to_string(node->index) + " (" + std::to_string(node->nseq) + " sequences)";
}

// Collects the highest nodes that fit the cap. With cap 10, a node of 16 that splits into 9 and 7
// gives both halves; single sequences need no alignment and are left out.
void add_subtrees(tnode *node, int cap, std::vector<tnode *> &out) {
  if (!node || node->leaf || node->nseq < 2) return;
  if (node->nseq <= cap) {
    out.push_back(node);
    return;
  }
  add_subtrees(node->left, cap, out);
  add_subtrees(node->right, cap, out);
}

}  // namespace

void align_subtrees_in_children(const std::vector<Subtree_job> &jobs, Alignment *A, int parallel, int workers,
                                const std::function<void(tnode *node, int print)> &align) {
  std::vector<Child> running;
  std::vector<int> stopped;  // children ended on a failure: their reports are dropped
  size_t next = 0;
  int failed_pid = -1;   // the first child that failed
  std::string bad_rows;  // its group, or that of the first child with incomplete rows
  auto stop_running = [&]() {
    for (const Child &o : running) {
      kill(o.pid, SIGTERM);
      stopped.push_back(o.pid);
    }
  };
  parallel = std::max(parallel, 1);
  while (next < jobs.size() || !running.empty()) {
    // Once a failure is recorded no more jobs start, but the loop goes on until the signalled
    // children have been collected.
    const bool stopping = !bad_rows.empty();
    while (!stopping && next < jobs.size() && (int)running.size() < parallel) {
      // The name is made before the fork, so that parent and child both know it.
      Child c{next, 0, vtmpnam(nullptr)};
      c.pid = vvfork(nullptr);
      if (c.pid == 0) run_child(jobs[next], A, workers, c.file.c_str(), align);
      running.push_back(c);
      next++;
    }
    // After a failure jobs may remain while no child is left; waiting then would be pointless.
    if (running.empty()) break;
    int status = 0;
    const int r = vwaitpid(-1, &status, 0);
    // A signal interrupted the wait and no child was collected, so try again.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {  // the children can no longer be waited for
      if (bad_rows.empty()) bad_rows = group_text(jobs[running.front().job].node);
      for (const Child &o : running) safe_remove(o.file.c_str());
      stop_running();
      break;
    }
    auto it = std::find_if(running.begin(), running.end(), [r](const Child &c) { return c.pid == r; });
    // The process that ended was not started here, so its status is ignored.
    if (it == running.end()) continue;
    const Child c = *it;
    running.erase(it);
    const tnode *node = jobs[c.job].node;
    std::map<int, std::string> rows;
    if (stopping) {
      // ended by stop_running
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && read_child_rows(c.file.c_str(), node, rows)) {
      copy_rows(rows, A);
    } else {
      // Only a child that ended badly is remembered for its report; one that exited normally with
      // unusable rows gets the general message at the end.
      if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) failed_pid = c.pid;
      bad_rows = group_text(node);
      // The failed child has already been taken out of running, so it is neither signalled nor has
      // its report dropped.
      stop_running();
    }
    safe_remove(c.file.c_str());
  }
  if (bad_rows.empty()) return;
  // The report of the child that failed becomes this process's; the
  // others' reports are dropped.
  for (int pid : stopped) discard_child_tree(pid);
  if (failed_pid >= 0) {
    const int self = (int)getpid();
    shift_lock(failed_pid, self, LWARNING, LWARNING, LAPPEND);
    // A true result for the errors exits here, without the general message below.
    if (shift_lock(failed_pid, self, LERROR, LERROR, LAPPEND)) myexit(EXIT_FAILURE);
  }
  printf_exit(1, stderr,
              "\nprogressive alignment: the child process aligning group %s failed or returned incomplete rows "
              "[FATAL:%s]\n",
              bad_rows.c_str(), PROGRAM);
}

std::vector<tnode *> subtrees_up_to(tnode *root, int cap) {
  std::vector<tnode *> out;
  add_subtrees(root, cap, out);
  std::stable_sort(out.begin(), out.end(), [](const tnode *a, const tnode *b) { return a->nseq > b->nseq; });
  return out;
}
