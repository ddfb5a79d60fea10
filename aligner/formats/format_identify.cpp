// Format identification by content and the single-format file tests.
#include "formats/format_identify.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formats/format_lists.h"
#include "formats/text_checks.h"
#include "alphabet/matrices.h"
#include "methods/method_table.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_scan.h"
#include "system/file_utils.h"
#include "base/memory.h"

namespace {

const char kProgram[] = "ZORVAK";

bool exists(const char *file) { return file && check_file_exists(file); }

bool line_has(const char *file, const char *token)
{
  int found;
  scan_file_tokens(file, &token, 1, &found);
  return found;
}

// Evidence gathered in one pass for the first identification steps.
struct Evidence {
  bool blast_xml, lambda, blast_author, atom, header, seqres;
};

Evidence gather_evidence(std::string_view text)
{
  static const char *const tokens[] = {"<SequenceSimilaritySearchResult>", "Lambda", "Altschul,",
                                       "\nATOM", "\nHEADER", "\nSEQRES"};
  int f[6];
  scan_text_tokens(text, tokens, 6, f);
  return {f[0] != 0, f[1] != 0, f[2] != 0, f[3] != 0, f[4] != 0, f[5] != 0};
}

bool blast_text(const Evidence &e) { return e.lambda && e.blast_author; }
bool pdb(const Evidence &e) { return e.atom && (e.header || e.seqres); }

bool lib_line(const char *file)
{
  static const char *const tokens[] = {"ZV_LIB_FORMAT_01", "ZORVAK_LIB_FORMAT_01", "SEQ_1_TO_N"};
  int f[3];
  scan_file_tokens(file, tokens, 3, f);
  return f[0] || f[1] || f[2];
}

bool swissprot(const char *file) { return file_has_word_in_lines(file, "\nID", 10) && file_has_word(file, "\nSQ"); }

// A line read with vfgets is a tree: it begins with '(' and its last
// character that is not white space is ';'.
bool tree_line(const char *line)
{
  if (!line || line[0] != '(') return false;
  size_t l = strlen(line);
  while (l > 0 && strchr(" \t\r\n", line[l - 1])) l--;
  return l > 0 && line[l - 1] == ';';
}

// Identification without the existence check; "" when nothing matches.
std::string identify(const char *file)
{
  if (file_has_word_in_lines(file, "STOCKHOLM", 2)) return "stockholm_aln";
  {
    // the whole-file tests share one read of the file
    File_text text(file);
    // a file in the FASTA layout (its first character '>') is FASTA or PIR:
    // words of a header or of residues are no evidence of another format
    switch (fast_format_determination_text(text.text())) {
    case 1: return "fasta_seq";
    case 2: return "fasta_aln";
    case 3: return "pir_seq";
    case 4: return "pir_aln";
    default: break;
    }
    Evidence e = gather_evidence(text.text());
    if (e.blast_xml || blast_text(e)) return "blast_aln";
    if (pdb(e)) return "pdb_struc";
  }
  if (format_is_msf(file)) return "msf_aln";
  if (format_is_oligo(file)) return "oligo_aln";
  if (swissprot(file)) return "swissprot_seq";
  if (format_is_kelda(file)) return "clustal_aln";
  if (format_is_conc_aln(file)) return "conc_aln";
  if (lib_line(file)) return "zv_lib";
  if (is_lib_02(file)) return "zv_lib_02";
  if (is_treelist(file)) return "treelist";
  if (is_newick(file)) return "newick_tree";
  if (is_nexus(file)) return "nexus";
  return "";
}

char *format_string(const std::string &s)
{
  char *f = (char *)vcalloc(100, sizeof(char));
  snprintf(f, 100, "%s", s.c_str());
  return f;
}

bool format_contains(const char *file, const char *family)
{
  if (!exists(file)) return false;
  return identify(file).find(family) != std::string::npos;
}

bool loads_as_matrix(const char *name)
{
  int **m = probe_matrice(name);
  if (!m) return false;
  free_int(m, -1);
  return true;
}

}  // namespace

