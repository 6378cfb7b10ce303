#include "import/PersonImporter.h"

#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "data/AuditLog.h"
#include "data/BulkStatement.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/KeyBlockWriter.h"
#include "data/NameGramWriter.h"
#include "data/NameGrams.h"
#include "data/PostgresCopy.h"
#include "data/RegisterCountWriter.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "import/BatchQueue.h"
#include "import/ImportError.h"
#include "import/ImportLock.h"
#include "import/PersonRow.h"
#include "import/PersonSheet.h"
#include "import/RegisteredRow.h"
#include "import/WorkbookFile.h"

namespace PersonImporter {
namespace {

constexpr int kProgressStep = 500;

// Any allocation can fail on a machine short of memory; the transaction is abandoned by then.
// Whether the engine stopped because the disk (or the server's) is full: SQLite's SQLITE_FULL,
// PostgreSQL's disk_full. That is no fault of a row, and nothing of the import is kept.
bool diskFull(const DatabaseError& error) {
  return error.code() == QLatin1String("13") || error.code() == QLatin1String("53100");
}

// Errors that end the whole import rather than refuse one row.
bool endsImport(const DatabaseError& error) {
  return error.kind() == DatabaseError::Kind::ConnectionLost || diskFull(error);
}

[[noreturn]] void refuseFullDisk() {
  throw ImportError(QStringLiteral("磁盘空间不足，导入未完成，数据库未改动"));
}

QString outOfMemory() {
  return QStringLiteral("内存不足，导入未完成，数据库未改动。");
}

// 是否办理 stands before the last column (备注), and every imported person has it false.
QStringList storedColumns() {
  QStringList columns = PersonRow::columns();
  columns.insert(columns.size() - 1, QStringLiteral("是否办理"));
  return columns;
}

QString insertStatement() {
  QStringList marks;
  for (qsizetype i = 0; i < PersonRow::columns().size(); ++i) marks << QStringLiteral("?");
  const QStringList columns = storedColumns();
  marks.insert(marks.size() - 1, QStringLiteral("false"));
  // A repeated 编号 inserts nothing instead of failing, so the transaction stays usable
  // on every engine and the rows before it can be committed.
  return QStringLiteral("INSERT INTO t_person(%1) VALUES(%2) ON CONFLICT(编号) DO NOTHING")
      .arg(columns.join(u','), marks.join(u','));
}

// Moves the key sequence past the numbers about to be imported, before the first of them is
// written: a person another desk adds by hand meanwhile gets a fresh number at once, instead of
// one of the import's, which would wait for the import and then be refused. The sequence is not
// part of the transaction, so this holds whatever the import does. SQLite's AUTOINCREMENT
// follows explicit keys by itself, and no other desk writes while an import holds the file.
// A number past what the sequence can reach (a register made with 32-bit keys) moves nothing:
// that row will be refused, and the rows stored before it move the sequence at the end.
void reserveKeys(const QSqlDatabase& db, qint64 largest) {
  if (!Database::isPostgres(db) || largest < 1) return;
  Sql::exec(db,
            QStringLiteral("SELECT setval(s, GREATEST(?, COALESCE(pg_sequence_last_value(s), 0))) "
                           "FROM (SELECT pg_get_serial_sequence('t_person', '编号')::regclass AS "
                           "s) AS sequence WHERE ? <= (SELECT seqmax FROM pg_sequence WHERE "
                           "seqrelid = s)"),
            {largest, largest});
}

// One sheet row made ready to store: its values and its name's grams, or the problem that
// keeps it out.
struct ReadyRow {
  int sheetRow = 0;  // as the sheet numbers its rows
  QVariantList values;
  PersonRow::Problem problem;
  QList<QByteArray> nameGrams;
  QByteArray texts;  // where encoded values lie
  QString number;    // 证件号码
  QDate registered;  // 登记时间
  RegisterCountWriter::Counted counted;
};

// encode: the values go to the statement in UTF-8 (BulkStatement::encoded).
ReadyRow ready(const SheetRow& row, bool encode = false) {
  static constexpr int kNameValue = 1;  // 人员姓名 follows 编号 in PersonRow::values
  ReadyRow result{row.index + 1, {}, {}, {}, {}, {}, {}, {}};
  result.values = PersonRow::values(row, &result.problem);
  if (result.values.isEmpty()) return result;
  // PersonRow::values has no 是否办理: an imported person holds no certificate of his own.
  static const RegisterCountWriter::Columns kCounted(PersonRow::columns());
  const RegisterCountWriter::Person person = kCounted.personOf(result.values);
  result.number = person.number;
  result.registered = person.registered;
  result.counted = RegisterCountWriter::countedOf(person);
  if (encode) {
    result.values = BulkStatement::encoded(std::move(result.values), &result.texts);
    result.nameGrams = NameGrams::encodedOf(result.values.at(kNameValue).toByteArray());
  } else {
    result.nameGrams = NameGrams::encodedOf(result.values.at(kNameValue).toString().toUtf8());
  }
  return result;
}

// Writes the checked rows of one import: every person row an import stores goes through
// insert() or copy(), and finish() comes before the commit.
class PersonWriter {
 public:
  // The name index's and the key counts' triggers are set aside before the statement is
  // prepared, so the statement is prepared once.
  explicit PersonWriter(const QSqlDatabase& db)
      : db_(db),
        grams_(db),
        blocks_(db),
        counts_(db),
        statement_(db, insertStatement()),
        copy_(db, QStringLiteral("t_person"), storedColumns()) {}

