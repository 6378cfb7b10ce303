#!/usr/bin/perl
# Writes a CSV of persons (UTF-8, header first, RFC 4180 quoting) as an Excel 97-2003 workbook
# with the sheet T_PERSON, the way a clerk's workbook comes: every cell a text, dates as
# yyyy-M-d, remarks of several lines kept whole.
use strict;
use warnings;
use Spreadsheet::WriteExcel;
use Encode qw(decode);

# The cells of one record; a quoted field may hold commas, doubled quotes and line breaks.
sub cells_of {
  my ($record) = @_;
  my @cells;
  while ($record =~ /\G(?:"((?:[^"]|"")*)"|([^,"]*))(,|\z)/gs) {
    push @cells, defined $1 ? ($1 =~ s/""/"/gr) : $2;
    last if $3 eq '';
  }
  return @cells;
}

my ($csv, $xls) = @ARGV;
open(my $in, '<', $csv) or die "cannot read $csv: $!";
my $book = Spreadsheet::WriteExcel->new($xls) or die "cannot write $xls: $!";
my $sheet = $book->add_worksheet('T_PERSON');
my $row = 0;
while (my $record = <$in>) {
  # A record goes on while a quoted field is open (an odd number of quotes so far).
  while (($record =~ tr/"//) % 2 && !eof($in)) { $record .= <$in>; }
  chomp $record;
  my @cells = cells_of(decode('UTF-8', $record));
  for my $col (0 .. $#cells) {
    my $value = $cells[$col];
    next if $value eq '';
    if ($col == 0 && $row > 0) { $sheet->write_number($row, $col, $value); }
    else { $sheet->write_string($row, $col, $value); }
  }
  $row++;
}
$book->close();
