#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "import/SheetCell.h"

// Identity numbers of sheet rows worth a second look, which still do not stop an import: a
// number that fails the check where 证件类型 is 身份证, and a number an earlier row of the same
// sheet already has (also in its other form: 15 or 18 characters, x or X).
namespace IdentityWarnings {

struct Warning {
  int sheetRow = 0;  // as the sheet numbers its rows (the header is row 1)
  int position = 0;  // sheet column, 0 = A
  QString reason;

  bool operator==(const Warning&) const = default;
};

// The sheet positions of 证件类型 and 证件号码.
constexpr int kTypePosition = 16;
constexpr int kNumberPosition = 17;

// The warnings of rows taken one at a time, in sheet order, keeping only each number seen.
class Collector {
 public:
  void take(const SheetRow& row);
  const QList<Warning>& warnings() const { return warnings_; }

 private:
  QList<Warning> warnings_;
  QHash<QString, int> firstRowOf_;
};

// The warnings for the rows after the header, in sheet order.
QList<Warning> of(const QList<SheetRow>& rows);

}  // namespace IdentityWarnings