  bool takesEncoded() const { return statement_.takesEncoded() || copy_.available(); }
  // Whether copy() may be used: PostgreSQL, where a statement a row costs a round trip each.
  bool copies() const { return copy_.available(); }
  const QSqlDatabase& db() const { return db_; }

  // One row made ready (its values BulkStatement::encoded or not); false when its 编号 is
  // taken already. Throws DatabaseError.
  bool insert(const ReadyRow& row) {
    if (statement_.run(row.values) == 0) return false;
    added(row);
    return true;
  }

  // Rows made ready, none of them refused, stored all at once. Throws DatabaseError with none
  // of them stored and the transaction usable, when the database refuses any of them (a 编号
  // taken already among them).
  void copy(const ReadyRow* begin, const ReadyRow* end) {
    static const int kStoredAt = int(storedColumns().indexOf(QStringLiteral("是否办理")));
    Transaction savepoint(db_);
    for (const ReadyRow* row = begin; row != end; ++row) {
      QVariantList values = row->values;
      values.insert(kStoredAt, false);
      copy_.add(values);
    }
    copy_.send();
    savepoint.commit();
    for (const ReadyRow* row = begin; row != end; ++row) added(*row);
  }

  void finish() {
    reserveKeys(db_, largest_);
    grams_.finish();
    blocks_.finish();
    counts_.finish();
  }

 private:
  void added(const ReadyRow& row) {
    const qint64 key = row.values.first().toLongLong();
    largest_ = std::max(largest_, key);
    grams_.addEncoded(key, row.nameGrams);
    blocks_.add(key, row.registered);
    counts_.add(key, row.number, row.counted);
  }

