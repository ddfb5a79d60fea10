#pragma once
// Method log of the run. Placeholder until the library subsystem lands: no
// method log can be set yet, so nothing is logged and 0 is returned.
struct Alignment;
struct Constraint_list;
int add_method_output2method_log(const char *log_file, const char *title, Alignment *A, Constraint_list *CL,
                                 const char *file);
