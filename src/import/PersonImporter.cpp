#include "import/PersonImporter.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "data/AuditLog.h"
#include "data/BulkStatement.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/NameGramWriter.h"
#include "data/NameGrams.h"
#include "data/SqlQuery.h"
#include "data/StatisticsCountWriter.h"
#include "data/Transaction.h"
#include "import/BatchQueue.h"
#include "import/PersonRow.h"
#include "import/PersonSheet.h"
#include "import/RegisteredRow.h"

namespace PersonImporter {
namespace {

constexpr int kProgressStep = 500;

QString insertStatement() {
  QStringList marks;
  for (qsizetype i = 0; i < PersonRow::columns().size(); ++i) marks << QStringLiteral("?");
  QStringList columns = PersonRow::columns();
  columns.insert(columns.size() - 1, QStringLiteral("是否办理"));
  marks.insert(marks.size() - 1, QStringLiteral("false"));
  // A repeated 编号 inserts nothing instead of failing, so the transaction stays usable
  // on every engine and the rows before it can be committed.
  return QStringLiteral("INSERT INTO t_person(%1) VALUES(%2) ON CONFLICT(编号) DO NOTHING")
      .arg(columns.join(u','), marks.join(u','));
}

// Moves the key sequence past the imported numbers, so persons added later by hand get
// fresh ones. SQLite's AUTOINCREMENT follows explicit keys by itself.
void advanceKeySequence(const QSqlDatabase& db, qint64 largest) {
  if (!Database::isPostgres(db) || largest < 1) return;
  Sql::exec(db,
            QStringLiteral("SELECT setval(s, GREATEST(?, COALESCE(pg_sequence_last_value(s), 0))) "
                           "FROM (SELECT pg_get_serial_sequence('t_person', '编号')::regclass AS "
                           "s) AS sequence"),
            {largest});
}

// One sheet row made ready to store: its values and its name's grams, or the problem that
// keeps it out.
struct ReadyRow {
  int sheetRow = 0;  // as the sheet numbers its rows
  QVariantList values;
  PersonRow::Problem problem;
  QList<QByteArray> nameGrams;
  QByteArray texts;  // where encoded values lie
};

// encode: the values go to the statement in UTF-8 (BulkStatement::encoded).
ReadyRow ready(const SheetRow& row, bool encode = false) {
  static constexpr int kNameValue = 1;  // 人员姓名 follows 编号 in PersonRow::values
  ReadyRow result{row.index + 1, {}, {}, {}, {}};
  result.values = PersonRow::values(row, &result.problem);
  if (result.values.isEmpty()) return result;
  if (encode) {
    result.values = BulkStatement::encoded(std::move(result.values), &result.texts);
    result.nameGrams = NameGrams::encodedOf(result.values.at(kNameValue).toByteArray());
  } else {
    result.nameGrams = NameGrams::encodedOf(result.values.at(kNameValue).toString().toUtf8());
  }
  return result;
}

// Writes the checked rows of one import through one prepared statement: every person row an
// import stores goes through insert(), and finish() comes before the commit.
class PersonWriter {
 public:
  // The name index's trigger is set aside before the statement is prepared, so the statement
  // is prepared once.
  explicit PersonWriter(const QSqlDatabase& db)
      : db_(db), grams_(db), counts_(db), statement_(db, insertStatement()) {}

  bool takesEncoded() const { return statement_.takesEncoded(); }
  const QSqlDatabase& db() const { return db_; }

  // One row made ready (its values BulkStatement::encoded or not); false when its 编号 is
  // taken already. Throws DatabaseError.
  bool insert(const ReadyRow& row) {
    if (statement_.run(row.values) == 0) return false;
    const qint64 key = row.values.first().toLongLong();
    largest_ = std::max(largest_, key);
    grams_.addEncoded(key, row.nameGrams);
    counts_.add(key);
    return true;
  }

  void finish() {
    advanceKeySequence(db_, largest_);
    grams_.finish();
    counts_.finish();
  }

