#pragma once
// Method log of the run and its end-of-run step. Stand-in: no method log can
// be set yet, so nothing is logged and 0 is returned.
struct Alignment;
struct Constraint_list;
int add_method_output2method_log(const char *log_file, const char *title, Alignment *A, Constraint_list *CL,
                                 const char *file);
// Adds the end-of-run step of the root process that writes the name-code
// table (decode_name mode 3) and appends it to the method log (once).
void connect_method_log_exit_step(void);
