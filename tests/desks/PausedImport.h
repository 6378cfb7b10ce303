#pragma once

#include <QSemaphore>
#include <QString>
#include <memory>

#include "data/DatabaseLocation.h"
#include "import/PersonImporter.h"

class QThread;

// Another desk's import of persons firstKey..lastKey (more than 500 of them), on a connection and
// a thread of its own, stopped half-way inside its transaction: it holds what an import holds
// while it runs, until resume() lets it finish.
class PausedImport {
 public:
  enum class Source {
    WholeSheet,  // PersonImporter::importRows
    Workbook,    // PersonImporter::importWorkbook of a .csv file, stored while it is read
  };

  // Returns once the import is half-way. numberPrefix: the persons carry 证件号码 numberPrefix1,
  // numberPrefix2, ... in sheet order; none when empty.
  PausedImport(DatabaseLocation location, int firstKey, int lastKey,
               Source source = Source::Workbook, const QString& numberPrefix = {});
  ~PausedImport();
  PausedImport(const PausedImport&) = delete;
  PausedImport& operator=(const PausedImport&) = delete;

  // Lets the import finish and waits for it; once only.
  void resume();
  const ImportResult& result() const { return result_; }
  // What went wrong, if anything.
  QString error() const { return error_; }
  // The server process the import runs on (PostgreSQL; see OtherDesk::backendOf).
  int backend() const { return backend_; }

 private:
  std::unique_ptr<QThread> thread_;
  QSemaphore halfWay_;
  QSemaphore resumed_;
  ImportResult result_;
  QString error_;
  int backend_ = 0;
};

// Persons firstKey..lastKey as sheet rows: 编号 and 人员姓名 filled (and 证件号码 as for
// PausedImport), the other cells empty.
QList<SheetRow> personRows(int firstKey, int lastKey, const QString& name,
                           const QString& numberPrefix = {});
// The same as a .csv file's bytes, header first.
QByteArray personCsv(int firstKey, int lastKey, const QString& name,
                     const QString& numberPrefix = {});
