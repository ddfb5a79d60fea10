# excel2fasta.pl [FILE] > FASTA
# Turns table rows (a name, then 0 and 1 values, separated by blanks, tabs,
# commas or semicolons) into FASTA records of O (0) and I (1).
use strict;
use warnings;
# @include input
foreach my $line (zv_input_lines()) {
  $line =~ s/\r?\n$//;
  my ($name, @values) = split(/[\s,;]+/, $line);
  next unless defined $name && $name ne '' && @values;
  print ">$name\n", join('', map { $_ ? 'I' : 'O' } @values), "\n";
}
