#pragma once
// Method files ("ZV_METHOD_FORMAT_01"): the ZV_method record that one method
// file is read into, its reader and writer, the single-key reader and the
// shell command of an outside method.
//
// Ownership: method_file2ZV_method returns a new record (free_ZV_method,
// which leaves pw_cl to whoever set it); make_aln_command a new string
// (vfree) with room for 100 more characters; method_file_tag2value a buffer
// kept by the process and overwritten by the next call.
#include <cstdio>

struct Constraint_list;

struct ZV_method {
  char executable[500];
  char executable2[500];
  char in_flag[500];
  char in_flag2[500];
  char out_flag[500];
  char aln_mode[500];
  char out_mode[500];
  char seq_type[500];
  char weight[500];
  char matrix[500];
  int gop;
  int gep;
  int minid;
  int maxid;
  char *param;   // PARAM lines, concatenated (grows)
  char *param1;  // PARAM1 lines
  char *param2;  // PARAM2 lines
  int extend_seq;
  int reverse_seq;
  Constraint_list *pw_cl;  // private library of an internal pairwise method, or null
};

ZV_method *declare_ZV_method(void);  // the defaults of a method file without keys
ZV_method *method_file2ZV_method(const char *file);
int ZV_method2method_file(ZV_method *M, const char *file);
void free_ZV_method(ZV_method *M);
const char *method_file_tag2value(const char *file, const char *key);
// The command: EXECUTABLE PARAM1 IN_FLAG<in> PARAM2 OUT_FLAG<out> PARAM, with
// "&bnsp" read as a blank and "no_name" as nothing; the two file names are
// quoted for /bin/sh.
char *make_aln_command(ZV_method *M, const char *in, const char *out);
