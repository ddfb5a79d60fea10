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
  zv_fold_lib_write($file, $name, $seq, @pairs);
}
# The base pairs of one sequence as a contact library, in order; pairs
# outside the sequence are dropped.
sub zv_fold_lib_write {
  my ($file, $name, $seq, @pairs) = @_;
  my $len = length($seq);
  open(my $out, '>', $file) or zv_error("cannot write $file");
  printf $out "! ZV_LIB_FORMAT_01\n1\n%s %d %s\n#1 1\n", $name, $len, $seq;
  foreach my $p (sort { $a->[0] <=> $b->[0] || $a->[1] <=> $b->[1] } @pairs) {
    my ($i, $j) = @$p;
    printf $out "%d %d 100\n", $i, $j if $i >= 1 && $j >= 1 && $i <= $len && $j <= $len && $i != $j;
  }
  print $out "! SEQ_1_TO_N\n";
  close $out;
}
