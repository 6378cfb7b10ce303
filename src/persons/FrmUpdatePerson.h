#pragma once

#include <QWidget>

#include "persons/IdentityNumberQuestion.h"
#include "persons/PersonRecord.h"

class PersonPanel;
class QPushButton;

// Corrects the person that was current in the person list when the window loaded; a later
// move in the list does not change which person it writes.
class FrmUpdatePerson : public QWidget {
  Q_OBJECT

 public:
  explicit FrmUpdatePerson(QWidget* parent = nullptr);

  // The 编号 of the person being edited; 0 when the list had no current person.
  qint64 personId() const { return personId_; }

 public Q_SLOTS:
  void cmdSave_Click();
  void cmdClose_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();
  // Checks as the entry window does, asks and writes the person; whether it was written.
  bool save();
  bool changed() const;

  PersonPanel* Frame1 = nullptr;
  QPushButton* cmdSave = nullptr;
  QPushButton* cmdClose = nullptr;
  qint64 personId_ = 0;
  IdentityNumberQuestion identityQuestion_;
  PersonRecord saved_;  // what the fields showed when loaded
};
