# wublast_lwp.pl -program=blastp -database=DB -sequence=FILE|TEXT -outfile=FILE [-type=xml] [-email=ADDRESS]
# REST client of the WU-BLAST web service (address setting WUBLAST_4_ZORVAK).
use strict;
use warnings;
# @include process_tree
# @include options
# @include rest_client
zv_register();
my $base = $ENV{WUBLAST_4_ZORVAK} || "https://www.ebi.ac.uk/Tools/services/rest/wublast";
my $out = $opt{outfile} || zv_error("wublast_lwp.pl: no -outfile");
zv_rest_job($base, $out, $opt{type} || "xml", "program=" . ($opt{program} || "blastp"), "database=" . ($opt{database} || "uniprotkb"),
            "stype=" . ($opt{stype} || "protein"), "sequence=" . zv_sequence_text());
