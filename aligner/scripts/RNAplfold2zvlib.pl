# RNAplfold2zvlib.pl -in=FASTA -out=LIB
# Folds one RNA sequence with RNAplfold and writes its base pairs of
# probability 0.3 and above as a residue-pair library.
use strict;
use warnings;
# @include process_tree
# @include fasta
# @include options
# @include plfold
zv_register();
my $in = $opt{in} || ($opt{args} ? $opt{args}[0] : undef) || zv_error("RNAplfold2zvlib.pl: no -in");
my $out = $opt{out} || ($opt{args} ? $opt{args}[1] : undef) || zv_error("RNAplfold2zvlib.pl: no -out");
my ($names, $seq) = zv_read_fasta($in);
zv_error("RNAplfold2zvlib.pl: no sequence in $in") unless @$names;
zv_plfold_lib($names->[0], $seq->{ $names->[0] }, $out);
