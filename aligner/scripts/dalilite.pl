# dalilite.pl -pdb1=FILE -pdb2=FILE -outfile=FILE [-email=ADDRESS]
# Client of the structural-alignment web service (address setting
# DALI_4_ZORVAK): sends two structures, waits, writes the alignment.
use strict;
use warnings;
# @include process_tree
# @include options
# @include rest_client
zv_register();
my $base = $ENV{DALI_4_ZORVAK} || "https://www.ebi.ac.uk/Tools/services/rest/dalilite";
my $out = $opt{outfile} || zv_error("dalilite.pl: no -outfile");
zv_rest_job($base, $out, "aln", "sequence1=" . zv_slurp($opt{pdb1} || ""), "sequence2=" . zv_slurp($opt{pdb2} || ""));
