#pragma once
// Subtrees of the guide tree aligned in forked child processes. Each child
// aligns one subtree through the caller's function and hands its rows back
// through a temporary file ("<index> <row>" lines); at most `parallel`
// children run at once, started in the order given, and the rows of each
// are copied into A as it ends. A child that fails or returns incomplete
// rows ends the run: the others are ended quietly (with their own
// children), the failed child's report becomes this process's and the run
// stops once with it. Nothing is kept between calls.
#include <functional>
#include <vector>

struct Alignment;
struct tnode;

struct Subtree_job {
  tnode *node;
  int print;  // handed to align in the child
};

// workers, when above 0, is the number of threads each child may use.
void align_subtrees_in_children(const std::vector<Subtree_job> &jobs, Alignment *A, int parallel, int workers,
                                const std::function<void(tnode *node, int print)> &align);

// The largest subtrees below root with at most cap sequences (and at least
// two), the largest first (left before right among equals).
std::vector<tnode *> subtrees_up_to(tnode *root, int cap);
