#pragma once

#include <QWidget>

#include "persons/IdentityNumberQuestion.h"
#include "persons/PersonRecord.h"

class PersonPanel;
class QPushButton;

// Registers new persons. After 保存 the fields keep their values, so the clerk overwrites them
// for a similar person; 保存并新增 empties them for the next one.
class FrmAddPerson : public QWidget {
  Q_OBJECT

 public:
  explicit FrmAddPerson(QWidget* parent = nullptr);

 public Q_SLOTS:
  void cmdSave_Click();
  void cmdSaveNew_Click();
  void cmdClose_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();
  // Checks, asks and stores the person shown; whether it was stored.
  bool save();
  bool changed() const;

  PersonPanel* Frame1 = nullptr;
  QPushButton* cmdSave = nullptr;
  QPushButton* cmdSaveNew = nullptr;
  QPushButton* cmdClose = nullptr;
  IdentityNumberQuestion identityQuestion_;
  PersonRecord saved_;  // what the fields showed when last loaded, emptied or stored
};
