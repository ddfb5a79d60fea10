# newick2name_list.pl [FILE] > FASTA
# Lists the leaf names of a Newick tree, in tree order, as FASTA records.
use strict;
use warnings;
# @include input
my $tree = join('', zv_input_lines());
$tree =~ s/\[[^\]]*\]//g;
foreach my $leaf ($tree =~ /[(,]\s*([^():,;\s]+)/g) { print ">$leaf\n"; }
