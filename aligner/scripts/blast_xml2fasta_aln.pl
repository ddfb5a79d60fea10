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
