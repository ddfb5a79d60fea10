// Constraint_list record: constructor, soft and hard copies, destructors and
// the residue index.
#include "library/constraint_list.h"

#include <cstring>

#include "library/packed_library.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/tmp_files.h"

// Builds, copies and releases Constraint_list records together with their residue index. A new
// record owns its blocks but only points to its sequences. A hard copy duplicates what it will
// later release, while a soft copy shares its source's pointers and remembers the source.
// free_constraint_list reads copy_mode to tell these apart, so a soft copy must be freed while its
// source still exists. The copy made for library computation has a release function of its own.
int ***declare_residue_index(Sequence *S)
{
  if (!S) return nullptr;
  int ***index = (int ***)vcalloc(S->nseq, sizeof(int **));
  for (int i = 0; i < S->nseq; i++) {
    // A sequence of 3 residues gets 5 pointers: rows 0 to 3, then one place that receives no row.
    index[i] = (int **)vcalloc(S->len[i] + 2, sizeof(int *));
    // the empty rows carved from one block a sequence (a row moves to a
    // block of its own when it grows)
    reserve_rows(index[i], (size_t)S->len[i] + 1, ((size_t)S->len[i] + 1) * sizeof(int));
    for (int j = 0; j <= S->len[i]; j++) {
      index[i][j] = (int *)vcalloc_row(index[i], 1, sizeof(int));
      index[i][j][0] = 1;
    }
  }
  return index;
}

int ***duplicate_residue_index(int ***index)
{
  if (!index) return nullptr;
  // Sizes are read from the blocks themselves, so the index must come from the same allocator.
  // Each row is copied at its own allocated length, since rows grow separately.
  long nseq = read_array_size(index, sizeof(int **));
  int ***copy = (int ***)vcalloc(nseq, sizeof(int **));
  for (long i = 0; i < nseq; i++) {
    if (!index[i]) continue;
    long n = read_array_size(index[i], sizeof(int *));
    copy[i] = (int **)vcalloc(n, sizeof(int *));
    // Stops one short, as the last place of a sequence holds no row.
    for (long j = 0; j + 1 < n; j++) {
      if (!index[i][j]) continue;
      long len = read_array_size(index[i][j], sizeof(int));
      copy[i][j] = (int *)vcalloc(len, sizeof(int));
      memcpy(copy[i][j], index[i][j], len * sizeof(int));
    }
  }
  return copy;
}

Constraint_list *declare_constraint_list(Sequence *S, const char *name, Constraint_list *L, int ne, FILE *fp,
                                         int **matrix)
{
  // A non-null L ends the program; callers pass null.
  if (L) {
    HERE("The USE of L is now Deprecated with Constraint Lists");
    myexit(0);
  }
  Constraint_list *CL = (Constraint_list *)vcalloc(1, sizeof(Constraint_list));
  CL->S = S;
  // The matrix and the stream are taken over, not copied: free_constraint_list will free the one
  // and close the other.
  CL->matrix = matrix;
  if (name) snprintf(CL->list_name, sizeof CL->list_name, "%s", name);
  CL->cpu = 1;
  CL->entry_file = fp;
  CL->ne = ne;
  CL->entry_len = 7;
  CL->el_size = sizeof(int);
  CL->ssec_matrix = declare_char(20, 20);
  CL->weight_field = 2;
  // Without sequences the record has neither this array nor a residue index.
  if (S) CL->seq_for_quadruplet = (int *)vcalloc(S->nseq, sizeof(int));
  CL->prot_blast = (Blast_param *)vcalloc(1, sizeof(Blast_param));
  CL->pdb_blast = (Blast_param *)vcalloc(1, sizeof(Blast_param));
  CL->param = (ZV_param *)vcalloc(1, sizeof(ZV_param));
  CL->residue_index = declare_residue_index(S);
  return CL;
}

Constraint_list *declare_constraint_list_simple(Sequence *S)
{
  return declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
}

// A new block holding the first n ints of list (n read from list when -1).
static int *copy_int_list(const int *list, long n)
{
  if (!list) return nullptr;
  long have = read_array_size(list, sizeof(int));
  // Never reads past the block: asking for 10 ints of a block of 6 copies 6. An empty result is
  // null rather than a block of no length.
  if (n < 0 || n > have) n = have;
  if (n <= 0) return nullptr;
  int *r = (int *)vcalloc(n, sizeof(int));
  memcpy(r, list, n * sizeof(int));
  return r;
}

// Only for members that are arrays inside the record; on a pointer, sizeof would copy just the
// address and both records would share the block.
#define COPY_TEXT(field) memcpy(K->field, L->field, sizeof K->field)

