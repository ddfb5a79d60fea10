// Library jobs and job queues.
#include "library/lib_jobs.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"

namespace {

// Builds jobs from format strings, runs them through their own function pointers and keeps them in
// doubly linked queues. A format is first split into key and value texts, which are then stored in
// the job's parts through two lookup tables. Whatever a job must free is recorded in its pointer
// table, so releasing it is one pass over that table. Jobs therefore need their control part and
// its operations filled in before they are submitted or retrieved. The splitting functions divide
// a queue, or a plain range of numbers, into consecutive pieces.
int job_counter = 0;

Job_ZV *new_job()
{
  Job_ZV *job = (Job_ZV *)vcalloc(1, sizeof(Job_ZV));
  job->ptr_list = (void **)vcalloc(100, sizeof(void *));
  // Slot 0 holds the table itself, so owned pointers start at slot 1.
  job->ptr_list[0] = job->ptr_list;
  job->n_ptr = 1;
  job->id = job_counter++;
  return job;
}

// The job keeps p and frees it with itself; the table grows when full.
void own(Job_ZV *job, void *p)
{
  long cap = read_array_size(job->ptr_list, sizeof(void *));
  if (job->n_ptr >= cap) {
    job->ptr_list = (void **)vrealloc(job->ptr_list, 2 * cap * sizeof(void *));
    // The table may have moved, so slot 0 must follow it.
    job->ptr_list[0] = job->ptr_list;
  }
  job->ptr_list[job->n_ptr++] = p;
}

char *new_text(const char *s)
{
  size_t n = strlen(s);
  char *t = (char *)vcalloc(n + 1, 1);
  memcpy(t, s, n);
  return t;
}

// Reads back the decimal text that print_lib_job makes of a %p argument.
void *as_pointer(const char *v) { return (void *)(intptr_t)strtoll(v, nullptr, 10); }

// The keys of print_lib_job2: text fields, which the job keeps and frees,
// and pointer fields, given as numbers.
struct Text_key {
  const char *name;
  char **(*field)(Job_ZV *job);
};
// Each entry yields the address of a field inside a part, so that part must exist before the
// lookup; print_lib_job2 creates it first.
const Text_key text_keys[] = {
    {"control->mode", [](Job_ZV *j) { return &j->control->mode; }},
    {"param->method", [](Job_ZV *j) { return &j->param->method; }},
    {"param->aln_c", [](Job_ZV *j) { return &j->param->aln_c; }},
    {"param->seq_c", [](Job_ZV *j) { return &j->param->seq_c; }},
    {"io->out", [](Job_ZV *j) { return &j->io->out; }},
    {"io->in", [](Job_ZV *j) { return &j->io->in; }},
};
struct Pointer_key {
  const char *name;
  void (*set)(Job_ZV *job, void *p);
};
const Pointer_key pointer_keys[] = {
    {"control", [](Job_ZV *j, void *p) { j->control = (Job_control *)p; }},
    {"control->submitF", [](Job_ZV *j, void *p) { j->control->submitF = (Job_function)p; }},
    {"control->retrieveF", [](Job_ZV *j, void *p) { j->control->retrieveF = (Job_function)p; }},
    {"param", [](Job_ZV *j, void *p) { j->param = (Job_param *)p; }},
    {"param->ZVM", [](Job_ZV *j, void *p) { j->param->ZVM = (ZV_method *)p; }},
    {"io", [](Job_ZV *j, void *p) { j->io = (Job_io *)p; }},
    {"io->CL", [](Job_ZV *j, void *p) { j->io->CL = (Constraint_list *)p; }},
};

void release(Job_ZV *job)
{
  // Stops before slot 0, since the table is freed on its own below. Neighbouring jobs are not
  // touched, so callers read next and prev beforehand.
  for (int i = job->n_ptr - 1; i >= 1; i--) vfree(job->ptr_list[i]);
  vfree(job->ptr_list);
  vfree(job);
}

}  // namespace

