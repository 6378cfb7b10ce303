#include "desks/PausedImport.h"

#include <QThread>
#include <exception>

#include "data/Database.h"
#include "data/SqlQuery.h"

PausedImport::PausedImport(DatabaseLocation location, int firstKey, int lastKey, Source source,
                           const QString& numberPrefix) {
  thread_.reset(QThread::create([this, location, firstKey, lastKey, source, numberPrefix] {
    const QString name = QStringLiteral("importing desk");
    bool paused = false;
    const auto pause = [&](int, int) {
      if (paused) return;
      paused = true;
      halfWay_.release();
      resumed_.acquire();
    };
    const QString person = QStringLiteral("甲");
    try {
      const QSqlDatabase db = Database::open(location, name);
      if (Database::isPostgres(db))
        backend_ = Sql::scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toInt();
      if (source == Source::WholeSheet)
        result_ = PersonImporter::importRows(
            db, personRows(firstKey, lastKey, person, numberPrefix), pause);
      else
        result_ =
            PersonImporter::importWorkbook(db, personCsv(firstKey, lastKey, person, numberPrefix),
                                           QStringLiteral("persons.csv"), pause);
    } catch (const std::exception& failure) {
      error_ = QString::fromUtf8(failure.what());
    }
    if (!paused) halfWay_.release();
    Database::close(name);
  }));
  thread_->start();
  halfWay_.acquire();
}

PausedImport::~PausedImport() {
  resume();
}

void PausedImport::resume() {
  if (!thread_) return;
  resumed_.release();
  thread_->wait();
  thread_.reset();
}

QList<SheetRow> personRows(int firstKey, int lastKey, const QString& name,
                           const QString& numberPrefix) {
  static constexpr int kNumberColumn = 17;  // R
  QList<SheetRow> rows;
  for (int key = firstKey; key <= lastKey; ++key) {
    SheetRow row;
    row.index = int(rows.size()) + 1;
    row.cells = {SheetCell{SheetCell::Kind::Number, QString::number(key), {}},
                 SheetCell{SheetCell::Kind::Text, name, {}}};
    if (!numberPrefix.isEmpty()) {
      row.cells.resize(kNumberColumn + 1);
      row.cells[kNumberColumn] = {
          SheetCell::Kind::Text, numberPrefix + QString::number(row.index), {}};
    }
    rows << row;
  }
  return rows;
}

QByteArray personCsv(int firstKey, int lastKey, const QString& name, const QString& numberPrefix) {
  QByteArray csv =
      "编号,人员姓名,人员性别,人员年龄,出生年月,前工作单位,人员职称,下岗时间,下岗原因,所在城市,"
      "所在区,详细地址,邮政编码,家庭电话,手机,登记时间,证件类型,证件号码,是否办理,备注\n";
  for (int key = firstKey; key <= lastKey; ++key) {
    const QByteArray number = numberPrefix.isEmpty()
                                  ? QByteArray()
                                  : (numberPrefix + QString::number(key - firstKey + 1)).toUtf8();
    csv += QByteArray::number(key) + ',' + name.toUtf8() + QByteArray(16, ',') + number + ",,\n";
  }
  return csv;
}
