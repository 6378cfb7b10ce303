#!/usr/bin/perl
# Writes a CSV of persons (UTF-8, header first) as an Excel 97-2003 workbook with the sheet
# T_PERSON, the way a clerk's workbook comes: every cell a text, dates as yyyy-M-d.
use strict;
use warnings;
use Spreadsheet::WriteExcel;
use Encode qw(decode);

my ($csv, $xls) = @ARGV;
open(my $in, '<', $csv) or die "cannot read $csv: $!";
my $book = Spreadsheet::WriteExcel->new($xls) or die "cannot write $xls: $!";
my $sheet = $book->add_worksheet('T_PERSON');
my $row = 0;
while (my $line = <$in>) {
  chomp $line;
  my @cells = split /,/, decode('UTF-8', $line), -1;
  for my $col (0 .. $#cells) {
    my $value = $cells[$col];
    next if $value eq '';
    if ($col == 0 && $row > 0) { $sheet->write_number($row, $col, $value); }
    else { $sheet->write_string($row, $col, $value); }
  }
  $row++;
}
$book->close();