char *identify_seq_format(const char *file)
{
  if (!exists(file)) {
    // Exact text on standard error; the error file gets it too.
    fprintf(stderr, "ERROR: %s Does Not Exist [FATAL:%s]\n", file ? file : "", kProgram);
    fprintf_error(nullptr, "%s Does Not Exist [FATAL:%s]", file ? file : "", kProgram);
    myexit(EXIT_FAILURE);
    return format_string("");
  }
  return format_string(identify(file));
}

char *identify_aln_format(const char *file) { return identify_seq_format(file); }

int is_aln(const char *file) { return format_contains(file, "aln"); }

int is_seq(const char *file) { return format_contains(file, "seq"); }

char identify_format(char **item)
{
  if (!item || !*item || !(*item)[0]) return '?';
  char *name = *item;
  char first = name[0];
  char *rest = name + 1;
  if (strchr("ALMSPR", first) && exists(rest)) {
    *item = rest;
    return first;
  }
  if (first == 'X' && loads_as_matrix(rest)) {
    *item = rest;
    return 'X';
  }
  if (first == 'M' && is_method(rest)) {
    *item = rest;
    return 'M';
  }
  if (first == 'W' && !exists(name)) {
    *item = rest;
    return 'W';
  }
  if (lib_line(name)) return 'L';
  if (is_pdb_file(name)) return 'P';
  if (is_seq(name)) return 'S';
  if (is_aln(name)) return 'A';
  if (loads_as_matrix(name)) return 'X';
  if (is_method(name)) return 'M';
  return '?';
}

char *name2type_name(const char *name)
{
  if (!name) return nullptr;
  size_t l = strlen(name);
  char *out = (char *)vcalloc(l + 2, sizeof(char));
  if (strchr("ALSMXPRW", name[0]) && name[0] && !exists(name)) {
    memcpy(out, name, l);
    return out;
  }
  char *copy = (char *)vcalloc(l + 1, sizeof(char));
  memcpy(copy, name, l);
  char *item = copy;
  out[0] = identify_format(&item);
  memcpy(out + 1, item, strlen(item));
  vfree(copy);
  return out;
}

char **identify_list_format(char **list, int n)
{
  for (int i = 0; list && i < n; i++) {
    char *item = list[i];
    char kind = identify_format(&item);
    if (kind == '?') {
      fprintf(stderr, "\nERROR: %s not recognised [FATAL:%s]", list[i], kProgram);
      continue;
    }
    size_t l = strlen(item);
    memmove(list[i] + 1, item, l + 1);
    list[i][0] = kind;
  }
  return list;
}

int fast_format_determination(const char *file)
{
  if (!can_read_file(file)) return 0;
  File_text text(file);
  return fast_format_determination_text(text.text());
}

// The text is taken in pieces of at most 400 characters, as a line reader
// with a 400-character buffer would see it: a piece ends after a line feed
// or at its 400th character.
int fast_format_determination_text(std::string_view text)
{
  if (text.empty() || text[0] != '>') return 0;
  const size_t kPiece = 400;
  std::string header;
  int headers = 0;
  bool gap = false, pir = true, in_piece = false, in_header = false;
  size_t piece_len = 0;
  // Every header a PIR name makes the file PIR, with or without the closing
  // '*' of its records (the title line is never a row).
  auto end_piece = [&]() {
    if (in_header) {
      if (!is_pir_name(header.c_str() + 1)) pir = false;
      headers++;
    }
    in_piece = false;
  };
  const char *const data = text.data();
  const size_t got = text.size();
  for (size_t i = 0; i < got;) {
    if (!in_piece) {
      in_piece = true;
      in_header = data[i] == '>';
      piece_len = 0;
      header.clear();
    }
    const char *p = data + i;
    size_t room = std::min(got - i, kPiece - piece_len);
    const char *nl = (const char *)memchr(p, '\n', room);  // or the CR of a CR LF or lone CR line end
    if (const char *cr = (const char *)memchr(p, '\r', nl ? (size_t)(nl - p) : room)) nl = cr;
    size_t span = nl ? (size_t)(nl - p) + 1 : room;
    if (in_header) {
      header.append(p, span);
    } else {
      for (const char *g = "-.*#~"; *g && !gap; g++) gap = memchr(p, *g, span) != nullptr;
    }
    piece_len += span;
    i += span;
    if (nl || piece_len == kPiece) end_piece();
  }
  if (in_piece) end_piece();
  bool aligned = headers >= 2 && gap;
  if (pir) return aligned ? 4 : 3;
  return aligned ? 2 : 1;
}

