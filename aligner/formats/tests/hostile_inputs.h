// Hostile inputs of format identification, shared by the formats and the
// reformatting tests: FASTA files whose headers or residues carry another
// format's key words, at the first line, at the second line and deep
// inside, and the format fixtures with the format each one is.
#pragma once

#include <string>
#include <vector>

namespace hostile {

// The key words of a format as a header would carry them, and as residue
// letters (no blank, no gap character, no '>': a '>' opens a record).
struct Key_words {
  const char *format, *header, *residues;
};

inline const std::vector<Key_words> &key_words() {
  static const std::vector<Key_words> keys = {
      {"stockholm_aln", "# STOCKHOLM 1.0", "STOCKHOLM"},
      {"clustal_aln", "CLUSTAL W (1.83) multiple sequence alignment", "CLUSTALW"},
      {"kelda", "KELDA FORMAT ZORVAK_MSA INTERLEAVED_MSA", "KELDA"},
      {"msf_aln", "PileUp MSF: 10 Type: P Check: 1234 ..", "PILEUPMSF:"},
      {"blast_aln", "BLASTP 2.2.26 Query= q1 Lambda K H Altschul, S.F.", "LAMBDAALTSCHUL,"},
      {"blast_xml", "<?xml <SequenceSimilaritySearchResult>", "<SEQUENCESIMILARITYSEARCHRESULT"},
      {"pdb_struc", "HEADER ATOM SEQRES", "ATOMHEADERSEQRES"},
      {"pir", "P1;prot F1;x", "P1;F1;"},
      {"swissprot_seq", "ID TEST SQ SEQUENCE", "IDSQ"},
      {"oligo_aln", "ALPHABET", "ALPHABET"},
      {"conc_aln", "CONC_MSF_FORMAT_01", "CONC_MSF_FORMAT_01"},
      {"zv_lib", "! ZV_LIB_FORMAT_01 SEQ_1_TO_N ZV_LIB_FORMAT_02", "ZV_LIB_FORMAT_01"},
      {"newick_tree", "((a,b),c);", "((A,B),C);"},
      {"nexus", "#NEXUS", "NEXUS"},
  };
  return keys;
}

enum Place { FIRST_LINE, SECOND_LINE, DEEP_INSIDE };

// A FASTA file of eight protein records (no gap; fasta_seq) whose first
// header, first residue line, or fifth record's header and residues carry
// the key words.
inline std::string fasta_with(const Key_words &k, Place place) {
  static const char *const rows[] = {"MKVLAAGIVGLLLAA", "MKVLAQGIVGLLA", "MSTKKKPLTQEQLEDARRLK", "MKVIAAGIV",
                                     "MSTKKKPLTQEQLEDA",  "MKVLAAGW",      "MHHHHHHSSGVDLGT",       "MKKLLPT"};
  std::string t;
  for (int r = 0; r < 8; r++) {
    const bool here = (place == FIRST_LINE && r == 0) || (place == DEEP_INSIDE && r == 4);
    t += ">";
    t += here ? std::string(k.header) : "s" + std::to_string(r) + " record " + std::to_string(r);
    t += "\n";
    if ((place == SECOND_LINE && r == 0) || (place == DEEP_INSIDE && r == 4)) t += std::string(k.residues) + "\n";
    t += std::string(rows[r]) + "\n";
  }
  return t;
}

// A format fixture of the formats tests, the format it is, and the output
// format that writes it back (none when the format has no writer).
struct Fixture {
  const char *file, *format, *output;
};

inline const std::vector<Fixture> &fixtures() {
  static const std::vector<Fixture> f = {
      {"fasta_seq/good.1", "fasta_seq", "fasta_seq"},
      {"fasta_aln/good.1", "fasta_aln", "fasta_aln"},
      {"pir_seq/good.1", "pir_seq", "pir_seq"},
      {"pir_aln/good.1", "pir_aln", "pir_aln"},
      {"clustal_aln/good.1", "clustal_aln", "clustal_aln"},
      {"clustal_aln/good.2", "clustal_aln", "clustal_aln"},
      {"real/fam1.clustalo.aln", "clustal_aln", "clustal_aln"},
      {"real/fam1.mafft.aln", "clustal_aln", "clustal_aln"},
      {"msf_aln/good.1", "msf_aln", "msf_aln"},
      {"real/fam1.clustalw.msf", "msf_aln", "msf_aln"},
      {"stockholm_aln/good.1", "stockholm_aln", "stockholm_aln"},
      {"stockholm/good.1", "stockholm_aln", "stockholm_aln"},
      {"blast_aln/good.1", "blast_aln", nullptr},
      {"blast_aln/good.2", "blast_aln", nullptr},
      {"pdb_struc/good.1", "pdb_struc", nullptr},
      {"swissprot_seq/good.1", "swissprot_seq", nullptr},
      {"oligo_aln/good.1", "oligo_aln", nullptr},
      {"conc_aln/good.1", "conc_aln", nullptr},
      {"zv_lib/good.1", "zv_lib", nullptr},
      {"zv_lib_02/good.1", "zv_lib_02", nullptr},
      {"treelist/good.1", "treelist", nullptr},
      {"newick_tree/good.1", "newick_tree", nullptr},
      {"nexus/good.1", "nexus", nullptr},
  };
  return f;
}

}  // namespace hostile
