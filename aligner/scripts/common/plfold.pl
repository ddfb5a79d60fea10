# Base pairs of probability 0.3 and above from RNAplfold, as a library.
sub zv_plfold_lib {
  my ($name, $seq, $file) = @_;
  zv_need('RNAplfold');
  my $work = ($ENV{TMP_4_ZORVAK} || '/tmp') . "/plfold.$$";
  mkdir $work or zv_error("cannot create $work");
  open(my $q, '>', "$work/q.fa") or zv_error('cannot write the query');
  print $q ">$name\n$seq\n";
  close $q;
  zv_run_io($work, "$work/q.fa", undef, 'RNAplfold');
  my ($ps) = glob("$work/*_dp.ps");
  my @pairs;
  if ($ps && open(my $in, '<', $ps)) {
    while (<$in>) { push @pairs, [$1, $2] if /^(\d+)\s+(\d+)\s+([\d.]+)\s+ubox/ && $3 * $3 >= 0.3; }
    close $in;
  }
  unlink glob("$work/*");
  rmdir $work;
  zv_error("RNAplfold gave no pair probabilities for $name") unless $ps;
  open(my $out, '>', $file) or zv_error("cannot write $file");
  printf $out "! ZV_LIB_FORMAT_01\n1\n%s %d %s\n#1 1\n", $name, length($seq), $seq;
  printf $out "%d %d 100\n", @$_ foreach @pairs;
  print $out "! SEQ_1_TO_N\n";
  close $out;
}
