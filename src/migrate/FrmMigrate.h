#pragma once

#include <QWidget>
#include <optional>

#include "migrate/MigrationPlan.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Brings an old program's Access register (.mdb) across into this database: the file is read
// and checked first, its findings shown, and only a plan without problems can be stored, every
// row or none, with the progress shown meanwhile.
class FrmMigrate : public QWidget {
  Q_OBJECT

 public:
  explicit FrmMigrate(QWidget* parent = nullptr);

  QLineEdit* txtFile = nullptr;
  QPushButton* cmdBrowse = nullptr;
  // What the chosen file holds and every problem found in it.
  QPlainTextEdit* Text1 = nullptr;
  // Persons the database holds already are deleted first: without it they stop the migration.
  QCheckBox* chkReplace = nullptr;
  QPushButton* cmdMigrate = nullptr;
  QPushButton* cmdClose = nullptr;

 public Q_SLOTS:
  void cmdBrowse_Click();
  // Reads and checks the file named in txtFile.
  void txtFile_Change();
  void cmdMigrate_Click();
  void cmdClose_Click();

 private:
  std::optional<MigrationPlan> plan_;
  qint64 personsPresent_ = 0;
};
