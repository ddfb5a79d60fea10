# blastpgp.pl -mode=psiblast|phiblast -database=DB -sequence=FILE|TEXT -outfile=FILE [-pattern=P] [-email=ADDRESS]
# Client of the PSI-BLAST and PHI-BLAST web service (address setting PSIBLAST_4_ZORVAK).
use strict;
use warnings;
# @include process_tree
# @include options
# @include rest_client
zv_register();
my $base = $ENV{PSIBLAST_4_ZORVAK} || "https://www.ebi.ac.uk/Tools/services/rest/psiblast";
my $out = $opt{outfile} || zv_error("blastpgp.pl: no -outfile");
my @extra = $opt{pattern} ? ("pattern=$opt{pattern}") : ();
zv_rest_job($base, $out, $opt{type} || "out", "database=" . ($opt{database} || "uniprotkb"), "sequence=" . zv_sequence_text(), @extra);
