# msf_aln2fasta_aln.pl [FILE] > FASTA
# Converts an MSF alignment into aligned FASTA (gap dots become dashes).
use strict;
use warnings;
my ($body, @names, %rows) = (0);
while (my $line = <>) {
  $line =~ s/\r?\n$//;
  if (!$body) {
    push @names, $1 if $line =~ /^\s*Name:\s*(\S+)/;
    $body = 1 if $line =~ /^\s*\/\//;
    next;
  }
  my ($name, @chunks) = split(' ', $line);
  next unless defined $name && exists { map { $_ => 1 } @names }->{$name};
  $rows{$name} .= join('', @chunks);
}
foreach my $name (@names) { (my $r = $rows{$name} // '') =~ tr/.~/--/; print ">$name\n$r\n"; }
