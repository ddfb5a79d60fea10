#pragma once
// Library jobs and job queues: one job is one run of a method on a set of
// sequences (a pair, a chunk or all of them). Jobs are filled from format
// strings of "key=%conversion" items (print_lib_job), chained in doubly
// linked queues, cut into consecutive subsets for child processes, and run
// through the submit and retrieve operations of their control part.
//
// Ownership: a job owns the strings given for param->method, param->aln_c,
// param->seq_c, io->in, io->out and control->mode, and the parts it creates
// itself; it frees them with itself (delete_job, free_job). Pointers given
// as numbers (io->CL, param->ZVM, the operations) are not owned.
// split_job_list and n2splits return tables the caller frees (free_arrayN
// with 2 dimensions for split_job_list: vfree of each pair row and the
// table; free_int for n2splits).
struct Alignment;
struct Constraint_list;
struct ZV_method;
struct Job_ZV;

typedef Job_ZV *(*Job_function)(Job_ZV *job);

struct Job_io {
  char *in;
  char *out;
  Constraint_list *CL;
  Alignment *aln;
};

struct Job_control {
  Job_function submitF;
  Job_function retrieveF;
  char *mode;
};

struct Job_param {
  char *method;
  ZV_method *ZVM;
  char *aln_c;
  char *seq_c;
};

struct Job_ZV {
  int id;      // from the process-wide counter; -1: the placeholder of a method without jobs
  int status;  // 1: failed
  Job_ZV *next;
  Job_ZV *prev;
  Job_io *io;
  Job_control *control;
  Job_param *param;
  void **ptr_list;  // what the job owns; the table itself is its first entry
  int n_ptr;
};

// Fills job (a new one when null) from "key=%conversion" items.
Job_ZV *print_lib_job(Job_ZV *job, const char *format, ...);
// The same from n keys and their values as text (print_lib_job's second
// half: the format already split).
Job_ZV *print_lib_job2(Job_ZV *job, int n, char **keys, char **values);
Job_ZV *submit_job(Job_ZV *job);
Job_ZV *retrieve_job(Job_ZV *job);
Job_ZV *queue2heap(Job_ZV *job);
Job_ZV *queue2last(Job_ZV *job);
int queue2n(Job_ZV *job);
Job_ZV *descend_queue(Job_ZV *job);
Job_ZV *queue_cat(Job_ZV *queue, Job_ZV *job);
Job_ZV *delete_job(Job_ZV *job);
Job_ZV *free_job(Job_ZV *job);
int free_queue(Job_ZV *queue);
// Null-terminated table of (first job, end job) pairs, end excluded.
Job_ZV ***split_job_list(Job_ZV *queue, int k);
int **n2splits(int k, int n);
int job2first_seq(Job_ZV *job);
