/*
 * Reads a SQLite file directly through the C API, read-only, to answer questions about it without
 * a Qt connection. These are its tables with their columns, a table's row count, user_version, and
 * whether it uses write-ahead logging. Each query is prepared with prepare, which turns SQLite
 * errors into std::runtime_error. Statements are finalized by the Statement unique_ptr when they
 * go out of scope.
 */
#include "backup/RegisterFile.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace {

struct Finalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

}  // namespace

RegisterFile::RegisterFile(const QString& path) : path_(path) {
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  // db_ takes the handle before the code is checked, because SQLite can return a handle even when
  // the open fails.
  db_.reset(raw);
  if (code != SQLITE_OK)
    throw std::runtime_error(
        QStringLiteral("无法读取数据库%1：%2")
            .arg(QDir::toNativeSeparators(path), QString::fromUtf8(sqlite3_errstr(code)))
            .toStdString());
  // Reads wait up to 10 s for another writer's lock instead of failing at once with SQLITE_BUSY.
  sqlite3_busy_timeout(db_.get(), 10000);
}

namespace {

Statement prepare(sqlite3* db, const QString& path, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    // SQLite opens files lazily, so a file that is not a database is only detected here, at the
    // first prepare.
    const QString reason = sqlite3_errcode(db) == SQLITE_NOTADB
                               ? QStringLiteral("不是数据库文件")
                               : QString::fromUtf8(sqlite3_errmsg(db));
    throw std::runtime_error(QStringLiteral("无法读取数据库%1：%2")
                                 .arg(QDir::toNativeSeparators(path), reason)
                                 .toStdString());
  }
  return Statement(raw);
}

QString textAt(sqlite3_stmt* statement, int column) {
  // A NULL column gives a null pointer, which becomes an empty QString.
  return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
}

}  // namespace

QMap<QString, QStringList> RegisterFile::tables() const {
  QMap<QString, QStringList> found;
  // The escaped underscore keeps SQLite's own sqlite_ tables out while still listing a table such
  // as "sqliteX".
  const Statement names = prepare(db_.get(), path_,
                                  "SELECT name FROM sqlite_schema WHERE type = 'table' AND "
                                  "name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
  const Statement columns = prepare(db_.get(), path_, "SELECT name FROM pragma_table_info(?)");
  while (sqlite3_step(names.get()) == SQLITE_ROW) {
    // The name is copied because the column text is invalid after the next step.
    const QByteArray name =
        QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(names.get(), 0)));
    QStringList list;
    sqlite3_bind_text(columns.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(columns.get()) == SQLITE_ROW) list << textAt(columns.get(), 0);
    sqlite3_reset(columns.get());
    // The key is lower-cased, so "T_PERSON" is found as "t_person", while column names keep their
    // case.
    found.insert(QString::fromUtf8(name).toLower(), list);
  }
  return found;
}

qint64 RegisterFile::rows(const QString& table) const {
  // The name comes from the file's own list of tables, quoted as an identifier.
  QString quoted = table;
  // Doubling quotes keeps the name one identifier: a"b becomes "a""b".
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  const QByteArray sql = QStringLiteral("SELECT count(*) FROM \"%1\"").arg(quoted).toUtf8();
  const Statement count = prepare(db_.get(), path_, sql.constData());
  return sqlite3_step(count.get()) == SQLITE_ROW ? sqlite3_column_int64(count.get(), 0) : 0;
}

int RegisterFile::userVersion() const {
  const Statement version = prepare(db_.get(), path_, "PRAGMA user_version");
  // A file that never set user_version reads as 0.
  return sqlite3_step(version.get()) == SQLITE_ROW ? sqlite3_column_int(version.get(), 0) : 0;
}

bool RegisterFile::isWriteAheadLogged() const {
  const Statement mode = prepare(db_.get(), path_, "PRAGMA journal_mode");
  // journal_mode is returned as text, so "wal" is compared without regard to case.
  return sqlite3_step(mode.get()) == SQLITE_ROW &&
         textAt(mode.get(), 0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
}
