#pragma once
// Small shared records: Weights, Profile, Structure, Fname, Distance_matrix,
// Fennic, Blast_param, ZV_param, with their constructors, copies and
// destructors, and the file-name routines built on Fname. Every declare_,
// duplicate_, copy_ and parse_ result is owned by the caller and released
// with the matching free_ (free_x(NULL) is safe). Texts returned by
// path2filename and get_pwd (when given null) are vfreed by the caller.

struct Weights {
  char *mode;        // 500 characters: weighting mode or weight file name
  char *comment;     // 1000 characters
  int nseq;
  char **seq_name;   // 2 * nseq rows of 200 characters
  int **pair_score_a;
  int **pair_score_b;
  float *seq_weight;
};

struct Profile {
  int max_len;       // columns
  int alp_size;
  char *alphabet;    // alphabet length + 2 characters
  int **cons_count;  // 100 x max_len
  int **count;       // (alp_size + 2) x max_len
  int **count2;      // 100 x max_len
};

struct Structure {
  int n_fields;      // layers per residue
  int nseq;
  int *len;
  int ***struc;      // per string: len + 2 rows of n_fields ints (residues from 1)
};

struct Fname {
  char *name;        // base name without directory and last suffix
  char *path;        // directory with its final '/', or empty
  char *suffix;      // text after the last '.' of the base name, or empty
  char *full;        // the name given
};

struct Distance_matrix {
  char mode[100];
  char sim_mode[100];
  int nseq;
  int **similarity_matrix;
  int **score_matrix;
  int **distance_matrix;
};

typedef int (*Fennic_function)();  // cast by the local-domain mode
struct Fennic {
  int scale;                       // score threshold of the domain mode
  Fennic_function evaluate_domain;
  int start;
  Fennic_function fill_cache;
  int **residue_mask;              // cache [sequence][residue] or null
  Fennic_function build_nol_aln;
  int len;
  int interactive;
  int reserved;
};

struct Blast_param {
  char blast_server[501];
  char db[501];
  int min_cov;
  int min_sim;
  int max_sim;
};

struct ZV_param {
  char *external_aligner;  // shared text: the outside aligner command or "NO"
};

Weights *declare_weights(int nseq);
Weights *duplicate_weights(Weights *W);
int free_weights(Weights *W);

Profile *declare_profile(const char *alphabet, int len);
Profile *copy_profile(Profile *P);
void free_profile(Profile *P);

Structure *declare_structure(int n, char **strings);
Structure *extend_structure(Structure *S);
void free_structure(Structure *S);

Fname *declare_fname(int size);
Fname *parse_fname(const char *name);
void free_fname(Fname *F);
char *path2filename(const char *name);
// The working folder: into buffer (1024 characters; a longer path gives
// null with the getcwd message), or a new text as long as the path needs
// (4100 characters at least) when buffer is null. Null on failure.
char *get_pwd(char *buffer);

Distance_matrix *duplicate_distance_matrix(Distance_matrix *D);
void free_distance_matrix(Distance_matrix *D);
Fennic *duplicate_fennic(Fennic *F);
void free_fennic(Fennic *F);
Blast_param *duplicate_blast_param(Blast_param *B);
void free_blast_param(Blast_param *B);
ZV_param *duplicate_ZV_param(ZV_param *P);
void free_ZV_param(ZV_param *P);
