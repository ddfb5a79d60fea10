#pragma once
// Fixtures of the DNA tests: the human beta-globin gene (exons in upper
// case) and what follows from it.
#include <cctype>
#include <fstream>
#include <string>

namespace zvdna {

inline std::string read_fasta(const std::string &path) {
  std::ifstream in(path);
  std::string line, seq;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '>') seq += line;
  return seq;
}

inline std::string hbb_gene() { return read_fasta(ZV_DNA_TEST_DATA "/hbb_gene.fasta"); }

// The upper-case letters of a gene: its coding sequence, stop codon included.
inline std::string coding(const std::string &gene) {
  std::string c;
  for (char x : gene)
    if (isupper((unsigned char)x)) c += x;
  return c;
}

inline std::string upper(std::string s) {
  for (char &c : s) c = (char)toupper((unsigned char)c);
  return s;
}

}  // namespace zvdna
