#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <atomic>

#include "data/Session.h"

// The program's own copies of a SQLite register: one a day in a backups folder beside the
// database, named after the database and the day (Velmora-2026-12-08.db), the newest
// kKept kept. A day's second copy replaces that day's first.
class DailyBackups {
 public:
  static constexpr int kKept = 14;

  // Each copy is logged in the register under `account` (the program's own when empty: the
  // copy made at start-up, before anyone signed in).
  explicit DailyBackups(const QString& databasePath, const QString& account = Session::account());

  QString folder() const;
  // The finished backups, oldest first.
  QStringList backups() const;
  // No backup yet, or the newest one is from a day before `today`.
  bool isDue(const QDate& today) const;
  // Writes today's copy, logs it, and drops the oldest beyond kKept; returns its path. Throws
  // std::runtime_error with the clerk's line, leaving the database and earlier copies as they
  // were. `stop`, when set, abandons the copy.
  QString make(const QDate& today, const std::atomic<bool>* stop = nullptr) const;

 private:
  QDate dayOf(const QString& fileName) const;
  void prune() const;

  QString database_;
  QString account_;
};
