#pragma once
// Residue classes, alphabets and character conversion. Class tests look a
// character up in its set as a one-character text, so NUL counts as a member
// of every set (is_gap('\0') is true). In-place functions return their
// argument; get_alphabet makes a 200-byte buffer (caller vfrees) when given
// null: byte 0 is the letter count, then the letters in order of appearance.
// A conversion rule: its last character is the target, all its characters
// are sources; '#' first matches anything, '#' as target keeps the character.

#define GAP_LIST "-.#*~"
#define NUCLEOTIDE_LIST "AGCTUNRYMKSWHBVD-agctunrymkswhbvd"
#define RNA_LIST "Uu"
#define AA_LIST "acdefghiklmnpqrstvwy-ACDEFGHIKLMNPQRSTVWY"

int is_in_set(char c, const char *set);

// A character set as a byte table (NUL a member, as for is_in_set), built at
// compile time; is_gap is on every row's inner loop.
struct Byte_set {
  unsigned char in[256];
};
constexpr Byte_set byte_set(const char *set)
{
  Byte_set t{};
  t.in[0] = 1;
  for (; *set; set++) t.in[(unsigned char)*set] = 1;
  return t;
}
inline constexpr Byte_set gap_byte_set = byte_set(GAP_LIST);
inline int is_gap(char c) { return gap_byte_set.in[(unsigned char)c]; }
int is_dna(char c);
int is_rna(char c);
int is_aa(char c);
int array_is_in_set(const char *s, const char *set);
int count_n_symbol_in_array(const char *s, const char *set, int n);
int count_n_res_in_array(const char *s, int n);
int count_n_gap_in_array(const char *s, int n);
int seq2len(const char *s, const char *residues, const char *gaps);
int seq2res_len(const char *s);
char *get_alphabet(const char *s, char *alphabet);
int get_distance2char(const char *s, const char *set);
char *mark_internal_gaps(char *s, char c);
char *remove_charset(char *s, const char *set_name);
char *ungap(char *s);
char **ungap_array(char **list, int n);
char convert(char c, int n, char **rules);
char convert2(char c, const char *rule);  // c through one rule; 255 when the rule does not name c
char *string_convert(char *s, int n, char **rules);
char **string_array_convert(char **list, int count, int n, char **rules);
char *char2number(char *s);
char **char_array2number(char **list, int n);
int get_string_sim(const char *a, const char *b, const char *gaps);
int str_overlap(char *a, char *b, char c);
int is_gop(int i, const char *s);
