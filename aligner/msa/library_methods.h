#pragma once
// Internal library methods of the progressive drivers: the runner of a
// library job's internal method and the private pairwise library a method
// works with. Stand-ins until the internal methods are built: no internal
// method runs (seq2list ends the run with a "not available" message) and a
// method gets no private library.
struct Constraint_list;
struct Job_ZV;
struct ZV_method;

// Adds the job's residue pairs to its library and returns it.
Constraint_list *seq2list(Job_ZV *job);
// A private copy of CL set up for the method's pairwise engine, or null.
Constraint_list *method2pw_cl(ZV_method *M, Constraint_list *CL);
