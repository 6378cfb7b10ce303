#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The committed fixture workbooks (tests/fixtures).
namespace Fixtures {

QString path(const QString& name);
QByteArray bytes(const QString& name);

// A cell record of a fixture's worksheet, to change in place.
struct CellRecord {
  enum Type : quint16 { Number = 0x0203, SharedText = 0x00FD };
  Type type;
  int row = 0;
  int column = 0;
  char* value = nullptr;  // after row, column and format: an index into the shared texts, or a
                          // double
};

// The fixture with change applied to each of its shared-text and number cell records (row and
// column are written back). The fixtures keep their workbook stream in one run of the file, so
// the records are found by their headers.
QByteArray withCells(const QString& name, const std::function<void(CellRecord&)>& change);

}  // namespace Fixtures
