#pragma once

#include <QString>
#include <QStringList>

// A lookup table: a key 编号 the database assigns, and the text columns the clerk edits.
struct LookupTable {
  QString name;             // lower-case table name
  QStringList textColumns;  // in the order of the window's boxes

  static LookupTable certificateTypes();
  static LookupTable titles();
};
