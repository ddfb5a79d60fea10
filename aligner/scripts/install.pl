# install.pl PROGRAM [-plugins=DIR] [-from=PATH] [-clean]
# Installs an outside program into the plugins directory (PLUGINS_4_ZORVAK).
# Nothing is downloaded: the program is copied from a file the user names
# with -from (or found on the PATH); without one, the script says how to
# install it and reports the program as missing.
use strict;
use warnings;
use File::Copy qw(copy);
# @include process_tree
# @include options
zv_register();
my $program = $opt{args} ? $opt{args}[0] : undef;
zv_error("install.pl: no program named") unless defined $program && $program =~ /^[\w.+-]+$/;
my $plugins = $opt{plugins} || $ENV{PLUGINS_4_ZORVAK} || (($ENV{HOME} || '.') . '/.zorvak/plugins');
$plugins =~ s{/+$}{};
my $from = $opt{from};
if (!$from) {
  foreach my $dir (split(/:/, $ENV{PATH} || '')) {
    next if $dir eq '' || $dir eq $plugins;
    if (-x "$dir/$program" && !-d "$dir/$program") { $from = "$dir/$program"; last; }
  }
}
if (!$from || !-f $from) {
  print STDERR "\ninstall.pl: $program is not installed on this system.\n";
  print STDERR "Install it with the package manager of your system, or run\n";
  print STDERR "  install.pl $program -from=<path of the program>\n";
  zv_error("PG_NOT_INSTALLED: $program");
}
if (!-d $plugins) { mkdir($plugins, 0700) or zv_error("install.pl: cannot create $plugins"); }
my $target = "$plugins/$program";
copy($from, $target) or zv_error("install.pl: could not copy $from to $target");
chmod(0755, $target) or zv_error("install.pl: could not make $target executable");
print STDERR "\ninstall.pl: $program installed in $plugins\n";
