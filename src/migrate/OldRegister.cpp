/*
 * Reads the five old tables from an AccessFile into an OldRegister, matching table and column
 * names to Schema's without regard to case, and converts single values for the planner. read first
 * resolves every table and sums its rows, so a missing table fails before any row is read and
 * progress has a total; it then reads Schema's columns in Schema's order and lists the file's
 * other columns as ignored. readApart runs read in another process through ApartReading and brings
 * the result back serialized with QDataStream, turning a reader that fails into a MigrationError.
 */
#include "migrate/OldRegister.h"

#include <QDataStream>
#include <QFileInfo>
#include <cmath>

#include "data/Schema.h"
#include "migrate/AccessFile.h"
#include "migrate/ApartReading.h"
#include "migrate/MigrationError.h"

namespace {

// The file's spelling of `name` among `names`, matched without regard to letter case.
QString spelled(const QStringList& names, const QString& name) {
  // The first match wins; an empty result means the name is absent.
  for (const QString& candidate : names)
    if (candidate.compare(name, Qt::CaseInsensitive) == 0) return candidate;
  return {};
}

}  // namespace

OldRegister OldRegister::read(const AccessFile& file, const Progress& progress) {
  OldRegister result;
  result.fileName = file.fileName();
  const QStringList tables = file.tables();
  // targets pairs with Schema::tables() by index, so the first five Schema tables are taken to be
  // the persons', levels', types', favours' and users' tables in this order.
  QList<TableRows*> targets = {&result.persons, &result.levels, &result.types, &result.favours,
                               &result.users};
  QStringList fileTables;
  qint64 total = 0;
  for (qsizetype i = 0; i < targets.size(); ++i) {
    const Schema::Table& schema = Schema::tables().at(i);
    const QString table = spelled(tables, schema.name);
    if (table.isEmpty()) {
      // When even t_person is missing and no Schema table appears in a file that has tables, the
      // file is refused as foreign; a file with no tables at all gets the missing-table message
      // instead.
      if (i == 0 && !tables.isEmpty() &&
          std::none_of(Schema::tables().begin(), Schema::tables().end(),
                       [&](const Schema::Table& t) { return !spelled(tables, t.name).isEmpty(); }))
        throw MigrationError(QStringLiteral("%1 中没有旧版程序的表（t_person、t_level、t_type、"
                                            "t_favour、t_user），不是它的数据库")
                                 .arg(file.fileName()));
      throw MigrationError(QStringLiteral("%1 中缺少表 %2").arg(file.fileName(), schema.name));
    }
    fileTables << table;
    total += file.rowCountOf(table);
  }
  qint64 done = 0;
  for (qsizetype i = 0; i < targets.size(); ++i) {
    TableRows& target = *targets[i];
    const Schema::Table& schema = Schema::tables().at(i);
    target.name = schema.name;
    target.columns = schema.columns;
    const QStringList fileColumns = file.columnsOf(fileTables.at(i));
    QStringList wanted;
    // wanted holds the file's own spellings in Schema's column order, so every row read has
    // Velmora's column count and order whatever order the file keeps.
    for (const QString& column : schema.columns) {
      const QString found = spelled(fileColumns, column);
      if (found.isEmpty())
        throw MigrationError(QStringLiteral("%1 的表 %2 中缺少列 %3")
                                 .arg(file.fileName(), fileTables.at(i), column));
      wanted << found;
    }
    for (const QString& column : fileColumns)
      if (!wanted.contains(column)) target.ignored << column;
    file.read(fileTables.at(i), wanted, [&](const QVariantList& values) {
      target.rows << values;
      // done runs across all five tables, so progress fires at each thousandth row overall, and
      // once more with the total at the end.
      if (progress && ++done % 1000 == 0) progress(done, total);
    });
  }
  if (progress) progress(total, total);
  return result;
}

QDate OldRegister::dateOf(const QVariant& value) {
  if (value.isNull()) return {};
  if (value.typeId() == QMetaType::QString) return {};
  // Any other value is read as a day number; one that is not finite or lies beyond ten million
  // days either way gives an invalid date.
  const double days = value.toDouble();
  // Access counts days from 1899-12-30; a time of day is the fraction, which a date drops.
  // Before that day the whole part counts back and the fraction still runs forward.
  if (!std::isfinite(days) || std::fabs(days) > 1e7) return {};
  // trunc moves toward zero, so 2.75 gives 1900-01-01 and -1.5 gives 1899-12-29.
  const qint64 whole = qint64(std::trunc(days));
  return QDate(1899, 12, 30).addDays(whole);
}

QString OldRegister::textOf(const QVariant& value) {
  // Null becomes empty text, so text columns never carry Null into the plan.
  if (value.isNull()) return QStringLiteral("");
  // Fifteen significant digits print 45.0 as "45" and 0.1 as "0.1" rather than the double's full
  // expansion.
  if (value.typeId() == QMetaType::Double) return QString::number(value.toDouble(), 'g', 15);
  return value.toString();
}

namespace {

// The first byte the reading process writes: Read followed by the file name and tables, or Refused
// followed by the message.
enum class Answer : qint8 { Read, Refused };

QDataStream& operator<<(QDataStream& stream, const OldRegister::TableRows& table) {
  return stream << table.name << table.columns << table.ignored << table.rows;
}

QDataStream& operator>>(QDataStream& stream, OldRegister::TableRows& table) {
  return stream >> table.name >> table.columns >> table.ignored >> table.rows;
}

}  // namespace

OldRegister OldRegister::readApart(const QString& path) {
  const QString fileName = QFileInfo(path).fileName();
  // Only MigrationError is caught inside; no bytes back from ApartReading is reported below as a
  // damaged file, with the same message as a stream that does not read cleanly.
  const std::optional<QByteArray> bytes = ApartReading::run([&] {
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    OldRegister old;
    try {
      const AccessFile file(path);
      old = read(file);
    } catch (const MigrationError& error) {
      stream << qint8(Answer::Refused) << error.message();
      return out;
    }
    stream << qint8(Answer::Read) << old.fileName;
    // Tables go out in tables() order, which the read chain below repeats field for field;
    // changing one order without the other misreads the stream.
    for (const TableRows* table : old.tables()) stream << *table;
    return out;
  });
  if (!bytes)
    throw MigrationError(QStringLiteral("%1 已损坏，无法读取：读取其中的页面时出错").arg(fileName));
  QDataStream stream(*bytes);
  qint8 answer = 0;
  stream >> answer;
  if (Answer(answer) == Answer::Refused) {
    QString message;
    stream >> message;
    throw MigrationError(message);
  }
  OldRegister old;
  stream >> old.fileName >> old.persons >> old.levels >> old.types >> old.favours >> old.users;
  // A short or garbled stream leaves the status not Ok and is refused as damaged.
  if (stream.status() != QDataStream::Ok)
    throw MigrationError(QStringLiteral("%1 已损坏，无法读取：读取其中的页面时出错").arg(fileName));
  return old;
}
