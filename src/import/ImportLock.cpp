#include "import/ImportLock.h"

#include <QThread>

#include "data/Database.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

namespace ImportLock {
namespace {

// The advisory lock's key: "VELMIMP" in ASCII, a number no other program on the server uses.
constexpr qint64 kKey = 0x56454C4D494D50;
// Asked again this often: a wait in the server would leave the window without a word.
constexpr int kPollMilliseconds = 100;

bool tryTake(const QSqlDatabase& db) {
  return Sql::scalar(db, QStringLiteral("SELECT pg_try_advisory_xact_lock(?)"), {kKey}).toBool();
}

}  // namespace

void take(const QSqlDatabase& db, const Waiting& waiting) {
  if (!Database::isPostgres(db)) return;
  Q_ASSERT(Transaction::isOpenOn(db));
  if (tryTake(db)) return;
  do {
    if (waiting) waiting(true);
    QThread::msleep(kPollMilliseconds);
  } while (!tryTake(db));
  if (waiting) waiting(false);
}

}  // namespace ImportLock