// Starts from a freshly declared record over duplicated sequences, then replaces its defaults with
// copies of L's members. Blocks the constructor already made are released before their replacement
// is stored, or they would leak.
static Constraint_list *hard_copy(Constraint_list *L)
{
  Sequence *S = duplicate_sequence(L->S);
  Constraint_list *K = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
  // Mode 2 tells free_constraint_list that out_aln_format and packed_seq_index belong to this
  // record as well.
  K->copy_mode = 2;
  int nseq = S ? S->nseq : 0;

  K->master = copy_int_list(L->master, nseq);
  K->n_master = L->n_master;
  K->struc_to_use = L->struc_to_use ? duplicate_sequence(L->struc_to_use) : nullptr;
  COPY_TEXT(align_pdb_param_file);
  COPY_TEXT(align_pdb_hasch_mode);
  K->weights = L->weights ? duplicate_weights(L->weights) : nullptr;
  K->distance_matrix = duplicate_distance_matrix(L->distance_matrix);
  K->translation = copy_int_list(L->translation, L->S ? L->S->nseq : -1);
  K->out_aln_format = L->out_aln_format ? duplicate_char(L->out_aln_format, -1, -1) : nullptr;
  K->packed_seq_index = L->packed_seq_index ? duplicate_int(L->packed_seq_index, -1, -1) : nullptr;
  // A stream of its own, so that freeing one record does not close the other's.
  if (L->entry_file) K->entry_file = vtmpfile();

  free_arrayN(K->residue_index, 3);
  K->residue_index = duplicate_residue_index(L->residue_index);
  // The copy needs its own library because free_constraint_list releases packed for each record.
  K->packed = L->packed ? new Packed_library(*L->packed) : nullptr;
  K->matrix = L->matrix ? copy_int(L->matrix, nullptr, -1, -1) : nullptr;

  K->ne = L->ne;
  COPY_TEXT(list_name);
  K->entry_len = L->entry_len;
  K->el_size = L->el_size;
  K->filter_lib = L->filter_lib;
  K->normalise = L->normalise;
  K->max_ext_value = L->max_ext_value;
  K->max_value = L->max_value;
  K->pw_parameters_set = L->pw_parameters_set;
  K->gop = L->gop;
  K->f_gop = L->f_gop;
  K->gep = L->gep;
  K->f_gep = L->f_gep;
  K->nomatch = L->nomatch;
  K->tg_mode = L->tg_mode;
  COPY_TEXT(dp_mode);
  K->maximise = L->maximise;
  COPY_TEXT(sim_matrix);
  COPY_TEXT(matrix_name);
  K->diagonal_threshold = L->diagonal_threshold;
  K->ktup = L->ktup;
  K->diag_mode = L->diag_mode;
  K->ndiag = L->ndiag;
  K->lalign_n_top = L->lalign_n_top;
  K->sw_min_dist = L->sw_min_dist;

  free_char(K->ssec_matrix, -1);
  K->ssec_matrix = L->ssec_matrix ? duplicate_char(L->ssec_matrix, -1, -1) : nullptr;
  K->ssec_mode = L->ssec_mode;
  COPY_TEXT(distance_matrix_mode);
  COPY_TEXT(distance_matrix_sim_mode);
  COPY_TEXT(tree_mode);
  K->ref_aln = L->ref_aln ? copy_aln(L->ref_aln, nullptr) : nullptr;

  // Functions are shared by address; there is nothing to own.
  K->get_dp_cost = L->get_dp_cost;
  K->profile_mode = L->profile_mode;
  K->evaluate_residue_pair = L->evaluate_residue_pair;
  K->pair_wise = L->pair_wise;
  COPY_TEXT(profile_comparison);
  K->weight_field = L->weight_field;
  K->max_n_pair = L->max_n_pair;

  // When the source has no parameters, the blank ones from the constructor stay; the same holds
  // for the next two members.
  if (L->prot_blast) {
    free_blast_param(K->prot_blast);
    K->prot_blast = duplicate_blast_param(L->prot_blast);
  }
  if (L->pdb_blast) {
    free_blast_param(K->pdb_blast);
    K->pdb_blast = duplicate_blast_param(L->pdb_blast);
  }
  if (L->param) {
    free_ZV_param(K->param);
    K->param = duplicate_ZV_param(L->param);
  }

  K->split = L->split;
  K->split_nseq_thres = L->split_nseq_thres;
  K->split_score_thres = L->split_score_thres;
  COPY_TEXT(method_log);
  COPY_TEXT(evaluate_mode);
  K->fennic = duplicate_fennic(L->fennic);
  if (L->seq_for_quadruplet) {
    vfree(K->seq_for_quadruplet);
    K->seq_for_quadruplet = copy_int_list(L->seq_for_quadruplet, nseq);
  }

  K->cpu = L->cpu;
  COPY_TEXT(multi_core);
  // The same stream as the source's; free_constraint_list does not close it.
  K->log_stream = L->log_stream;
  K->comments = L->comments ? strcpy((char *)vcalloc(strlen(L->comments) + 1, 1), L->comments) : nullptr;

  K->extend_threshold = L->extend_threshold;
  K->extend_seq = L->extend_seq;
  K->reverse_seq = L->reverse_seq;
  COPY_TEXT(method_evaluate_mode);
  COPY_TEXT(genepred_score);
  K->nseq_for_quadruplet = L->nseq_for_quadruplet;
  K->check_pdb_status = L->check_pdb_status;
  COPY_TEXT(clean_mode);
  COPY_TEXT(compact_mode);
  return K;
}

