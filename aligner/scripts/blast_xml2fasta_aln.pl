# blast_xml2fasta_aln.pl [FILE] > FASTA
# Converts a BLAST XML report into a FASTA profile: the query, then every
# hit laid on the query columns.
use strict;
use warnings;
sub zv_error { print STDERR "\n--ERROR: $_[0]\n"; exit 1; }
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
my $file = shift @ARGV;
if (!defined $file) {
  $file = ($ENV{TMP_4_ZORVAK} || '/tmp') . "/blast_xml.$$";
  open(my $o, '>', $file) or zv_error("cannot write $file");
  print $o $_ while <STDIN>;
  close $o;
}
open(my $in, '<', $file) or zv_error("cannot read $file");
my $xml = join('', <$in>);
close $in;
my ($query) = $xml =~ /<BlastOutput_query-def>\s*(\S+)/;
my ($qseq) = $xml =~ /<BlastOutput_query-seq>([^<]*)</;
my @hits = zv_blast_xml_hits($file);
$query //= 'query';
my $len = @hits ? length($hits[0]{row}) : 0;
if (!defined $qseq) {
  # rebuild the query from the first hit's query residues
  my ($from) = $xml =~ /<Hsp_query-from>(\d+)</;
  my ($q) = $xml =~ /<Hsp_qseq>([^<]*)</;
  $q //= '';
  $q =~ s/-//g;
  $qseq = ('X' x (($from // 1) - 1)) . $q;
  $qseq .= 'X' x ($len - length($qseq)) if $len > length($qseq);
}
print ">$query\n$qseq\n";
my %seen;
foreach my $h (@hits) {
  (my $name = $h->{id}) =~ s/\s.*//;
  $name .= '_' . $seen{$name} if $seen{$name}++;
  print ">$name\n$h->{row}\n";
}
