# Hits of a BLAST XML report: id, identity and coverage (percent of the
# query), and the hit's residues laid on the query columns ('-' elsewhere).
sub zv_blast_xml_hits {
  my ($file, $qlen) = @_;
  open(my $in, '<', $file) or return ();
  local $/;
  my $xml = <$in>;
  close $in;
  $qlen ||= ($xml =~ /<BlastOutput_query-len>(\d+)</)[0] || 1;
  my @hits;
  while ($xml =~ m{<Hit>(.*?)</Hit>}gs) {
    my $hit = $1;
    my ($id) = $hit =~ m{<Hit_id>([^<]*)<};
    my ($def) = $hit =~ m{<Hit_def>([^<]*)<};
    my ($hsp) = $hit =~ m{<Hsp>(.*?)</Hsp>}s;
    next unless $hsp;
    my ($qfrom) = $hsp =~ m{<Hsp_query-from>(\d+)<};
    my ($ident) = $hsp =~ m{<Hsp_identity>(\d+)<};
    my ($alen) = $hsp =~ m{<Hsp_align-len>(\d+)<};
    my ($qseq) = $hsp =~ m{<Hsp_qseq>([^<]*)<};
    my ($hseq) = $hsp =~ m{<Hsp_hseq>([^<]*)<};
    next unless defined $qseq && defined $hseq && $alen;
    my @row = ('-') x $qlen;
    my $pos = $qfrom - 1;
    my $covered = 0;
    for my $k (0 .. length($qseq) - 1) {
      my $q = substr($qseq, $k, 1);
      next if $q eq '-';
      if ($pos < $qlen) { $row[$pos] = substr($hseq, $k, 1); $covered++; }
      $pos++;
    }
    $id = "$id $def" if defined $def && $id =~ /^(gnl|lcl)\|/;
    push @hits, { id => $id, identity => 100 * $ident / $alen, coverage => 100 * $covered / $qlen,
                  row => join('', @row) };
  }
  return @hits;
}
