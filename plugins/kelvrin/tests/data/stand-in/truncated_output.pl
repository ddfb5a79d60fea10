#!/usr/bin/perl
# Stands in for a kraken run whose output file ends in a cut line:
# writes two good lines and a truncated one to the file given with --output.
use strict;
use warnings;
my $out;
for (my $i = 0; $i < @ARGV; ++$i) {
    $out = $ARGV[$i + 1] if $ARGV[$i] eq '--output';
}
die "no --output\n" unless defined $out;
open(my $fh, '>', $out) or die "can't write $out: $!\n";
print $fh "C\tr1\t10710\t100\t10710:70\nU\tr2\t0\t100\t0:70\nC\tr3\t103";
close($fh);
exit 0;
