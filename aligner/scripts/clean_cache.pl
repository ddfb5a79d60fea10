# clean_cache.pl -dir DIR -size MB [-force]
# Trims a cache directory to a size limit in megabytes by removing its
# oldest files first. Works only on directories whose path holds one of the
# safe words (cache, tmp, zorvak); symbolic links are never followed.
use strict;
use warnings;
use File::Find;
my ($dir, $limit) = ('', -1);
while (@ARGV) {
  my $opt = shift @ARGV;
  if ($opt =~ /^-dir=?(.*)$/) { $dir = $1 ne '' ? $1 : shift @ARGV; }
  elsif ($opt =~ /^-size=?(.*)$/) { $limit = $1 ne '' ? $1 : shift @ARGV; }
  else { die "clean_cache.pl: unknown option $opt\n"; }
}
die "usage: clean_cache.pl -dir DIR -size MB\n" unless $dir ne '' && $limit >= 0;
die "clean_cache.pl: $dir holds none of the safe words (cache, tmp, zorvak)\n" unless $dir =~ /cache|tmp|zorvak/i;
die "clean_cache.pl: $dir is not a directory\n" unless -d $dir && !-l $dir;
my (@files, $total);
find({ no_chdir => 1, follow => 0, wanted => sub {
  return if -l $_ || !-f _;
  my @s = lstat($_);
  push @files, [$_, $s[7], $s[9]];
  $total += $s[7];
} }, $dir);
$total ||= 0;
my $max = $limit * 1024 * 1024;
foreach my $f (sort { $a->[2] <=> $b->[2] } @files) {
  last if $total <= $max;
  if (unlink $f->[0]) { $total -= $f->[1]; }
}
printf "clean_cache.pl: %s holds %.2f Mb\n", $dir, $total / (1024 * 1024);
