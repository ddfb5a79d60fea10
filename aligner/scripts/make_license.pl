# make_license.pl -program P -author A -institute I -email E [-date D] [-type c|perl|txt]
# Fills the notice template and wraps it as comments of the requested type.
use strict;
use warnings;
my %v = (program => 'PROGRAM', author => 'AUTHOR', institute => 'INSTITUTE', email => 'EMAIL',
         date => scalar(localtime()), type => 'txt');
while (@ARGV) {
  my $opt = shift @ARGV;
  $opt =~ s/^-// or die "make_license.pl: unknown argument $opt\n";
  die "make_license.pl: unknown option -$opt\n" unless exists $v{$opt};
  $v{$opt} = shift @ARGV;
}
my @text = (
  "$v{program}",
  "Copyright (C) $v{date} $v{author}, $v{institute}",
  "Contact: $v{email}",
  "",
  "This program is distributed in the hope that it will be useful,",
  "but WITHOUT ANY WARRANTY; without even the implied warranty of",
  "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.",
);
if ($v{type} eq 'c') { print "/*\n", map({ " * $_\n" } @text), " */\n"; }
elsif ($v{type} eq 'perl') { print map({ "# $_\n" } @text); }
else { print map({ "$_\n" } @text); }