int is_lib(const char *file) { return lib_line(file); }
int is_lib_01(const char *file) { return is_lib(file); }
int is_lib_02(const char *file) { return line_has(file, "ZV_LIB_FORMAT_02"); }
int is_lib_list(const char *file) { return line_has(file, "ZV_LIB_LIST_FORMAT_01"); }

int is_method(const char *name)
{
  if (!name) return 0;
  if (line_has(name, "ZV_METHOD_FORMAT_01")) return 1;
  if (char *path = method_name2method_file(name)) {
    // the lookup wrote the method's file; this test only needs the answer
    remove(path);
    return 1;
  }
  return 0;
}

int format_is_kelda(const char *file)
{
  static const char *const words[] = {"KELDA", "CLUSTAL", "ClustalW", "clustalw",
                                      "clustal", "ZORVAK_MSA", "INTERLEAVED_MSA"};
  for (const char *w : words)
    if (file_has_word(file, w)) return 1;
  return 0;
}

int format_is_conc_aln(const char *file) { return file_has_word(file, "CONC_MSF_FORMAT_01"); }
int is_similarity_matrix_file(const char *file) { return file_has_word(file, "ZV_SIMILARITY_MATRIX_FORMAT_01"); }
int is_distance_matrix_file(const char *file) { return file_has_word(file, "ZV_DISTANCE_MATRIX_FORMAT_01"); }
int is_simple_pdb_file(const char *file) { return file_has_word(file, "SIMPLE_PDB_FORMAT"); }

int is_pdb_file(const char *file)
{
  if (!exists(file)) return 0;
  if (fast_format_determination(file)) return 0;  // the FASTA layout wins over words of its records
  static const char *const tokens[] = {"\nATOM", "\nHEADER", "\nSEQRES"};
  int f[3];
  scan_file_tokens(file, tokens, 3, f);
  return f[0] && (f[1] || f[2]);
}

int is_sap_file(const char *file)
{
  if (!can_read_file(file)) return 0;
  FILE *fp = find_token_in_file(file, nullptr, "Percent");
  if (!fp) return 0;
  FILE *second = find_token_in_file(nullptr, fp, "Percent");
  if (second) vfclose(second);
  return second != nullptr;
}

int format_is_msf(const char *file) { return file_has_word_in_lines(file, "MSF:", 30); }
int is_stockholm_aln(const char *file) { return file_has_word_in_lines(file, "STOCKHOLM", 2); }
int is_nexus(const char *file) { return file_has_word_in_lines(file, "#NEXUS", 10); }
int format_is_swissprot(const char *file) { return exists(file) && swissprot(file); }

int is_treelist(const char *file)
{
  FILE *fp = can_read_file(file) ? vfopen(file, "r") : nullptr;
  if (!fp) return 0;
  char *line = vfgets(nullptr, fp);
  bool ok = tree_line(line);
  if (ok) {
    char *second = vfgets(line, fp);
    if (second) line = second;
    ok = second && tree_line(second);
  }
  vfree(line);
  vfclose(fp);
  return ok;
}

int is_single_seq_weight_file(const char *file) { return line_has(file, "SINGLE_SEQ_WEIGHT_FORMAT_01"); }

int is_blast_file(const char *file)
{
  if (!can_read_file(file)) return 0;
  File_text text(file);
  Evidence e = gather_evidence(text.text());
  if (e.blast_xml) return 100;
  if (blast_text(e)) return 101;
  return 0;
}
