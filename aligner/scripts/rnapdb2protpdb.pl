# rnapdb2protpdb.pl ATOM [FILE]: rewrites an RNA structure file for protein
# structure tools: only the chosen atom of every nucleotide is kept (C3PRIME,
# C4PRIME, P ... written with PRIME for the quote), renamed CA, and the
# nucleotides become amino-acid residue names.
use strict;
use warnings;
# @include input
my $atom = shift @ARGV or die "usage: rnapdb2protpdb.pl ATOM [FILE]\n";
$atom =~ s/PRIME/'/g;
my %residue = (A => 'ALA', C => 'CYS', G => 'GLY', U => 'THR', T => 'THR', I => 'ILE', N => 'ASN');
foreach my $line (zv_input_lines()) {
  if ($line =~ /^(ATOM|HETATM)/) {
    my $name = substr($line, 12, 4);
    $name =~ s/\s//g;
    (my $alt = $name) =~ s/\*/'/g;
    next unless $alt eq $atom;
    my $nuc = substr($line, 17, 3);
    $nuc =~ s/\s//g;
    $nuc = substr($nuc, -1) if length($nuc) > 1;
    substr($line, 12, 4) = ' CA ';
    substr($line, 17, 3) = $residue{ uc $nuc } || 'UNK';
    substr($line, 0, 6) = 'ATOM  ';
  }
  print $line;
}
