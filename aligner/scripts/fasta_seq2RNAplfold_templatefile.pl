# fasta_seq2RNAplfold_templatefile.pl -infile=FASTA -outfile=LIST
# One fold library per sequence (as RNAplfold2zvlib.pl makes it), each
# listed in the template list with the tag "_F_".
use strict;
use warnings;
# @include process_tree
# @include fasta
# @include options
# @include plfold
zv_register();
my $in = $opt{infile} || zv_error("fasta_seq2RNAplfold_templatefile.pl: no -infile");
my $out = $opt{outfile} || zv_error("fasta_seq2RNAplfold_templatefile.pl: no -outfile");
my $dir = $opt{tmpdir} || $ENV{TMP_4_ZORVAK} || '.';
my ($names, $seq) = zv_read_fasta($in);
open(my $list, '>', $out) or zv_error("cannot write $out");
foreach my $name (@$names) {
  my $lib = "$dir/$name.$$.fold_zv_lib";
  zv_plfold_lib($name, $seq->{$name}, $lib);
  print $list ">$name _F_ $lib\n";
}
close $list;
