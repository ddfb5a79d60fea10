#pragma once
// The fill functions of the template kinds: each reads or checks the
// template's file and returns a new X_template (free_X_template), or null
// after reporting why the template cannot be used (the slot stays empty).
// name: the sequence's name; str: the template string (a list line from the
// tag on, the sequence's own name, or a mode string); S: the sequence's set;
// at: the sequence's index in S when the caller knows it (-1: found by name).
// Also the rewriting of template list files. A "_G_" template made from the
// sequence itself lives in a new temporary file of the run; an "_S_"
// template of the sequence itself holds a copy of its record, with no file.

struct Sequence;
struct X_template;

X_template *fill_P_template(const char *name, const char *str, Sequence *S, int at = -1);
X_template *fill_F_template(const char *name, const char *str, Sequence *S);
X_template *fill_S_template(const char *name, const char *str, Sequence *S, int at = -1);
X_template *fill_R_template(const char *name, const char *str, Sequence *S, int at = -1);
X_template *fill_G_template(const char *name, const char *str, Sequence *S, int at = -1);
X_template *fill_T_template(const char *name, const char *str);
X_template *fill_E_template(const char *name, const char *str, Sequence *S);
X_template *fill_U_template(const char *name, const char *str);
// The fill function of a tag ("_P_" ... "_U_"), or null.
X_template *fill_template_of_type(const char *tag, const char *name, const char *str, Sequence *S, int at = -1);
// Rewrites the list file: records with a "_P_" template are kept only when
// their sequence got one in S (others are reported as skipped).
char *trim_template_file(char *file, Sequence *S);
