# any_file2unix_file.pl FILE...
# Converts the line ends of each file (CR LF or CR) to newlines, in place:
# the text goes to a new file beside it that replaces it once complete.
use strict;
use warnings;
foreach my $file (@ARGV) {
  open(my $in, '<:raw', $file) or die "any_file2unix_file.pl: cannot read $file\n";
  local $/;
  my $text = <$in> // '';
  close $in;
  $text =~ s/\r\n?/\n/g;
  my $new = "$file.$$.new";
  open(my $out, '>:raw', $new) or die "any_file2unix_file.pl: cannot write $new\n";
  if (!(print $out $text) || !close($out) || !rename($new, $file)) {
    my $error = $!;
    unlink $new;
    die "any_file2unix_file.pl: cannot write $file: $error\n";
  }
}