  const QSqlDatabase& db_;
  NameGramWriter grams_;
  KeyBlockWriter blocks_;
  RegisterCountWriter counts_;
  BulkStatement statement_;
  PostgresCopy copy_;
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
    if (endsImport(error)) throw;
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

struct Counts {
  int imported = 0;
  int skipped = 0;
  int done() const { return imported + skipped; }
};

// Stores rows in sheet order until one is refused. Where the writer copies, the rows before the
// first refused one go in at once; when the database refuses that, they are taken back and
// stored one by one, which finds the row it refuses and says why exactly as before.
Outcome storeBatch(PersonWriter& writer, const ReadyRow* begin, const ReadyRow* end,
                   Counts& counts) {
  if (writer.copies()) {
    const ReadyRow* const refused =
        std::find_if(begin, end, [](const ReadyRow& row) { return row.values.isEmpty(); });
    if (refused != begin) {
      try {
        writer.copy(begin, refused);
        counts.imported += int(refused - begin);
        begin = refused;
      } catch (const DatabaseError& error) {
        if (endsImport(error)) throw;
      }
    }
  }
  for (const ReadyRow* row = begin; row != end; ++row) {
    const Outcome outcome = store(writer, *row, counts.imported, counts.skipped);
    if (outcome.refusal || outcome.failedInDatabase) return outcome;
    if (outcome.skipped)
      ++counts.skipped;
    else
      ++counts.imported;
  }
  return {};
}

// The largest 编号 among rows[0, limit).
qint64 largestKey(const QList<SheetRow>& rows, int limit) {
  qint64 largest = 0;
  for (int i = 0; i < limit; ++i)
    if (const std::optional<qint64> key = PersonRow::key(rows.at(i)))
      largest = std::max(largest, *key);
  return largest;
}

void logImport(const QSqlDatabase& db, const QString& fileName, int imported) {
  if (imported > 0)
    AuditLog(db).record(AuditLog::kImported, fileName, QStringLiteral("%1行").arg(imported));
}

struct Attempt {
  Counts counts;
  Outcome outcome;
  bool stopped = false;  // by the clerk: rolled back
};

bool stopWanted(const Stop& stop) {
  return stop && stop();
}

// Says how far the import got, now and then: when `before` and `after` lie in different steps.
void report(const Progress& progress, int before, int after, int total) {
  if (progress && before / kProgressStep != after / kProgressStep)
    progress(after / kProgressStep * kProgressStep, total);
}

// Inserts rows[0, limit) in one transaction; commits the rows before a refusal.
Attempt attempt(const QSqlDatabase& db, const QList<SheetRow>& rows, int limit,
                const Progress& progress, const QString& fileName,
                const ImportLock::Waiting& waiting, const Stop& stop) {
  static constexpr int kBatchRows = 256;
  Attempt result;
  Transaction transaction(db);
  ImportLock::take(db, waiting);
  reserveKeys(db, largestKey(rows, limit));
  PersonWriter writer(db);
  std::vector<ReadyRow> batch;
  for (int from = 0; from < limit; from += kBatchRows) {
    batch.clear();
    for (int i = from; i < std::min(limit, from + kBatchRows); ++i)
      batch.push_back(ready(rows.at(i), writer.takesEncoded()));
    const int before = result.counts.done();
    result.outcome = storeBatch(writer, batch.data(), batch.data() + batch.size(), result.counts);
    if (result.outcome.failedInDatabase) return result;
    if (result.outcome.refusal) break;
    report(progress, before, result.counts.done(), limit);
    if (stopWanted(stop)) {
      result.stopped = true;
      return result;
    }
  }
  if (stopWanted(stop)) {
    result.stopped = true;
    return result;
  }
  writer.finish();
  logImport(db, fileName, result.counts.imported);
  transaction.commit();
  return result;
}

qsizetype characters(const SheetRow& row) {
  qsizetype count = 0;
  for (const SheetCell& cell : row.cells) count += cell.text.size();
  return count;
}

// A sheet row on its way to be stored, made ready by whichever thread had the time.
struct QueuedRow {
  SheetRow row;
  std::optional<ReadyRow> made;
};

// Reads the person sheet on a thread of its own while the calling thread stores, handing the
// rows on a batch at a time; the sheet is never held whole. Making a row ready to store goes to
// whichever thread has time for it: the reading thread does it while the storing thread is
// behind (batches wait in the queue), and leaves it to the storing thread otherwise, so neither
// waits on the other for long whether reading or storing costs more. The thread only reads the
// file's bytes, never the database, and ends before this object does.
class SheetReading {
 public:
  // What the reading found once it reached the sheet's end.
  struct End {
    bool inOrder = true;  // see PersonSheet::stream
    int rows = 0;         // the rows after the header, those not handed on included
  };

  // keysFirst: the sheet is read once for its largest 编号 (largestKey) before its rows come.
  SheetReading(const WorkbookFile& file, bool encode, bool keysFirst)
      : file_(file), encode_(encode), keysFirst_(keysFirst) {
    thread_ = std::thread([this] { read(); });
  }
  ~SheetReading() {
    queue_.cancel();
    thread_.join();
  }
  SheetReading(const SheetReading&) = delete;
  SheetReading& operator=(const SheetReading&) = delete;