Job_ZV *print_lib_job(Job_ZV *job, const char *format, ...)
{
  // Spaces and '=' both separate words; a word starting with '%' consumes an argument and any
  // other is a key. Keys and values are then matched by position: "param->method=%s io->CL=%p"
  // gives two keys and two values, the second a decimal address.
  std::vector<std::string> words;
  std::string w;
  for (const char *p = format;; p++) {
    if (*p == '\0' || *p == ' ' || *p == '=') {
      if (!w.empty()) words.push_back(w);
      w.clear();
      if (!*p) break;
    } else {
      w += *p;
    }
  }
  std::vector<std::string> keys, values;
  std::string last;
  va_list ap;
  va_start(ap, format);
  for (const std::string &x : words) {
    if (x[0] != '%') {
      keys.push_back(x);
      continue;
    }
    char buf[64];
    switch (x.size() > 1 ? x[1] : 0) {
      case 's': {
        const char *s = va_arg(ap, const char *);
        last = s ? s : "";
        break;
      }
      case 'd':
        snprintf(buf, sizeof buf, "%d", va_arg(ap, int));
        last = buf;
        break;
      case 'f':
        snprintf(buf, sizeof buf, "%lf", (double)(float)va_arg(ap, double));
        last = buf;
        break;
      case 'p':
        snprintf(buf, sizeof buf, "%ld", (long)(intptr_t)va_arg(ap, void *));
        last = buf;
        break;
      default:
        break;
    }
    values.push_back(last);
  }
  va_end(ap);
  int n = (int)values.size();
  char **k = (char **)vcalloc(n + 1, sizeof(char *));
  char **v = (char **)vcalloc(n + 1, sizeof(char *));
  for (int i = 0; i < n; i++) {
    // Keys and values are copied to the heap because print_lib_job2 takes them over and frees
    // them.
    k[i] = new_text(i < (int)keys.size() ? keys[i].c_str() : "");
    v[i] = new_text(values[i].c_str());
  }
  return print_lib_job2(job, n, k, v);
}

Job_ZV *print_lib_job2(Job_ZV *job, int n, char **keys, char **values)
{
  if (!job) job = new_job();
  for (int i = 0; i < n; i++) {
    const char *k = keys[i];
    char *v = values[i];
    // The part a key names is created on first use, so that its fields can be set below.
    if (strstr(k, "control") && !job->control) {
      job->control = (Job_control *)vcalloc(1, sizeof(Job_control));
      own(job, job->control);
    } else if (strstr(k, "io") && !job->io) {
      job->io = (Job_io *)vcalloc(1, sizeof(Job_io));
      own(job, job->io);
    } else if (strstr(k, "param") && !job->param) {
      job->param = (Job_param *)vcalloc(1, sizeof(Job_param));
      own(job, job->param);
    }
    bool keep = false, known = false;
    for (const Text_key &t : text_keys)
      if (!strcmp(k, t.name)) {
        *t.field(job) = v;
        // The job stores v itself, not a copy, so v must not be freed here. A text it replaces
        // stays in the table until the job is released.
        own(job, v);
        keep = known = true;
      }
    for (const Pointer_key &p : pointer_keys)
      if (!strcmp(k, p.name)) {
        p.set(job, as_pointer(v));
        known = true;
      }
    if (!known) printf_exit(EXIT_FAILURE, stderr, "ERROR: print_lib_job2: %s is unknown [FATAL:%s]", k, PROGRAM);
    if (!keep) vfree(v);
  }
  for (int i = 0; i < n; i++) vfree(keys[i]);
  vfree(keys);
  vfree(values);
  return job;
}

Job_ZV *submit_job(Job_ZV *job) { return job->control->submitF(job); }
Job_ZV *retrieve_job(Job_ZV *job) { return job->control->retrieveF(job); }

Job_ZV *queue2heap(Job_ZV *job)
{
  while (job && job->prev) job = job->prev;
  return job;
}

Job_ZV *queue2last(Job_ZV *job)
{
  while (job && job->next) job = job->next;
  return job;
}

int queue2n(Job_ZV *job)
{
  int n = 0;
  // Counts links from the head: three jobs give 2, and a single job gives 0.
  for (job = queue2heap(job); job && job->next; job = job->next) n++;
  return n;
}

