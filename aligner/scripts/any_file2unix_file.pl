# any_file2unix_file.pl FILE...
# Converts the line ends of each file (CR LF or CR) to newlines, in place.
use strict;
use warnings;
foreach my $file (@ARGV) {
  open(my $in, '<:raw', $file) or die "any_file2unix_file.pl: cannot read $file\n";
  local $/;
  my $text = <$in> // '';
  close $in;
  $text =~ s/\r\n?/\n/g;
  open(my $out, '>:raw', $file) or die "any_file2unix_file.pl: cannot write $file\n";
  print $out $text;
  close $out;
}
