# blast_xml2fasta_aln.pl [FILE] > FASTA
# Converts a BLAST XML report into a FASTA profile: the query, then every
# hit laid on the query columns.
use strict;
use warnings;
sub zv_error { print STDERR "\n--ERROR: $_[0]\n"; exit 1; }
# @include blast_xml
my $file = shift @ARGV;
if (!defined $file) {
  $file = ($ENV{TMP_4_ZORVAK} || '/tmp') . "/blast_xml.$$";
  open(my $o, '>', $file) or zv_error("cannot write $file");
  print $o $_ while <STDIN>;
  close $o;
}
open(my $in, '<', $file) or zv_error("cannot read $file");
my @lines = <$in>;
close $in;
my $xml = join('', @lines);
my $head = join('', @lines[0 .. ($#lines < 99 ? $#lines : 99)]);
if ($head !~ /EBIApplicationResult|NCBI_BlastOutput/) {
  print STDERR "************ ERROR: Blast Returned an unknown XML Format **********************\n";
  exit 1;
}
my $ebi = $head =~ /EBIApplicationResult/;
my ($query) = $ebi ? $xml =~ /<sequence\b[^>]*\bname="([^"\s]+)/ : $xml =~ /<BlastOutput_query-def>\s*(\S+)/;
my ($qseq) = $xml =~ /<BlastOutput_query-seq>([^<]*)</;
my @hits = zv_blast_xml_hits($file);
$query //= 'query';
my $len = @hits ? length($hits[0]{row}) : 0;
if ($ebi) {
  # the query residues that the pairs show, X elsewhere
  my @q = ('X') x $len;
  while ($xml =~ m{<querySeq\b[^>]*\bstart="(\d+)"[^>]*>\s*([^<\s]*)\s*<}g) {
    my ($from, $q) = ($1, $2);
    $q =~ s/-//g;
    for my $k (0 .. length($q) - 1) { $q[$from - 1 + $k] = substr($q, $k, 1) if $from - 1 + $k < $len; }
  }
  $qseq = join('', @q);
} elsif (!defined $qseq) {
  # the query residues that the hits show, X elsewhere
  my @q = ('X') x $len;
  while ($xml =~ m{<Hsp>(.*?)</Hsp>}gs) {
    my $hsp = $1;
    my ($from) = $hsp =~ /<Hsp_query-from>(\d+)</;
    my ($q) = $hsp =~ /<Hsp_qseq>([^<]*)</;
    next unless $from && defined $q;
    $q =~ s/-//g;
    for my $k (0 .. length($q) - 1) { $q[$from - 1 + $k] = substr($q, $k, 1) if $from - 1 + $k < $len; }
  }
  $qseq = join('', @q);
}
print ">$query\n$qseq\n";
my %seen;
foreach my $h (@hits) {
  (my $name = $h->{id}) =~ s/\s.*//;
  $name .= '_' . $seen{$name} if $seen{$name}++;
  print ">$name\n$h->{row}\n";
}