 private:
  const QSqlDatabase& db_;
  NameGramWriter grams_;
  StatisticsCountWriter counts_;
  BulkStatement statement_;
  qint64 largest_ = 0;
};

struct Outcome {
  std::optional<ImportRefusal> refusal;
  bool skipped = false;           // in the register already, value for value
  bool failedInDatabase = false;  // the transaction had to be abandoned
};

// Stores one row after `before` others were stored and `skipped` passed over, or says why it
// was not stored; a row the register holds as it stands is passed over while nothing was
// stored yet.
Outcome store(PersonWriter& writer, const ReadyRow& row, int before, int skipped) {
  if (row.values.isEmpty())
    return {ImportRefusal{row.sheetRow, row.problem.position, row.problem.reason, before, skipped}};
  try {
    if (writer.insert(row)) return {};
  } catch (const DatabaseError& error) {
    if (error.kind() == DatabaseError::Kind::ConnectionLost) throw;
    // PostgreSQL abandons the whole transaction after a failed statement.
    return {
        ImportRefusal{row.sheetRow, -1, QStringLiteral("数据库拒绝了此行（%1）").arg(error.text()),
                      before, skipped},
        false, true};
  }
  if (before == 0 && RegisteredRow::compare(writer.db(), row.values) == RegisteredRow::State::Same)
    return {std::nullopt, true};
  return {ImportRefusal{row.sheetRow, 0,
                        QStringLiteral("编号%1已存在").arg(row.values.first().toLongLong()), before,
                        skipped}};
}

void logImport(const QSqlDatabase& db, const QString& fileName, int imported) {
  if (imported > 0)
    AuditLog(db).record(AuditLog::kImported, fileName, QStringLiteral("%1行").arg(imported));
}

struct Attempt {
  int imported = 0;
  int skipped = 0;
  Outcome outcome;
};

// Inserts rows[0, limit) in one transaction; commits the rows before a refusal.
Attempt attempt(const QSqlDatabase& db, const QList<SheetRow>& rows, int limit,
                const Progress& progress, const QString& fileName) {
  Attempt result;
  Transaction transaction(db);
  PersonWriter writer(db);
  for (int i = 0; i < limit; ++i) {
    result.outcome = store(writer, ready(rows.at(i)), result.imported, result.skipped);
    if (result.outcome.failedInDatabase) return result;
    if (result.outcome.refusal) break;
    if (result.outcome.skipped)
      ++result.skipped;
    else
      ++result.imported;
    if (progress && (i + 1) % kProgressStep == 0) progress(i + 1, limit);
  }
  writer.finish();
  logImport(db, fileName, result.imported);
  transaction.commit();
  return result;
}

// Reads the person sheet on a thread of its own while the calling thread stores, handing the
// rows on ready to store a batch at a time; the sheet is never held whole. The thread only
// reads the file's bytes, never the database, and ends before this object does.
class SheetReading {
 public:
  // What the reading found once it reached the sheet's end.
  struct End {
    bool inOrder = true;  // see PersonSheet::stream
    int rows = 0;         // the rows after the header, those not handed on included
  };

  SheetReading(const QByteArray& file, const QString& fileName, bool encode)
      : file_(file), fileName_(fileName), encode_(encode) {
    thread_ = std::thread([this] { read(); });
  }
  ~SheetReading() {
    queue_.cancel();
    thread_.join();
  }
  SheetReading(const SheetReading&) = delete;
  SheetReading& operator=(const SheetReading&) = delete;

  // The next rows; false at the sheet's end. After a refused row no more rows come.
  bool next(std::vector<ReadyRow>& batch) { return queue_.pop(batch); }
  // The rows the sheet says it holds; 0 while unknown.
  int expected() const { return expected_; }
  // Once next() returned false: throws the ImportError that stopped the reading, if any.
  End end() const {
    if (const std::exception_ptr error = queue_.error()) std::rethrow_exception(error);
    return end_;
  }

 private:
  struct Cancelled {};

