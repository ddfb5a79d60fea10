/*
 * Drives the lib_jobs functions that fill jobs from format strings, chain them into queues and
 * divide the queues. print_lib_job creates a job when given null and otherwise writes more fields
 * into the job it gets. queue_cat links jobs and returns the new tail, which the next call takes.
 * The helpers build a queue, count what split_job_list returns and release the jobs afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "library/lib_jobs.h"
#include "lib_test_util.h"
#include "base/arrays.h"
#include "base/memory.h"

namespace {

// The returned vector keeps creation order, so jobs[0] is the head that split_job_list needs,
// while q follows the tail.
std::vector<Job_ZV *> make_queue(int n)
{
  std::vector<Job_ZV *> jobs;
  Job_ZV *q = nullptr;
  for (int i = 0; i < n; i++) {
    char seq_c[32];
    snprintf(seq_c, sizeof seq_c, "2 %d %d", i / 3, i);
    Job_ZV *j = print_lib_job(nullptr, "param->seq_c=%s", seq_c);
    jobs.push_back(j);
    q = queue_cat(q, j);
  }
  return jobs;
}

void free_queue_jobs(Job_ZV *j)
{
  // Any job of the queue will do as argument, since the walk rewinds to the head before deleting.
  j = queue2heap(j);
  while (j) j = delete_job(queue2heap(j));
}

std::vector<int> subset_sizes(Job_ZV ***t)
{
  std::vector<int> v;
  for (int s = 0; t[s]; s++) {
    int n = 0;
    // A subset runs from t[s][0] up to but not including t[s][1]. The tables are freed here, the
    // jobs are not.
    for (Job_ZV *j = t[s][0]; j && j != t[s][1]; j = j->next) n++;
    v.push_back(n);
    vfree(t[s]);
  }
  vfree(t);
  return v;
}

}  // namespace

TEST(LibJobs, FillFromFormat)
{
  Job_ZV *j = print_lib_job(nullptr, "param->seq_c=%s", "2 0 1");
  ASSERT_NE(j->param, nullptr);
  EXPECT_STREQ(j->param->seq_c, "2 0 1");
  EXPECT_EQ(job2first_seq(j), 0);
  Sequence *S = zvl::make_seq_n(2, 3);
  Constraint_list *CL = zvl::make_lib(S);
  print_lib_job(j, "io->CL=%p io->in=%s io->out=%s control->mode=%s", CL, "in file", "out", "jobs");
  EXPECT_EQ(j->io->CL, CL);
  EXPECT_STREQ(j->io->in, "in file");
  EXPECT_STREQ(j->control->mode, "jobs");
  EXPECT_EQ(job2first_seq(nullptr), -1);
  Job_ZV *k = print_lib_job(nullptr, "io->out=%s", "x");
  EXPECT_EQ(job2first_seq(k), -1);
  // Refilling j above took no new id, so k directly follows it.
  EXPECT_EQ(k->id, j->id + 1);
  free_job(j);
  free_job(k);
  free_constraint_list_full(CL);
}

TEST(LibJobs, QueuesAndPlaceholders)
{
  Job_ZV *place = print_lib_job(nullptr, "param->ZVM=%p", nullptr);
  // An id of -1 marks a placeholder, which queue_cat drops: the job added after it becomes the
  // head.
  place->id = -1;
  Job_ZV *a = print_lib_job(nullptr, "param->seq_c=%s", "2 0 1");
  Job_ZV *q = queue_cat(place, a);
  EXPECT_EQ(q, a);
  EXPECT_EQ(a->prev, nullptr);
  q = queue_cat(q, print_lib_job(nullptr, "param->seq_c=%s", "2 0 2"));
  q = queue_cat(q, print_lib_job(nullptr, "param->seq_c=%s", "2 1 2"));
  // With three jobs linked the result is 2, one less than the number of jobs.
  EXPECT_EQ(queue2n(q), 2);
  EXPECT_EQ(queue2heap(q), a);
  EXPECT_EQ(queue2last(a), q);
  Job_ZV *mid = a->next;
  Job_ZV *last = delete_job(mid);
  EXPECT_EQ(last, q);
  EXPECT_EQ(a->next, q);
  EXPECT_EQ(q->prev, a);
  free_queue_jobs(q);
}

TEST(LibJobs, SplitsForChildren)
{
  auto jobs = make_queue(10);
  EXPECT_EQ(subset_sizes(split_job_list(jobs[0], 4)), (std::vector<int>{3, 3, 3, 1}));
  EXPECT_EQ(split_job_list(jobs[0], 0), nullptr);
  free_queue_jobs(jobs[0]);
  // Sizes follow n / 4 rounded up: 5 jobs give 2, 2, 1, so fewer than four subsets can come back.
  for (auto c : std::vector<std::pair<int, std::vector<int>>>{{5, {2, 2, 1}}, {3, {1, 1, 1}}, {1, {1}}}) {
    jobs = make_queue(c.first);
    EXPECT_EQ(subset_sizes(split_job_list(jobs[0], 4)), c.second) << c.first;
    free_queue_jobs(jobs[0]);
  }
  int **r = n2splits(3, 10);
  EXPECT_EQ(zvl::row(r, 0), (std::vector<int>{0, 3}));
  EXPECT_EQ(zvl::row(r, 2), (std::vector<int>{6, 10}));
  free_int(r, -1);
  // 2 / 4 is 0, so the leading ranges are empty and the last takes both items.
  r = n2splits(4, 2);
  EXPECT_EQ(zvl::row(r, 0), (std::vector<int>{0, 0}));
  EXPECT_EQ(zvl::row(r, 3), (std::vector<int>{0, 2}));
  free_int(r, -1);
  EXPECT_EQ(n2splits(0, 3), nullptr);
}

TEST(LibJobsDeathTest, UnknownKey)
{
  EXPECT_EXIT(print_lib_job(nullptr, "param->nothing=%s", "x"), testing::ExitedWithCode(1),
              "print_lib_job2: param->nothing is unknown");
}
