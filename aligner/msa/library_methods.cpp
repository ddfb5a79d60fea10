#include "msa/library_methods.h"

#include <cstdio>
#include <cstdlib>

#include "library/lib_jobs.h"
#include "library/methods/method_file.h"
#include "runtime/errors.h"
#include "runtime/program_info.h"

Constraint_list *seq2list(Job_ZV *job)
{
  const char *name = job && job->param && job->param->ZVM ? job->param->ZVM->executable : "";
  printf_exit(EXIT_FAILURE, stderr, "\nERROR: the internal method %s is not available in this build [FATAL:%s]\n",
              name, PROGRAM);
  return nullptr;
}

Constraint_list *method2pw_cl(ZV_method *, Constraint_list *) { return nullptr; }
