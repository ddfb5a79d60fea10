# Converter input: the files left in @ARGV, each opened with a three-argument
# open (a name is never a mode or a command), or standard input when none is
# left. A file that cannot be read ends the script with a message and status
# 1, and so does standard output that cannot be written to the end.
sub zv_input_fail { print STDERR "\n--ERROR: $_[0]\n"; exit 1; }
sub zv_input_lines {
  return <STDIN> if !@ARGV;
  my @lines;
  foreach my $file (@ARGV) {
    open(my $in, '<', $file) or zv_input_fail("cannot read $file: $!");
    push @lines, <$in>;
    close($in);
  }
  return @lines;
}
END {
  if (!close(STDOUT) && !$?) { print STDERR "\n--ERROR: cannot write the output: $!\n"; $? = 1; }
}
