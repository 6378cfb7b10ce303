#pragma once

#include <QDate>
#include <QList>
#include <QString>

// The characters a cell holds at most (Excel's own limit). Readers keep one more of a longer
// text, so that it is known to be longer without being held whole.
inline constexpr qsizetype kMaxCellText = 32767;

// One cell of a worksheet as the import sees it.
struct SheetCell {
  enum class Kind : quint8 { Empty, Text, Number, Date, Boolean, Error };

  Kind kind = Kind::Empty;
  // The cell's text: a text as it stands, a number as its shortest exact decimal text
  // (35, 13800000000), a date in the short date form (2006-12-8), TRUE/FALSE, #N/A...
  QString text;
  QDate date;  // Date only

  bool isEmpty() const { return kind == Kind::Empty; }
};

// One sheet row: its index in the sheet (0 = the first row) and its cells by position.
// Cells past the last one holding a value are not stored.
struct SheetRow {
  int index = 0;
  QList<SheetCell> cells;

  SheetCell cell(int position) const {
    return position < cells.size() ? cells.at(position) : SheetCell{};
  }
};

// A worksheet's rows that hold any value, in sheet order.
struct Sheet {
  QString name;
  QList<SheetRow> rows;
  int columnCount = 0;  // one past the rightmost column holding a value
};

// What a sheet read row by row turned out to be once its end was reached.
struct SheetStreamEnd {
  int columnCount = 0;  // as Sheet::columnCount
  // False when a row came before one already passed or was split: rows may legally come in
  // any order, and then the rows handed on are not the sheet's rows.
  bool inOrder = true;
};