  // The next rows made ready; false at the sheet's end. After a refused row no more rows come.
  bool next(std::vector<ReadyRow>& batch) {
    batch.clear();
    if (refused_ || !queue_.pop(queued_)) return false;
    for (QueuedRow& queued : queued_) {
      batch.push_back(queued.made ? std::move(*queued.made) : ready(queued.row, encode_));
      if (batch.back().values.isEmpty()) {
        refused_ = true;
        stopped_.store(true, std::memory_order_relaxed);
        break;
      }
    }
    return true;
  }
  // The rows the sheet says (or is estimated) to hold; 0 while unknown.
  int expected() const { return expected_; }
  // With keysFirst: the largest 编号 of any row; waits for the first reading.
  qint64 largestKey() { return largestKey_.get(); }
  // Once next() returned false: waits for the reading to end, and throws the ImportError that
  // stopped it, if any.
  End end() {
    while (queue_.pop(queued_)) {
    }
    if (const std::exception_ptr error = queue_.error()) std::rethrow_exception(error);
    return end_;
  }

 private:
  struct Cancelled {};

  void readKeys() {
    qint64 largest = 0;
    try {
      PersonSheet::stream(file_, [&](SheetRow&& row) {
        if (const std::optional<qint64> key = PersonRow::key(row))
          largest = std::max(largest, *key);
      });
    } catch (...) {
      // The second reading meets the same damage, and reports it.
    }
    keys_.set_value(largest);
  }

  void read() {
    if (keysFirst_) readKeys();
    try {
      std::vector<QueuedRow> batch;
      qsizetype batchCharacters = 0;
      bool making = false;
      end_.inOrder = PersonSheet::stream(
          file_,
          [&](SheetRow&& row) {
            ++end_.rows;
            // After a refused row the rest is read only for damage that would refuse the
            // whole workbook.
            if (stopped_.load(std::memory_order_relaxed)) return;
            if (batch.empty()) making = queue_.size() >= kBehind;
            batchCharacters += characters(row);
            QueuedRow& queued = batch.emplace_back();
            if (making) {
              queued.made = ready(row, encode_);
              if (queued.made->values.isEmpty()) stopped_.store(true, std::memory_order_relaxed);
            } else {
              queued.row = std::move(row);
            }
            if (batch.size() == kBatchRows || batchCharacters >= kBatchCharacters ||
                stopped_.load(std::memory_order_relaxed)) {
              handOn(batch);
              batchCharacters = 0;
            }
          },
          [&](int rows) { expected_ = rows; });
      handOn(batch);
      queue_.close();
    } catch (...) {
      queue_.close(std::current_exception());
    }
  }

  void handOn(std::vector<QueuedRow>& batch) {
    if (batch.empty()) return;
    if (!queue_.push(std::exchange(batch, {}))) throw Cancelled{};
    batch.reserve(kBatchRows);
  }

  static constexpr size_t kBatchRows = 256;
  // Rows of long texts go in smaller batches, so that the batches on their way stay small
  // whatever the sheet holds.
  static constexpr qsizetype kBatchCharacters = qsizetype(1) << 20;
  static constexpr int kQueued = 8;
  static constexpr int kBehind = kQueued / 2;  // batches waiting when storing is behind

