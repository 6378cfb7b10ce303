#pragma once

#include <QDateTime>
#include <QString>

// The log of a register being restored: the lines written after the backup was made are
// carried over, as they are (their chain's hashes included, so the chain goes on where the
// backup's log is the start of the register's), followed by the restore's own line. They are
// added to the restore's own copy of the backup, which then takes the register's place.
// Failures throw std::runtime_error with one line for the clerk.
class RestoredLog {
 public:
  // `copy`: the copy of the backup that will take the register's place.
  explicit RestoredLog(const QString& copy);
  ~RestoredLog();
  RestoredLog(const RestoredLog&) = delete;
  RestoredLog& operator=(const RestoredLog&) = delete;

  // Adds to the copy the lines of the register at `target` (none when there is no file) after
  // the backup's last line, then the line of the restore of `backup` (made at `madeAt`) by
  // `account`. To be called while the register is locked against writing, so that no line
  // written meanwhile is lost. Returns how many lines were carried.
  int carry(const QString& target, const QString& backup, const QDateTime& madeAt,
            const QString& account);

 private:
  QString connection_;
  qint64 last_ = 0;  // the backup's last line
};
