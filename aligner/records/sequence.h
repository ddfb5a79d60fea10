#pragma once
// Sequence sets (Sequence) with one Template holder per sequence and optional
// genomic coordinates. A set is owned by whoever declared it and released once
// with free_sequence; alignments and libraries only point to it. Template
// holders store X_template addresses (filled by the templates subsystem) and
// own nothing; duplicate_sequence shares them.

struct Weights;
struct X_template;  // one template; opaque here

struct Template {
  char seq_type[16];  // one flag letter per kind attached
  X_template *P;      // structure "_P_"
  X_template *F;      // RNA fold "_F_"
  X_template *S;      // sequence "_S_"
  X_template *R;      // profile "_R_"
  X_template *G;      // genomic "_G_"
  X_template *T;      // transmembrane "_T_"
  X_template *E;      // secondary structure "_E_"
  X_template *U;      // strings "_U_"
  void *extra;
};

struct Genomic_info {
  char *seg_name;
  char strand;  // default '|'
  int start;    // 0-based
  int end;
  int seg_len;
};

struct Sequence {
  char **file;         // per sequence, sized to its text (set_text_row)
  char **seq_comment;  // per sequence, sized to its text (set_text_row)
  char **aln_comment;  // per sequence, sized to its text (set_text_row)
  char **seq;          // max_len + 1
  int *len;
  int max_len;
  int min_len;
  int nseq;
  int max_nseq;
  char **name;         // 101
  int **fasta_coor;    // 2 ints per sequence
  long reserved_word;
  int reserved_flag;
  char *type;          // 30 characters
  Weights *weights;    // owned
  char template_file[501];
  Template **templates;  // templates[i][0]: holder of sequence i
  char *blastdb;         // shared, never released here
  Sequence *blastdb_seq; // shared, never released here
  void *reserved_address;
  Genomic_info *genomic_info;  // one record per sequence, or null
};

Sequence *declare_sequence(int min_len, int max_len, int nseq);  // caller frees with free_sequence
Sequence *realloc_sequence(Sequence *S, int nseq, int len);
Sequence *duplicate_sequence(Sequence *S);                       // caller frees with free_sequence
void free_sequence(Sequence *S, int nseq);                       // nseq is ignored
Sequence *reset_sequence_len(Sequence *S);
