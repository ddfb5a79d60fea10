# blast_aln2fasta_aln.pl [FILE] > FASTA
# Converts a BLAST text report into an aligned FASTA of the query and its
# hits: every hit's residues are laid on the query columns (insertions in
# the hit are left out, unmatched columns are gaps).
use strict;
use warnings;
# @include input
my ($query, $qlen, @hits, $hit) = ('query', 0);
my $report = join('', zv_input_lines());
$query = $1 if $report =~ /Query=\s*(\S+)/;
if ($report =~ /Query=([^>]*)/) {
  my $head = $1;
  $qlen = $1 || $2 if $head =~ /\((\d+) letters\)|Length\s*=\s*(\d+)/;
}
my %qres;
foreach my $block (split(/\n>/, $report)) {
  my ($id) = $block =~ /^\s*(\S+)/;
  my @q = $block =~ /^Query:?\s+(\d+)\s+(\S+)\s+\d+/mg;
  my @s = $block =~ /^Sbjct:?\s+\d+\s+(\S+)\s+\d+/mg;
  next unless @s && @q;
  my %row;
  for (my $i = 0; $i < @s; $i++) {
    my ($start, $qseq) = ($q[2 * $i], $q[2 * $i + 1]);
    my $pos = $start - 1;
    for my $k (0 .. length($qseq) - 1) {
      my $c = substr($qseq, $k, 1);
      next if $c eq '-';
      $qres{$pos} = $c;
      $row{$pos} = substr($s[$i], $k, 1) unless exists $row{$pos};
      $pos++;
    }
  }
  push @hits, [$id, \%row] if $block ne $report;
}
my $len = $qlen || (sort { $b <=> $a } keys %qres)[0] + 1;
print ">$query\n", join('', map { $qres{$_} // 'X' } 0 .. $len - 1), "\n";
my %seen;
foreach my $h (@hits) {
  my $name = $h->[0];
  $name .= '_' . $seen{$name} if $seen{$name}++;
  print ">$name\n", join('', map { $h->[1]{$_} // '-' } 0 .. $len - 1), "\n";
}