// Steps to the next job and restores its back link. The last job is returned again, so a walk must
// test next rather than wait for null.
Job_ZV *descend_queue(Job_ZV *job)
{
  if (!job) return nullptr;
  if (!job->next) return job;
  job->next->prev = job;
  return job->next;
}

namespace {

// Links n after p and returns the last job; a placeholder p (id -1) is
// released instead and n, when there is one, starts the queue.
Job_ZV *link_after(Job_ZV *p, Job_ZV *n)
{
  // After a real job the result is the tail of the joined queue; otherwise it is n itself, even
  // when more jobs follow n.
  if (p && p->id != -1) {
    p->next = n;
    if (n) n->prev = p;
    return queue2last(p);
  }
  if (p) release(p);
  if (n) n->prev = nullptr;
  return n;
}

}  // namespace

Job_ZV *queue_cat(Job_ZV *queue, Job_ZV *job) { return link_after(queue, job); }

Job_ZV *delete_job(Job_ZV *job)
{
  if (!job) return nullptr;
  // Both links are read before the release, which frees the job that holds them.
  Job_ZV *p = job->prev, *n = job->next;
  release(job);
  return link_after(p, n);
}

// Steps back to the previous job without relinking, so repeated calls from the tail release a
// whole queue.
Job_ZV *free_job(Job_ZV *job)
{
  if (!job) return nullptr;
  Job_ZV *p = job->prev;
  release(job);
  return p;
}

int free_queue(Job_ZV *) { return 0; }

Job_ZV ***split_job_list(Job_ZV *queue, int k)
{
  if (k == 0) return nullptr;
  Job_ZV ***t = (Job_ZV ***)vcalloc(k + 1, sizeof(Job_ZV **));
  for (int i = 0; i <= k; i++) t[i] = (Job_ZV **)vcalloc(2, sizeof(Job_ZV *));
  if (!queue) return t;
  Job_ZV *first = queue2heap(queue);
  int n = 0;
  for (Job_ZV *j = first; j; j = j->next) n++;
  // A subset takes s + 1 jobs, which is n / k rounded up. With n = 10 and k = 3, s is 3 and the
  // subsets hold 4, 4 and 2 jobs. With n = 5 and k = 4 they hold 2, 2 and 1, leaving the fourth
  // unused.
  int s = (n - 1) / k;
  int closed = 0, counter = 0;
  t[0][0] = first;
  bool open = true;
  for (Job_ZV *j = first; j; j = j->next) {
    if (counter == s + 1 && closed < k) {
      t[closed][1] = j;
      closed++;
      counter = 0;
      open = false;
      if (closed < k) {
        t[closed][0] = j;
        open = true;
      }
    }
    counter++;
  }
  if (open) t[closed++][1] = nullptr;
  // Rows past the last subset stay (null, null) and end the table.
  for (int i = closed; i <= k; i++) vfree(t[i]), t[i] = nullptr;
  return t;
}

int **n2splits(int k, int n)
{
  if (k == 0 || n == 0) return nullptr;
  int **t = declare_int(k, 2);
  // Ranges exclude their end, and the last one absorbs the remainder: n = 10 and k = 3 give 0-3,
  // 3-6 and 6-10. When n is below k the step is 0, and the last row alone covers 0 to n while the
  // others are empty.
  int step = n / k, start = 0, i = 0;
  for (; start < n && i < k; i++, start += step) {
    t[i][0] = start;
    t[i][1] = std::min(start + step, n);
    if (step == 0) break;
  }
  int last = i < k ? i : k - 1;
  if (step == 0) last = k - 1;
  t[last][1] = n;
  return t;
}

int job2first_seq(Job_ZV *job)
{
  if (!job || !job->param || !job->param->seq_c) return -1;
  int n, first;
  // The text starts with a count, then the first sequence: "2 0 5" gives 0.
  if (sscanf(job->param->seq_c, "%d %d", &n, &first) != 2) return -1;
  return first;
}
