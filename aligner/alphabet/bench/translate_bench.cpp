// Translation speed: reads a FASTA file of DNA, translates every record in
// frame 1 with translate_dna_seq and prints "<translation s> <read s>
// <nucleotides> <records>"; with a second argument, writes the proteins
// there in upper case, one line per record.
#include <chrono>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "alphabet/dna_codons.h"
#include "base/memory.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <dna.fasta> [proteins.txt]\n", argv[0]);
    return 2;
  }
  using clock = std::chrono::steady_clock;
  auto t0 = clock::now();
  FILE *in = fopen(argv[1], "rb");
  if (!in) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  fseek(in, 0, SEEK_END);
  std::string text((size_t)ftell(in), '\0');
  rewind(in);
  text.resize(fread(&text[0], 1, text.size(), in));
  fclose(in);
  std::vector<std::string> records;
  for (size_t p = 0, e; p < text.size(); p = e + 1) {
    e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    if (text[p] == '>') records.emplace_back();
    else if (!records.empty()) records.back().append(text, p, e - p);
  }
  auto t1 = clock::now();
  std::vector<char *> proteins;
  size_t nucleotides = 0;
  for (const std::string &r : records) {
    proteins.push_back(translate_dna_seq(r.c_str(), 1, '*', nullptr));
    nucleotides += r.size();
  }
  auto t2 = clock::now();
  if (argc > 2) {
    FILE *out = fopen(argv[2], "w");
    if (!out) return 1;
    for (char *p : proteins) {
      for (char *c = p; *c; c++) *c = (char)toupper((unsigned char)*c);
      fprintf(out, "%s\n", p);
    }
    fclose(out);
  }
  for (char *p : proteins) vfree(p);
  printf("%.3f %.3f %zu %zu\n", std::chrono::duration<double>(t2 - t1).count(),
         std::chrono::duration<double>(t1 - t0).count(), nucleotides, records.size());
  return 0;
}
