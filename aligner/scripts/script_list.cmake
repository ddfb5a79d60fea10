# The embedded scripts in table order (the program's PerlScriptName order).
set(ZV_EMBEDDED_SCRIPTS
  rec_sum.pl count.pl process_list.pl make_license.pl CCsed.script msa2bootstrap.pl
  zorvak_dpa zorvak_dpa2 zv_generic_method.pl rnapdb2protpdb.pl generic_method.zv_method
  clustalw_method.zv_method extract_from_pdb install.pl clean_cache.pl nature_protocol.pl
  fennic dalilite.pl wublast.pl blastpgp.pl ncbiblast_lwp.pl wublast_lwp.pl RNAplfold2zvlib.pl
  fasta_seq2RNAplfold_templatefile.pl fasta_seq2hmmtop_fasta.pl fasta_seq2consan_aln.pl
  clustalw_aln2fasta_aln.pl msf_aln2fasta_aln.pl blast_aln2fasta_aln.pl blast_xml2fasta_aln.pl
  fasta_aln2fasta_aln_unique_name.pl newick2name_list.pl excel2fasta.pl any_file2unix_file.pl)
