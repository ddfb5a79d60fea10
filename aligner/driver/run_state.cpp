// Run state record.
#include "driver/run_state.h"

#include <cstring>
#include <string>

#include "alnutil/aln_ungap.h"
#include "alnutil/templates.h"
#include "library/constraint_list.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "system/file_access.h"
#include "system/file_text.h"

namespace {

char *copy_text(const char *text) {
  // one spare character: tagging a word shifts it right by one
  const size_t n = text ? strlen(text) : 0;
  char *t = static_cast<char *>(vcalloc(n + 2, 1));
  if (n) memcpy(t, text, n);
  return t;
}

char **grow(char **list, int n) {
  return static_cast<char **>(vrealloc(list, (size_t)(n + 1) * sizeof(char *)));
}

void free_list(char **list, int n) {
  for (int i = 0; list && i < n; i++) vfree(list[i]);
  vfree(list);
}

}  // namespace

void set_text(char **slot, const char *text) {
  char *t = copy_text(text);
  vfree(*slot);
  *slot = t;
}

Run_state *declare_run_state(Run_options *o, FILE *log, int argc, char **argv) {
  Run_state *R = static_cast<Run_state *>(vcalloc(1, sizeof(Run_state)));
  R->o = o;
  R->log = log;
  R->argc = argc;
  R->argv = argv;
  return R;
}

void add_input(Run_state *R, const char *word) {
  // a "~" that the shell left ("-in=~/x.fa") is expanded here, after the
  // tag letter when there is one, so that every check and reader of the run
  // reaches the same file
  std::string w = word ? word : "";
  const bool tagged = w.size() > 1 && strchr("SALRPXM", w[0]) && (w[1] == '~');
  const std::string name = tagged ? w.substr(1) : w;
  if (name == "~" || name.compare(0, 2, "~/") == 0) w = (tagged ? w.substr(0, 1) : "") + expanded_file_name(name.c_str());
  R->in = grow(R->in, R->n_in);
  R->in[R->n_in++] = copy_text(w.c_str());
}

void add_output(Run_state *R, const char *format, const char *file) {
  R->out_format = grow(R->out_format, R->n_out);
  R->out_file = grow(R->out_file, R->n_out);
  R->out_format[R->n_out] = copy_text(format);
  R->out_file[R->n_out++] = copy_text(file);
}

void free_run_state(Run_state *R) {
  if (!R) return;
  forget_file_texts();  // the inputs' texts kept for the run
  set_run_inputs(nullptr, 0);
  free_list(R->in, R->n_in);
  free_list(R->out_format, R->n_out);
  free_list(R->out_file, R->n_out);
  free_list(R->input_order, R->n_input_order);
  free_fname(R->F);
  vfree(R->newtree);
  vfree(R->asked_tree);
  vfree(R->tree);
  vfree(R->out_lib);
  vfree(R->type);
  free_read_tree(R->T);
  if (R->EA) free_aln(R->EA);
  if (R->A) free_aln(R->A);
  if (R->infile_aln) free_aln(R->infile_aln);
  Sequence *S = R->S;
  if (R->CL) free_constraint_list(R->CL);
  if (R->master_set && R->master_set != S) free_sequence(free_seq_templates(R->master_set), -1);
  if (S) free_sequence(free_seq_templates(S), -1);
  vfree(R);
}
