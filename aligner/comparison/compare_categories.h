#pragma once
// Residue categories of the alignment comparison: per-residue annotation
// layers read from sequence or alignment files (one character per residue
// and layer, kept in a Structure record), the category language
// "[A][B]+[C][D]=[name];..." and its matching, and the sequence similarity
// restricted to one category.
//
// Ownership: read_structure returns the record it was given grown by one
// layer, or a new one (free_structure) when given none. parse_category_list
// fills a new table (free_category_list). get_aln_compare_sim returns a
// new square table (free_float) and analyse_sim a new array of nseq + 1
// floats (vfree).

struct Alignment;
struct Structure;

// One category: its name (brackets kept) and its tokens, read in pairs.
struct Compare_category {
  char *name;
  char **tokens;
  int n_tokens;
};

// Number of categories; *categories receives them.
int parse_category_list(const char *text, Compare_category **categories);
void free_category_list(Compare_category *categories, int n);

// A layer from file ("pep": sequences, "aln": alignment), its characters
// converted by the rules, residues placed by al1's row names.
Structure *read_structure(const char *file, const char *format, Alignment *al1, Alignment *al2, Structure *layers,
                          int n_rules, char **rules);

// Residues numbered from 1; sequences are rows of the compared set.
int is_in_struct_category(int seq1, int seq2, int res1, int res2, Structure *layers, char **category, int n_tokens);
int struc_matches_pattern(const char *annotation, const char *pattern);

float **get_aln_compare_sim(Alignment *A, Structure *layers, char **category, int n_tokens, const char *grouping);
float *analyse_sim(Alignment *A, float **table);
// analyse_sim of get_aln_compare_sim's table without making the table: the
// same means in memory of one row (caller vfrees).
float *aln_compare_sim_means(Alignment *A, Structure *layers, char **category, int n_tokens, const char *grouping);