// Any mode other than 2 gives a soft copy: the bytes of the record are copied, so every pointer is
// shared. The source is recorded so that the release can tell shared members from those set on the
// copy afterwards.
Constraint_list *copy_constraint_list(Constraint_list *CL, int mode)
{
  if (!CL) return nullptr;
  if (mode == 2) return hard_copy(CL);
  Constraint_list *K = (Constraint_list *)vcalloc(1, sizeof(Constraint_list));
  memcpy(K, CL, sizeof(Constraint_list));
  K->copy_mode = 1;
  K->copy_source = CL;
  return K;
}

Constraint_list *duplicate_constraint_list_soft(Constraint_list *CL)
{
  return copy_constraint_list(CL, 1);
}

Constraint_list *duplicate_constraint_list(Constraint_list *CL)
{
  return copy_constraint_list(CL, 2);
}

// Shares everything but the matrix, the packed library and the index. Release it with
// free_constraint_list4lib_computation: copy_mode is inherited from CL, so free_constraint_list
// could free blocks CL still uses.
Constraint_list *duplicate_constraint_list4lib_computation(Constraint_list *CL)
{
  if (!CL) return nullptr;
  Constraint_list *K = (Constraint_list *)vcalloc(1, sizeof(Constraint_list));
  memcpy(K, CL, sizeof(Constraint_list));
  // Cleared so that the release frees only a matrix given to the copy later, not the source's.
  K->matrix = nullptr;
  K->ne = 0;
  K->packed = nullptr;
  K->keep_packed = 0;
  // The copy's index is its own, so that releasing the copy spares the source.
  K->residue_index = declare_residue_index(CL->S);
  return K;
}

// Frees the index, any matrix set on the copy and the record itself; members shared with the
// source are left alone.
Constraint_list *free_constraint_list4lib_computation(Constraint_list *CL)
{
  if (!CL) return nullptr;
  free_arrayN(CL->residue_index, 3);
  free_int(CL->matrix, -1);
  vfree(CL);
  return CL;
}

// Returns the sequences unfreed, since other records may point to them; the caller decides their
// fate.
Sequence *free_constraint_list(Constraint_list *CL)
{
  if (!CL) return nullptr;
  Sequence *S = CL->S;
  if (CL->copy_mode == 1) {
    Constraint_list *src = CL->copy_source;
    // With no source to compare against, ownership cannot be told, so only the record goes.
    if (!src) {
      vfree(CL);
      return S;
    }
    // Keep only what the soft copy holds alone.
    CL->residue_index = nullptr;
// A pointer equal to the source's is shared and is nulled, so the code below passes over it. A
// matrix set on the copy afterwards differs and is freed. The source must not have replaced its
// own pointer meanwhile, or the old block would count as the copy's.
#define UNSHARE(field) \
  if (CL->field == src->field) CL->field = nullptr
    UNSHARE(matrix);
    UNSHARE(entry_file);
    UNSHARE(ssec_matrix);
    UNSHARE(struc_to_use);
    UNSHARE(weights);
    UNSHARE(distance_matrix);
    UNSHARE(translation);
    UNSHARE(fennic);
    UNSHARE(prot_blast);
    UNSHARE(pdb_blast);
    UNSHARE(seq_for_quadruplet);
    UNSHARE(param);
    UNSHARE(master);
    UNSHARE(comments);
    UNSHARE(packed);
#undef UNSHARE
  }
  free_arrayN(CL->residue_index, 3);
  CL->packed = free_packed_library(CL->packed);
  free_int(CL->matrix, -1);
  if (CL->entry_file) vfclose(CL->entry_file);
  free_char(CL->ssec_matrix, -1);
  if (CL->struc_to_use) free_sequence(CL->struc_to_use, -1);
  if (CL->weights) free_weights(CL->weights);
  if (CL->distance_matrix) free_distance_matrix(CL->distance_matrix);
  vfree(CL->translation);
  if (CL->fennic) free_fennic(CL->fennic);
  if (CL->prot_blast) free_blast_param(CL->prot_blast);
  if (CL->pdb_blast) free_blast_param(CL->pdb_blast);
  if (CL->param) free_ZV_param(CL->param);
  vfree(CL->seq_for_quadruplet);
  vfree(CL->master);
  vfree(CL->comments);
  // A soft copy shares these two without an UNSHARE above, so they are released for hard copies
  // alone.
  if (CL->copy_mode == 2) {
    free_char(CL->out_aln_format, -1);
    free_int(CL->packed_seq_index, -1);
  }
  vfree(CL);
  return S;
}

// Use it only for the last record over these sequences: on a soft copy it would free the sequences
// its source still points to. The result is null in every case.
Sequence *free_constraint_list_full(Constraint_list *CL)
{
  Sequence *S = free_constraint_list(CL);
  if (S) free_sequence(S, -1);
  return nullptr;
}
