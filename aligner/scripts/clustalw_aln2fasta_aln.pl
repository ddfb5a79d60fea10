# clustalw_aln2fasta_aln.pl [FILE] > FASTA
# Converts a ClustalW (or Stockholm) alignment into aligned FASTA. The header
# line is dropped; the first block gives the number of rows;
# the k-th line of every block adds its piece to row k. Stockholm column and
# residue annotations (#=GC, #=GR) become rows named _stockholmhasch_...;
# file and sequence annotations (#=GF, #=GS) and free comments are not
# columns and are skipped.
use strict;
use warnings;
# @include input
my $file = @ARGV ? $ARGV[0] : 'stdin';
my $text = join('', zv_input_lines());
$text =~ s/\r\n/\n/g;
$text =~ s/\n\r/\n/g;
$text =~ s/\r/\n/g;
my ($stockholm, $seen_header, @blocks, $block) = (0, 0);
foreach my $line (split(/\n/, $text, -1)) {
  my $header = $line =~ /^# STOCKHOLM/;
  $stockholm = 1 if $header;
  $line =~ s/^[ \t]+//;
  $line = '' if $line =~ /^[.:*\s]*$/;
  if ($line eq '') { undef $block; next; }
  if (!$seen_header) { $seen_header = 1; next; }   # the header line
  if ($stockholm && !$header) {
    next if $line eq '//';
    next if $line =~ /^#/ && $line !~ /^#=G[CR]\s/;   # file, sequence and free comments
    if ($line =~ /^#/) {
      my @w = split(' ', substr($line, 1));
      next if @w < 3;
      my $piece = pop @w;
      $line = '_stockholmhasch_' . join('_stockholmspace_', @w) . " $piece";
    }
  }
  if (!$block) { $block = []; push @blocks, $block; }
  my ($name, @rest) = split(' ', $line);
  pop @rest if @rest > 1 && $rest[-1] =~ /^\d+$/;   # residue count at the line end
  push @$block, [ $name, join('', @rest) ];
}
my $n = @blocks ? scalar @{ $blocks[0] } : 0;
my (@names, @rows);
foreach my $b (@blocks) {
  if (@$b != $n) {
    print STDERR "ERROR: $file is NOT an MSA in Clustalw format: make sure there is no blank line within a block [ERROR]\n";
    exit 1;
  }
  for my $k (0 .. $n - 1) {
    $names[$k] = $b->[$k][0];
    $rows[$k] .= $b->[$k][1];
  }
}
for my $k (0 .. $n - 1) {
  my $r = $rows[$k];
  $r =~ tr/./-/ unless $names[$k] =~ /^_stockholmhasch_/;
  print ">$names[$k]\n";
  for (my $i = 0; $i < length($r); $i += 60) { print substr($r, $i, 60), "\n"; }
  print "\n" if $r eq '';
}
