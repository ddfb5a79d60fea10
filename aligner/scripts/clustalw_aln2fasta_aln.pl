# clustalw_aln2fasta_aln.pl [FILE] > FASTA
# Converts a ClustalW (or Stockholm) alignment into aligned FASTA.
use strict;
use warnings;
my (@names, %rows);
while (my $line = <>) {
  $line =~ s/\r?\n$//;
  next if $line =~ /^(CLUSTAL|MUSCLE|PROBCONS|T-COFFEE|#|\/\/)/ || $line =~ /^\s/ || $line eq '';
  my ($name, $chunk) = split(/\s+/, $line);
  next unless defined $chunk;
  push @names, $name unless exists $rows{$name};
  $rows{$name} .= $chunk;
}
foreach my $name (@names) { (my $r = $rows{$name}) =~ tr/./-/; print ">$name\n$r\n"; }
