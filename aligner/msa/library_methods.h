#pragma once
// Internal library methods: the private pairwise library of a method
// (method2pw_cl: engine, matrix, gap costs and scorers by method name), the
// runner of a library job's internal method (seq2list), the common pair
// runner fast_pair and the best-pair selectors.
//
// Ownership: method2pw_cl returns a soft copy of the run's list that owns
// only its matrix; it belongs to the method record (ZV_method.pw_cl) and is
// released with free_method_pw_cl before the run's list. fast_pair returns
// the job's io.aln when one was given, else a new alignment (free_aln).
// seq2list returns the job's list or the one the action produced, never a
// new record. fast_pair keeps the flip setting for the process.
struct Alignment;
struct Constraint_list;
struct Job_ZV;
struct ZV_method;

// Adds the job's residue pairs to its library and returns it ("ktup_msa":
// the pairs of the words that all sequences of the set share). A method name
// with no action ends the run with "THE FUNCTION %s DOES NOT EXIST"; a
// fast-pair name without a pairwise list ("prrp_aln") ends it with "... is
// not available".
Constraint_list *seq2list(Job_ZV *job);
// The outside structure and profile methods live in a higher layer, which
// connects their dispatcher: it returns 1 (and the list) when it ran the
// job's action, 0 for an action it does not know.
typedef int (*Outside_pair_action)(Job_ZV *job, Constraint_list **result);
void connect_outside_pair_action(Outside_pair_action action);
// A private copy of CL set up for the method's pairwise engine, or null when
// the method is not one of the aligner's own pairwise methods.
Constraint_list *method2pw_cl(ZV_method *M, Constraint_list *CL);
// Frees a list made by method2pw_cl (its matrix and record); returns null.
Constraint_list *free_method_pw_cl(Constraint_list *PW);
// 1 when the method's SEQ_TYPE holds 'P', else 0.
int method_uses_structure(ZV_method *M);

// Aligns the job's two sequences under the method's pairwise list (made on
// first need when the method has none).
Alignment *fast_pair(Job_ZV *job);
// Run the job again with "proba_pair" or a structure method, chosen by the
// pair's identity and templates; return the resulting list.
Constraint_list *best_pair4prot(Job_ZV *job);
Constraint_list *best_pair4rna(Job_ZV *job);
// Runs the job's method on every pair of members of the two sequences'
// profiles (a sequence without one stands for itself) and adds their pairs
// as pairs of profile columns to the job's list, which it returns.
Constraint_list *profile2list(Job_ZV *job);