  void read() {
    try {
      std::vector<ReadyRow> batch;
      bool refused = false;
      end_.inOrder = PersonSheet::stream(
          file_, fileName_,
          [&](SheetRow&& row) {
            ++end_.rows;
            // The rest is read only for damage that would refuse the whole workbook.
            if (refused) return;
            ReadyRow next = ready(row, encode_);
            refused = next.values.isEmpty();
            batch.push_back(std::move(next));
            if (batch.size() == kBatchRows) handOn(batch);
          },
          [&](int rows) { expected_ = rows; });
      handOn(batch);
      queue_.close();
    } catch (...) {
      queue_.close(std::current_exception());
    }
  }

  void handOn(std::vector<ReadyRow>& batch) {
    if (batch.empty()) return;
    if (!queue_.push(std::exchange(batch, {}))) throw Cancelled{};
    batch.reserve(kBatchRows);
  }

  static constexpr size_t kBatchRows = 256;

  const QByteArray file_;
  const QString fileName_;
  const bool encode_;
  BatchQueue<ReadyRow> queue_{8};
  std::atomic<int> expected_ = 0;
  End end_;  // the thread's until it closes the queue
  std::thread thread_;
};

}  // namespace

ImportResult importRows(const QSqlDatabase& db, const QList<SheetRow>& rows,
                        const Progress& progress, const QString& fileName) {
  int limit = int(rows.size());
  std::optional<ImportRefusal> refused;
  // After a statement the database refused, the rows before it are written again in a fresh
  // transaction; each round ends earlier, so this ends.
  while (true) {
    const Attempt result = attempt(db, rows, limit, progress, fileName);
    if (result.outcome.refusal) refused = result.outcome.refusal;
    if (result.outcome.failedInDatabase) {
      limit = result.outcome.refusal->importedBefore + result.outcome.refusal->skippedBefore;
      continue;
    }
    if (progress) progress(result.imported + result.skipped, int(rows.size()));
    return ImportResult{result.imported, result.skipped, refused};
  }
}

ImportResult importFile(const QSqlDatabase& db, const QString& path, const Progress& progress) {
  return importWorkbook(db, PersonSheet::readFile(path), QFileInfo(path).fileName(), progress);
}

ImportResult importWorkbook(const QSqlDatabase& db, const QByteArray& file, const QString& fileName,
                            const Progress& progress) {
  {
    Transaction transaction(db);
    PersonWriter writer(db);
    SheetReading reading(file, fileName, writer.takesEncoded());
    Outcome outcome;
    int imported = 0;
    int skipped = 0;
    int handedOn = 0;
    std::vector<ReadyRow> batch;
    // Whatever stops the storing, the sheet is read to its end: damage there refuses it all.
    while (reading.next(batch)) {
      handedOn += int(batch.size());
      for (const ReadyRow& row : batch) {
        if (outcome.refusal) break;
        outcome = store(writer, row, imported, skipped);
        if (outcome.refusal) break;
        if (outcome.skipped)
          ++skipped;
        else
          ++imported;
        if (progress && (imported + skipped) % kProgressStep == 0)
          progress(imported + skipped, std::max(reading.expected(), handedOn));
      }
    }
    const SheetReading::End end = reading.end();
    if (end.inOrder && !outcome.failedInDatabase) {
      writer.finish();
      logImport(db, fileName, imported);
      transaction.commit();
      if (progress) progress(imported + skipped, end.rows);
      return ImportResult{imported, skipped, outcome.refusal};
    }
  }
  // Rows out of order, or a row the database refused: the rows are taken again from the whole
  // sheet, which the retry needs anyway.
  return importRows(db, PersonSheet::fromBytes(file, fileName), progress, fileName);
}

}  // namespace PersonImporter

QString ImportRefusal::text() const {
  const QString where =
      position >= 0
          ? QStringLiteral("工作表第%1行%2：").arg(sheetRow).arg(PersonRow::columnLabel(position))
          : QStringLiteral("工作表第%1行：").arg(sheetRow);
  QString text = where + reason +
                 QStringLiteral("。\n导入在此停止：此前的%1行已导入，此行及以后各行没有导入。")
                     .arg(importedBefore);
  if (skippedBefore > 0)
    text += QStringLiteral("\n此前另有%1行与登记簿中的人员完全相同，已跳过。").arg(skippedBefore);
  return text;
}
