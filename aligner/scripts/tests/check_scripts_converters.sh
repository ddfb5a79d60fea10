#!/bin/sh
# check_converters.sh ZORVAK SCRIPTS_DIR: the converter scripts, run through
# "zorvak -other_pg NAME" (unpacked on the fly), give the expected files.
zorvak=$1
data=$2/tests/data
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/tmp"
export HOME="$work/home" HOME_4_ZORVAK="$work/home" TMP_4_ZORVAK="$work/tmp"
status=0
check() { # check EXPECTED SCRIPT ARGUMENTS...
  expected=$1
  shift
  "$zorvak" -other_pg "$@" > "$work/out" 2>"$work/err" || { echo "$1 failed"; cat "$work/err"; status=1; return; }
  cmp -s "$work/out" "$expected" || { echo "$1: output differs from $expected"; diff "$work/out" "$expected"; status=1; }
}
check "$data/clustal/good.1.fasta" clustalw_aln2fasta_aln.pl "$data/clustal/good.1"
check "$data/msf/good.1.fasta" msf_aln2fasta_aln.pl "$data/msf/good.1"
check "$data/fasta/good.1.unique" fasta_aln2fasta_aln_unique_name.pl "$data/fasta/good.1"
check "$data/newick/good.1.names" newick2name_list.pl "$data/newick/good.1"
check "$data/table/good.1.fasta" excel2fasta.pl "$data/table/good.1"
check "$data/blast_xml/good.1.fasta" blast_xml2fasta_aln.pl "$data/blast_xml/good.1"
check "$data/blast_xml/good.2.fasta" blast_xml2fasta_aln.pl "$data/blast_xml/good.2"
if "$zorvak" -other_pg blast_xml2fasta_aln.pl "$data/blast_xml/bad.1" >/dev/null 2>"$work/err"; then
  echo "blast_xml2fasta_aln.pl read an XML file of neither BLAST layout"; status=1
fi
grep -q "Blast Returned an unknown XML Format" "$work/err" || { echo "no unknown-layout message"; cat "$work/err"; status=1; }
check "$data/blast_text/good.1.fasta" blast_aln2fasta_aln.pl "$data/blast_text/good.1"
# the two pairs of one hit merged by the running aligner, none on the PATH
old_path=$PATH
PATH=/usr/bin:/bin
check "$data/blast_text/good.2.fasta" blast_aln2fasta_aln.pl "$data/blast_text/good.2"
# query-anchored blocks: two pairs of one hit merged, a hit that starts in the second block
check "$data/blast_text/good.3.fasta" blast_aln2fasta_aln.pl "$data/blast_text/good.3"
PATH=$old_path
cp "$data/pdb/good.1" "$work/good.1"
cd "$work" || exit 1
check "$data/pdb/good.1.chainA.fasta" extract_from_pdb -infile good.1 -chain A -mode seq
cd - >/dev/null || exit 1
check "$data/pdb/good.1.rna2prot" rnapdb2protpdb.pl C3PRIME "$data/pdb/good.1"
# a line-end conversion in place
printf 'a\r\nb\rc\n' > "$work/dos.txt"
"$zorvak" -other_pg any_file2unix_file.pl "$work/dos.txt" 2>"$work/err" || { cat "$work/err"; status=1; }
[ "$(cat "$work/dos.txt")" = "$(printf 'a\nb\nc')" ] || { echo "any_file2unix_file.pl: line ends"; status=1; }
# a failing script ends the run with status 1 and leaves no file behind
if "$zorvak" -other_pg RNAplfold2zvlib.pl -in=/nonexistent -out=x >/dev/null 2>"$work/err"; then
  echo "a failing script reported success"; status=1
fi
grep -q "TERMINATION STATUS: FAILURE" "$work/err" || { echo "no failure status"; cat "$work/err"; status=1; }
# a missing outside program and a missing e-mail reach the root's banners
printf '>a\nAC\n>b\nAG\n' > "$work/two.fa"
PATH=/usr/bin:/bin "$zorvak" -other_pg fasta_seq2consan_aln.pl -infile="$work/two.fa" -outfile="$work/x" >/dev/null 2>"$work/err" \
  && { echo "a missing program reported success"; status=1; }
grep -q "CONFIGURATION: Missing Package" "$work/err" || { echo "no missing-package banner"; cat "$work/err"; status=1; }
env -u EMAIL -u EMAIL_4_ZORVAK "$zorvak" -other_pg ncbiblast_lwp.pl -sequence=ACGT -outfile="$work/x" >/dev/null 2>"$work/err" \
  && { echo "a missing e-mail reported success"; status=1; }
grep -q "CONFIGURATION: Missing Email" "$work/err" || { echo "no missing-email banner"; cat "$work/err"; status=1; }
[ -z "$(find "$work/tmp" -type f)" ] || { echo "files left:"; find "$work/tmp" -type f; status=1; }
exit $status
