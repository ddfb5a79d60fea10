# fasta_aln2fasta_aln_unique_name.pl [FILE] > FASTA
# Makes FASTA names unique: a repeated name gets "_" and a counter.
use strict;
use warnings;
# @include input
my %seen;
foreach my $line (zv_input_lines()) {
  if ($line =~ /^>\s*(\S+)(.*)$/s) {
    my ($name, $rest) = ($1, $2);
    $name .= '_' . $seen{$name} if $seen{$name}++;
    $line = ">$name$rest";
  }
  print $line;
}
