#pragma once
// Library production: a method becomes a queue of jobs (one per pair, per
// chunk of masters or one for all sequences, after the sequences' types are
// checked against the method), and the queue runs in forked children that
// hand their entries back as entry dumps.
//
// Children hand back only what their jobs changed (the library is frozen
// when a child starts, Part of lib_dump.h), and the parent merges the dumps
// in job order once their children have ended with status 0, so the
// library is the same whatever the number of processes and fork mode.
//
// Ownership: produce_list returns the library it was given, or a new one
// (free_constraint_list) on S. method2job_list returns the last job of a new
// queue; the caller frees it job by job (delete_job) and its ZV_method
// (free_ZV_method) after the last job.
#include <cstdio>

struct Constraint_list;
struct Distance_matrix;
struct Job_ZV;
struct Sequence;
struct ZV_method;

// Connects the engines that the library layer reaches through hooks (the
// distance matrix's pairwise dispatch, library-only alignment and k-tuple
// table); library production calls it, and so may the start-up.
void connect_library_engines(void);
Constraint_list *produce_list(Constraint_list *CL, Sequence *S, const char *method, const char *weight,
                              const char *mem_mode);
// A rough count of the CPU seconds, on one processor, that the pair-HMM
// library of every pair of nseq proteins of these lengths and its
// relaxation take (the passes over every cell and the relaxation's reads),
// for telling long runs from short ones.
double library_cpu_estimate(int nseq, const int *len);
Job_ZV *method2job_list(const char *method, Sequence *S, const char *weight, const char *lib_list,
                        Distance_matrix *DM, Constraint_list *CL);
int check_seq_type(ZV_method *M, const char *seq_c, Sequence *S);
int check_profile_seq_type(Sequence *S, int i, char letter);

Constraint_list *fork_subset_produce_list(Constraint_list *CL, Sequence *S, const char *method, const char *weight,
                                          const char *mem_mode, Job_ZV *job, int nproc, FILE *log);
Constraint_list *fork_cell_produce_list(Constraint_list *CL, Sequence *S, const char *method, const char *weight,
                                        const char *mem_mode, Job_ZV *job, int nproc, FILE *log);
Constraint_list *fork_line_produce_list(Constraint_list *CL, Sequence *S, const char *method, const char *weight,
                                        const char *mem_mode, Job_ZV *job, int nproc, FILE *log);
Job_ZV *submit_lib_job(Job_ZV *job);
Job_ZV *retrieve_lib_job(Job_ZV *job);
