# Hits of a BLAST XML report, NCBI's layout (BlastOutput) or EBI's
# (EBIApplicationResult): id, identity and coverage (percent of the query),
# and the hit's residues laid on the query columns ('-' elsewhere).
sub zv_blast_xml_hits {
  my ($file, $qlen) = @_;
  open(my $in, '<', $file) or return ();
  local $/;
  my $xml = <$in>;
  close $in;
  return zv_ebi_xml_hits($xml, $qlen) if $xml =~ /<EBIApplicationResult/;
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

# The residues of one pair laid on the query columns from qfrom (1-based):
# the row and the number of query columns covered.
sub zv_xml_pair2row {
  my ($qlen, $qfrom, $qseq, $hseq) = @_;
  my @row = ('-') x $qlen;
  my ($pos, $covered) = ($qfrom - 1, 0);
  for my $k (0 .. length($qseq) - 1) {
    next if substr($qseq, $k, 1) eq '-';
    if ($pos < $qlen) { $row[$pos] = substr($hseq, $k, 1); $covered++; }
    $pos++;
  }
  return (join('', @row), $covered);
}

# The query length of an EBI report: the header's sequence length, else the
# furthest query end of its pairs.
sub zv_ebi_query_length {
  my ($xml) = @_;
  my ($len) = $xml =~ /<sequence\b[^>]*\blength="(\d+)"/;
  return $len if $len;
  $len = 1;
  while ($xml =~ /<querySeq\b[^>]*\bend="(\d+)"/g) { $len = $1 if $1 > $len; }
  return $len;
}

# EBI layout: <hit database= id=> holding <alignment>s with <identity> (a
# percentage), <expectation>, <querySeq start= end=> and <matchSeq start= end=>;
# the first pair of every hit.
sub zv_ebi_xml_hits {
  my ($xml, $qlen) = @_;
  $qlen ||= zv_ebi_query_length($xml);
  my @hits;
  while ($xml =~ m{<hit\b([^>]*)>(.*?)</hit>}gs) {
    my ($attr, $hit) = ($1, $2);
    my ($id) = $attr =~ /\bid="([^"]*)"/;
    my ($db) = $attr =~ /\bdatabase="([^"]*)"/;
    my ($pair) = $hit =~ m{<alignment\b[^>]*>(.*?)</alignment>}s;
    next unless defined $id && $pair;
    my ($ident) = $pair =~ m{<identity>\s*([\d.]+)\s*<};
    my ($qfrom, $qseq) = $pair =~ m{<querySeq\b[^>]*\bstart="(\d+)"[^>]*>\s*([^<\s]*)\s*<};
    my ($hseq) = $pair =~ m{<matchSeq\b[^>]*>\s*([^<\s]*)\s*<};
    next unless $qfrom && defined $qseq && defined $hseq;
    my ($row, $covered) = zv_xml_pair2row($qlen, $qfrom, $qseq, $hseq);
    push @hits, { id => $id, database => $db // '', identity => $ident // 0,
                  coverage => 100 * $covered / $qlen, row => $row };
  }
  return @hits;
}
