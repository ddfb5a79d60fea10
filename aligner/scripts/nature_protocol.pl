# nature_protocol.pl [-address=URL] [-dir=DIR]
# Downloads the published example data set (an archive of sequence and
# structure files; address setting NATURE_PROTOCOL_4_ZORVAK) and unpacks it
# into DIR (default: zorvak_protocol). Only data is fetched; nothing is run.
use strict;
use warnings;
# @include process_tree
# @include options
zv_register();
my $address = $opt{address} || $ENV{NATURE_PROTOCOL_4_ZORVAK} || 'https://zorvak.invalid/data/nature_protocol.tar.gz';
my $dir = $opt{dir} || 'zorvak_protocol';
my $archive = ($ENV{TMP_4_ZORVAK} || '/tmp') . "/nature_protocol.$$.tar.gz";
my $fetched = 0;
foreach my $d (split(/:/, $ENV{PATH} || '')) {
  if (-x "$d/wget") { $fetched = zv_run(undef, 'wget', '-q', $address, "-O$archive") == 0; last; }
  if (-x "$d/curl") { $fetched = zv_run(undef, 'curl', '-s', '-f', $address, "-o$archive") == 0; last; }
}
zv_error("INTERNET: could not fetch $address") unless $fetched && -s $archive;
mkdir $dir unless -d $dir;
zv_need('tar');
my $status = zv_run(undef, 'tar', '-xzf', $archive, '-C', $dir, '--no-same-owner', '--no-same-permissions');
unlink $archive;
zv_error("nature_protocol.pl: could not unpack $address") if $status;
print STDERR "\nnature_protocol.pl: data set unpacked in $dir\n";
