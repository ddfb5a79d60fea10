# rec_sum.pl [-x COL] [-y COL,COL...] [-interval W] [FILE]
# Summarises numeric columns per interval of the x column: for each interval
# the count, then sum, average and standard deviation of every y column.
use strict;
use warnings;
# @include input
my ($xcol, $ycols, $width) = (1, '2', 1);
while (@ARGV && $ARGV[0] =~ /^-/) {
  my $opt = shift @ARGV;
  if ($opt eq '-x') { $xcol = shift @ARGV; }
  elsif ($opt eq '-y') { $ycols = shift @ARGV; }
  elsif ($opt eq '-interval') { $width = shift @ARGV; }
  else { die "rec_sum.pl: unknown option $opt\n"; }
}
die "rec_sum.pl: the interval must be positive\n" unless $width > 0;
my @ys = split(/,/, $ycols);
my (%n, %sum, %sum2);
foreach my $line (zv_input_lines()) {
  next if $line =~ /^\s*(#|$)/;
  my @f = split(' ', $line);
  next unless defined $f[$xcol - 1] && $f[$xcol - 1] =~ /^-?[\d.]+(e-?\d+)?$/i;
  my $bin = int($f[$xcol - 1] / $width);
  $n{$bin}++;
  foreach my $y (@ys) {
    my $v = $f[$y - 1] // 0;
    $sum{$bin}{$y} += $v;
    $sum2{$bin}{$y} += $v * $v;
  }
}
foreach my $bin (sort { $a <=> $b } keys %n) {
  printf "%g %d", $bin * $width, $n{$bin};
  foreach my $y (@ys) {
    my $avg = $sum{$bin}{$y} / $n{$bin};
    my $var = $sum2{$bin}{$y} / $n{$bin} - $avg * $avg;
    printf " %g %g %g", $sum{$bin}{$y}, $avg, sqrt($var > 0 ? $var : 0);
  }
  print "\n";
}
