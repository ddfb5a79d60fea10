# msf_aln2fasta_aln.pl [FILE] > FASTA
# Converts an MSF alignment into aligned FASTA: after the "//" line, the k-th
# row line of every block adds its residues (gaps '.' and '~' become '-') to
# row k; a block whose k-th line names another sequence is an error.
use strict;
use warnings;
# @include input
my ($body, $k, @names, @rows) = (0, 0);
foreach my $line (zv_input_lines()) {
  $line =~ s/[\r\n]+$//;
  if (!$body) { $body = 1 if $line =~ /\/\//; next; }
  my ($name, @rest) = split(' ', $line);
  if (!defined $name || !@rest || $line =~ /^[\s\d]+$/) { $k = 0; next; }
  my $piece = join('', @rest);
  $piece =~ tr/.~/--/;
  if (defined $names[$k] && $names[$k] ne $name) {
    print STDERR "$names[$k] Vs $name\n";
    exit 1;
  }
  $names[$k] = $name;
  $rows[$k] .= $piece;
  $k++;
}
for my $i (0 .. $#names) { print ">$names[$i]\n$rows[$i]\n"; }
