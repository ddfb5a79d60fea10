# Base pairs of an RNA structure from the x3dna tools, as a library (the
# writer of plfold.pl): find_pair ("find_pair-p" adds -p) writes one
# "i j n # ..." line per base pair; x3dna-ssr writes the fold as a
# dot-bracket line.
sub zv_x3dna_lib {
  my ($method, $name, $seq, $pdb, $file, $work) = @_;
  my $program = $method eq 'x3dna-ssr' ? 'x3dna-ssr' : 'find_pair';
  zv_need($program);
  my $out = "$work/pairs.out";
  unlink $out;
  my @cmd = $method eq 'x3dna-ssr' ? ($program, "--input=$pdb", "--output=$out")
                                   : ($program, ($method eq 'find_pair-p' ? ('-p') : ()), $pdb, $out);
  zv_run(undef, @cmd) == 0 or zv_error("$program failed on $pdb");
  open(my $in, '<', $out) or zv_error("$program wrote no base pairs for $name");
  my @pairs;
  if ($method eq 'x3dna-ssr') {
    my $fold = '';
    while (<$in>) { $fold = $1 if /^\s*([().]+)\s*$/; }
    my @open;
    foreach my $k (1 .. length($fold)) {
      my $c = substr($fold, $k - 1, 1);
      push @open, $k if $c eq '(';
      push @pairs, [pop(@open), $k] if $c eq ')' && @open;
    }
  } else {
    while (<$in>) { push @pairs, [$1, $2] if /^\s*(\d+)\s+(\d+)\s+-?\d+\s+#/; }
  }
  close $in;
  unlink $out;
  zv_fold_lib_write($file, $name, $seq, @pairs);
}
