# wublast.pl -program=blastp -database=DB -sequence=FILE|TEXT -outfile=FILE [-email=ADDRESS]
# Client of the WU-BLAST web service (address setting WUBLAST_4_ZORVAK).
use strict;
use warnings;
# @include process_tree
# @include options
# @include rest_client
zv_register();
my $base = $ENV{WUBLAST_4_ZORVAK} || "https://www.ebi.ac.uk/Tools/services/rest/wublast";
my $out = $opt{outfile} || zv_error("wublast.pl: no -outfile");
zv_rest_job($base, $out, $opt{type} || "out", "program=" . ($opt{program} || "blastp"), "database=" . ($opt{database} || "uniprotkb"),
            "stype=protein", "sequence=" . zv_sequence_text());
