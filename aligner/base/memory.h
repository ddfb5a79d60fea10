#pragma once
// Accounted memory layer: every aligner block carries an 80-byte header
// (byte size, element size, the tag "dy") in front of the user area, and the
// process keeps its current and peak usage with an optional ceiling. Rows
// carved from a row block carry a 24-byte header instead (vcalloc_row).
// Blocks from this layer are released with vfree (or an array/record
// destructor), never with free(). Every function returning a block hands
// ownership to the caller.
#include <cstddef>
#include <cstdio>

enum { ZV_MEM_HEADER = 80 };

void *vmalloc(size_t size);                           // not cleared; caller vfrees
void *vcalloc(size_t count, size_t size);             // cleared; caller vfrees
void *vcalloc_nomemset(size_t count, size_t size);    // first element cleared only
void *sub_vcalloc(size_t count, size_t size, int clear_mode);
void *vrealloc(void *block, size_t new_size);         // grown bytes cleared; may move
void vfree(void *block);                              // null is ignored
char *resize_string(char *text);                      // new exact-size copy; old block freed
// Asks for huge pages behind the whole 2 MB pages of a large area (8 MB or
// more) that will be filled whole; smaller areas are left as they are.
void advise_huge_pages(void *block, size_t size);
// Hands the free memory of the heap back to the system, so that memory freed
// in small blocks no longer counts in the resident size.
void release_free_memory(void);
// The same when the resident size has grown by more than `bytes` since the
// last release by this call (a release costs the pages taken again
// afterwards: memory freed and taken again in turn is kept up to `bytes`).
void release_free_memory_above(size_t bytes);
// Hands the whole pages inside an area that is no longer used back to the
// system (the area stays the caller's; its pages read as zero if used
// again).
void release_pages(void *area, size_t size);

// Rows carved from row blocks: the rows of one table share one accounted
// block, each row with a 24-byte header instead of its own block, and are
// used like any block (vfree, vrealloc, read_array_size). A row block goes
// when its last row and its table are freed; vrealloc keeps a row in place
// within its room and else moves it to a block of its own. Rows over
// ZV_LARGEST_CARVED_ROW bytes, and rows of a table that is not a block of its
// own, are own blocks.
const size_t ZV_LARGEST_CARVED_ROW = 4096;
void *vcalloc_row(void *table, size_t count, size_t size);  // cleared; caller vfrees
// Room in one row block for that many rows holding that many bytes in all
// (count only rows of at most ZV_LARGEST_CARVED_ROW bytes).
void reserve_rows(void *table, size_t rows, size_t bytes);
// The shared "" text (one byte): vfree ignores it, vrealloc moves it to a
// block of its own; nothing may write into it.
char *empty_text_row(void);

int verify_memory(long long change);
void set_max_mem(int megabytes);
// Two lines: "Memory Usage" gives the process's resident size now and the
// peak resident size of the run (of this process or of the largest child
// process it waited for, as a batch scheduler measures it); "Accounted
// Memory" the current and peak count of this layer.
FILE *print_mem_usage(FILE *stream, const char *label);
// The run's peak resident size in bytes (as print_mem_usage gives it).
double get_peak_resident(void);
int is_dynamic_memory(const void *address);

long read_array_size(const void *block, size_t elsize);
long read_size_double(const void *block, size_t elsize);
long read_size_float(const void *block, size_t elsize);
long read_size_int(const void *block, size_t elsize);
long read_size_char(const void *block, size_t elsize);
long read_size_short(const void *block, size_t elsize);
long read_array_size_new(const void *block);

// Retired: each only prints a deprecation warning.
int write_size_double(int n, double *array, int o);
int write_size_float(int n, float *array, int o);
int write_size_int(int n, int *array, int o);
int write_size_char(int n, char *array, int o);
int write_size_short(int n, short *array, int o);

void vfree_all(void *ignored);
int my_assert(void *address, int index);

// Current and peak usage in bytes (header included).
double get_alloc_mem(void);
double get_tot_mem(void);
