# count.pl [-col N] [-w W] < table
# Counts the values of one column of the standard input, each line weighted
# by column W when given; prints value, count and fraction.
use strict;
use warnings;
# @include input
my ($col, $wcol) = (1, 0);
while (@ARGV) {
  my $opt = shift @ARGV;
  if ($opt eq '-col') { $col = shift @ARGV; }
  elsif ($opt eq '-w') { $wcol = shift @ARGV; }
  else { die "count.pl: unknown option $opt\n"; }
}
my (%count, $total);
while (my $line = <STDIN>) {
  my @f = split(' ', $line);
  next unless defined $f[$col - 1];
  my $w = $wcol ? ($f[$wcol - 1] // 0) : 1;
  $count{$f[$col - 1]} += $w;
  $total += $w;
}
foreach my $v (sort { $count{$b} <=> $count{$a} || $a cmp $b } keys %count) {
  printf "%s %g %.3f\n", $v, $count{$v}, $total ? $count{$v} / $total : 0;
}
