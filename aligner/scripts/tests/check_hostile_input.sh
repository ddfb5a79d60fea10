#!/bin/sh
# check_hostile_input.sh ZORVAK SCRIPTS_DIR: names and values that a careless
# user or an attacker may give. Each case is checked by the absence of its
# side effect (a file a shell would have made, a truncated output) and by the
# run's status and message. Each case in its own folder.
zorvak=$1
data=$2/tests/data
. "$(dirname "$0")/case_folders.sh"
no_file() { # no_file CASE FILE: a shell did not run the name
  [ ! -e "$2" ] || fail "$1: $2 was created"
}

# 1 a Clustal input whose name ends in "|" is read as a file, never run
setup bar_name
cp "$data/clustal/good.1" 'touch${IFS}X|'
"$zorvak" -other_pg seq_reformat -in 'touch${IFS}X|' -output fasta_aln > got 2>err || { fail "bar name: failed"; cat err; }
cmp -s got "$data/clustal/good.1.fasta" || { fail "bar name: wrong output"; cat got; }
"$zorvak" -other_pg clustalw_aln2fasta_aln.pl 'touch${IFS}X|' > got 2>err || { fail "bar name (script): failed"; cat err; }
cmp -s got "$data/clustal/good.1.fasta" || { fail "bar name (script): wrong output"; cat got; }
no_file "bar name" X

# 2 the words after "-other_pg <program>" reach it as they are: no shell
setup other_pg_words
"$zorvak" -other_pg ls 'x$(touch M)' >/dev/null 2>err && fail "other_pg: ls of a missing file succeeded"
no_file "other_pg" M
"$zorvak" -other_pg printf '%s|' 'a b' 'c;d' > got 2>err || { fail "other_pg: printf failed"; cat err; }
[ "$(cat got)" = "a b|c;d|" ] || { fail "other_pg: words were split"; cat got; }

# 3 markers and placeholders in a name are part of the name
for name in 'a::IGNORE_FAILURE::b' 'a::RETURN_ON_FAILURE::b' 'SCRATCH_FILE'; do
  setup marker
  cp "$data/clustal/good.1" "$name"
  "$zorvak" -other_pg seq_reformat -in "$name" -output fasta_aln > got 2>err || { fail "marker $name: failed"; cat err; }
  cmp -s got "$data/clustal/good.1.fasta" || { fail "marker $name: wrong output"; cat got; }
done

# 4 a converter that cannot read its input fails with a message
setup unreadable
for script in clustalw_aln2fasta_aln.pl msf_aln2fasta_aln.pl fasta_aln2fasta_aln_unique_name.pl newick2name_list.pl; do
  "$zorvak" -other_pg $script "$dir/missing" > got 2>err && fail "$script: a missing input succeeded"
  grep -q "cannot read $dir/missing" err || { fail "$script: no message"; cat err; }
done

# 5 option values are taken as they are
setup values
printf '>a\nACGT\n>b\nACGA\n' > in.fa
for name in 'a b.fa' '-x.fa' 'x,y.fa' 'p;q=r.fa'; do
  cp in.fa "./$name"
  "$zorvak" -other_pg seq_reformat -in "./$name" -output fasta_aln -out "./$name.out" > got 2>err || { fail "value $name: failed"; cat err; }
  cmp -s "./$name.out" in.fa || { fail "value $name: wrong output"; cat got err; }
  "$zorvak" -other_pg seq_reformat "-in=./$name" -output fasta_aln > got 2>err || { fail "value -in=$name: failed"; cat err; }
  cmp -s got in.fa || { fail "value -in=$name: wrong output"; cat got err; }
done

# 6 a full disk: the run fails naming the output, and leaves no truncated file
setup full
printf '>a\nACGT\n>b\nACGA\n' > in.fa
"$zorvak" -other_pg seq_reformat -in in.fa -output fasta_aln -out /dev/full > got 2>err && fail "full: -out /dev/full succeeded"
grep -q "CANNOT WRITE /dev/full" err || { fail "full: no message for -out"; cat err; }
"$zorvak" -other_pg seq_reformat -in in.fa -output freq_mat -out /dev/full > got 2>err && fail "full: freq_mat on /dev/full succeeded"
grep -q "CANNOT WRITE /dev/full" err || { fail "full: no message for freq_mat"; cat err; }
"$zorvak" -other_pg seq_reformat -in in.fa -output fasta_aln > /dev/full 2>err && fail "full: stdout on /dev/full succeeded"
grep -q "CANNOT WRITE stdout" err || { fail "full: no message for stdout"; cat err; }
"$zorvak" -other_pg msf_aln2fasta_aln.pl "$data/msf/good.1" > /dev/full 2>err && fail "full: a converter on /dev/full succeeded"
grep -q "cannot write the output" err || { fail "full: no message from the converter"; cat err; }
# a file that outgrows the space left: the earlier output stays as it was
perl -e 'print ">a\n", "ACGT" x 4000, "\n>b\n", "ACGA" x 4000, "\n"' > big.fa
echo previous > out.fa
bash -c 'trap "" XFSZ; ulimit -f 8; exec "$0" -other_pg seq_reformat -in big.fa -output fasta_aln -out out.fa' "$zorvak" > got 2>err \
  && fail "full: a write past the size limit succeeded"
grep -q "CANNOT WRITE out.fa" err || { fail "full: no message for out.fa"; cat err; }
[ "$(cat out.fa)" = previous ] || fail "full: out.fa was changed"
[ "$(ls -A | grep -c '^\.out\.fa\.')" -eq 0 ] || { fail "full: a partial file was left"; ls -A; }
[ -z "$(left)" ] || { fail "full: files left"; left; }

exit $status