  const WorkbookFile file_;
  const bool encode_;
  const bool keysFirst_;
  std::promise<qint64> keys_;
  std::future<qint64> largestKey_ = keys_.get_future();
  BatchQueue<QueuedRow> queue_{kQueued};
  std::vector<QueuedRow> queued_;  // the calling thread's
  bool refused_ = false;           // the calling thread's
  std::atomic<bool> stopped_ = false;
  std::atomic<int> expected_ = 0;
  End end_;  // the thread's until it closes the queue
  std::thread thread_;
};

}  // namespace

ImportResult importRows(const QSqlDatabase& db, const QList<SheetRow>& rows,
                        const Progress& progress, const QString& fileName,
                        const ImportLock::Waiting& waiting, const Stop& stop) try {
  int limit = int(rows.size());
  std::optional<ImportRefusal> refused;
  // After a statement the database refused, the rows before it are written again in a fresh
  // transaction; each round ends earlier, so this ends.
  while (true) {
    const Attempt result = attempt(db, rows, limit, progress, fileName, waiting, stop);
    if (result.stopped) return ImportResult{0, 0, std::nullopt, true};
    if (result.outcome.refusal) refused = result.outcome.refusal;
    if (result.outcome.failedInDatabase) {
      limit = result.outcome.refusal->importedBefore + result.outcome.refusal->skippedBefore;
      continue;
    }
    if (progress) progress(result.counts.done(), int(rows.size()));
    return ImportResult{result.counts.imported, result.counts.skipped, refused};
  }
} catch (const std::bad_alloc&) {
  throw ImportError(outOfMemory());
} catch (const DatabaseError& error) {
  if (!diskFull(error)) throw;
  refuseFullDisk();
}

ImportResult importFile(const QSqlDatabase& db, const QString& path, const Progress& progress,
                        const ImportLock::Waiting& waiting) {
  return importWorkbook(db, WorkbookFile::open(path), progress, waiting);
}

ImportResult importWorkbook(const QSqlDatabase& db, const QByteArray& file, const QString& fileName,
                            const Progress& progress, const ImportLock::Waiting& waiting) {
  return importWorkbook(db, WorkbookFile::ofBytes(file, fileName), progress, waiting);
}

ImportResult importWorkbook(const QSqlDatabase& db, const WorkbookFile& file,
                            const Progress& progress, const ImportLock::Waiting& waiting,
                            const Stop& stop) {
  const QString& fileName = file.fileName();
  try {
    // After a row the database refused, the rows before it are stored again in a fresh
    // transaction from a fresh reading; each round ends earlier, so this ends.
    std::optional<ImportRefusal> refusedInDatabase;
    int limit = std::numeric_limits<int>::max();
    while (true) {
      Transaction transaction(db);
      ImportLock::take(db, waiting);
      PersonWriter writer(db);
      const bool shared = Database::isPostgres(db);
      SheetReading reading(file, writer.takesEncoded(), shared);
      if (shared) reserveKeys(db, reading.largestKey());
      Outcome outcome;
      Counts counts;
      int handedOn = 0;
      std::vector<ReadyRow> batch;
      // Whatever stops the storing, the sheet is read to its end: damage there refuses it all.
      while (reading.next(batch)) {
        handedOn += int(batch.size());
        if (outcome.refusal) continue;
        const int before = counts.done();
        if (qsizetype(limit - before) < qsizetype(batch.size()))
          batch.resize(size_t(std::max(0, limit - before)));
        outcome = storeBatch(writer, batch.data(), batch.data() + batch.size(), counts);
        report(progress, before, counts.done(), std::max(reading.expected(), handedOn));
        // Rolled back as the transaction ends; the reading thread is stopped as it ends.
        if (stopWanted(stop)) return ImportResult{0, 0, std::nullopt, true};
      }
      const SheetReading::End end = reading.end();
      if (stopWanted(stop)) return ImportResult{0, 0, std::nullopt, true};
      if (!end.inOrder) break;
      if (outcome.failedInDatabase) {
        refusedInDatabase = outcome.refusal;
        limit = outcome.refusal->importedBefore + outcome.refusal->skippedBefore;
        continue;
      }
      writer.finish();
      logImport(db, fileName, counts.imported);
      transaction.commit();
      if (progress) progress(counts.done(), end.rows);
      return ImportResult{counts.imported, counts.skipped,
                          outcome.refusal ? outcome.refusal : refusedInDatabase};
    }
    // Rows out of order: they are taken from the whole sheet.
    return importRows(db, PersonSheet::rowsOf(file), progress, fileName, waiting, stop);
  } catch (const std::bad_alloc&) {
    throw ImportError(outOfMemory());
  } catch (const DatabaseError& error) {
    // A full disk rolled the import back: it is told in the clerk's words.
    if (!diskFull(error)) throw;
    refuseFullDisk();
  }
}

}  // namespace PersonImporter

QString ImportResult::summary() const {
  if (cancelled) return QStringLiteral("导入已取消，没有写入任何人员。");
  const QString passedOver = QStringLiteral("%1行与登记簿中的人员完全相同，已跳过").arg(skipped);
  if (imported == 0 && skipped > 0)
    return QStringLiteral("没有添加新的人员：全部") + passedOver + QStringLiteral("。");
  QString text = QStringLiteral("添加成功！！\n添加了%1行").arg(imported);
  if (skipped > 0) text += QStringLiteral("；另有") + passedOver;
  return text + QStringLiteral("。");
}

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
