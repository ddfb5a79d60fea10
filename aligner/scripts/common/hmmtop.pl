# Transmembrane topology of one sequence with HMMTOP: one letter per residue,
# i inside, o outside, h membrane helix.
sub zv_hmmtop_topology {
  my ($name, $sequence, $dir) = @_;
  zv_need('hmmtop');
  my $q = "$dir/$name.$$.hmmtop_in";
  open(my $fh, '>', $q) or zv_error("cannot write $q");
  print $fh ">$name\n$sequence\n";
  close $fh;
  my $raw = "$dir/$name.$$.hmmtop_out";
  zv_run($raw, 'hmmtop', "-if=$q", '-sf=FAS', '-pi=spred', '-is=pseudo') == 0 or zv_error("hmmtop failed on $name");
  open(my $h, '<', $raw) or zv_error('no hmmtop output');
  my $text = join('', <$h>);
  close $h;
  unlink $q, $raw;
  my ($side, $n, @ends) = $text =~ /\b(IN|OUT)\s+(\d+)\s*([\d\s]*)/ ? ($1, $2, split(' ', $3)) : ('IN', 0);
  my @topo = (lc(substr($side, 0, 1))) x length($sequence);
  my $outside = $side eq 'OUT';
  for (my $k = 0; $k + 1 < @ends; $k += 2) {
    $topo[$_ - 1] = 'h' for $ends[$k] .. $ends[$k + 1];
    $outside = !$outside;
    my $c = $outside ? 'o' : 'i';
    $topo[$_] = $c for $ends[$k + 1] .. $#topo;
  }
  return join('', @topo);
}
