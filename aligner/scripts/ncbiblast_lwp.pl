# ncbiblast_lwp.pl -program=blastp -database=DB -sequence=FILE|TEXT -outfile=FILE [-type=xml] [-email=ADDRESS]
# REST client of the NCBI BLAST web service (address setting NCBIBLAST_4_ZORVAK).
use strict;
use warnings;
# @include process_tree
# @include options
# @include rest_client
zv_register();
my $base = $ENV{NCBIBLAST_4_ZORVAK} || "https://www.ebi.ac.uk/Tools/services/rest/ncbiblast";
my $out = $opt{outfile} || zv_error("ncbiblast_lwp.pl: no -outfile");
zv_rest_job($base, $out, $opt{type} || "xml", "program=" . ($opt{program} || "blastp"), "database=" . ($opt{database} || "uniprotkb"),
            "stype=" . ($opt{stype} || "protein"), "sequence=" . zv_sequence_text());
