#pragma once

#include <QSqlDatabase>
#include <QVariantList>

// How a row about to be imported stands to the register: a workbook imported again after a
// refused row was fixed brings rows the register already holds value for value.
namespace RegisteredRow {

enum class State { Absent, Same, Different };

// values: PersonRow::values, texts and dates possibly BulkStatement::encoded.
State compare(const QSqlDatabase& db, const QVariantList& values);
// values against the stored row's values (PersonRow::columns(), in that order).
bool same(const QVariantList& values, const QVariantList& stored);
// The stored rows of these keys, each as PersonRow::columns() in order, by key.
QHash<qint64, QVariantList> stored(const QSqlDatabase& db, const QList<qint64>& keys);

}  // namespace RegisteredRow
