# fasta_seq2hmmtop_fasta.pl -infile=FASTA -outfile=LIST [-arch=FILE -psv=FILE]
# Transmembrane prediction with HMMTOP: for every sequence a topology file
# (i inside, o outside, h membrane helix) listed with the tag "_T_".
use strict;
use warnings;
# @include process_tree
# @include fasta
# @include options
# @include hmmtop
zv_register();
my $in = $opt{infile} || zv_error("fasta_seq2hmmtop_fasta.pl: no -infile");
my $out = $opt{outfile} || zv_error("fasta_seq2hmmtop_fasta.pl: no -outfile");
my $dir = $opt{tmpdir} || $ENV{TMP_4_ZORVAK} || '.';
$ENV{HMMTOP_ARCH} = $opt{arch} if $opt{arch};
$ENV{HMMTOP_PSV} = $opt{psv} if $opt{psv};
my ($names, $seq) = zv_read_fasta($in);
open(my $list, '>', $out) or zv_error("cannot write $out");
foreach my $name (@$names) {
  my $file = "$dir/$name.$$.tm";
  open(my $t, '>', $file) or zv_error("cannot write $file");
  print $t ">$name\n", zv_hmmtop_topology($name, $seq->{$name}, $dir), "\n";
  close $t;
  print $list ">$name _T_ $file\n";
}
close $list;
