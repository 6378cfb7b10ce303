#pragma once

#include <QWidget>

class PersonPanel;
class QPushButton;

// Registers new persons. The fields keep their values after a save, so the clerk overwrites
// them for the next person.
class FrmAddPerson : public QWidget {
  Q_OBJECT

 public:
  explicit FrmAddPerson(QWidget* parent = nullptr);

 public Q_SLOTS:
  void cmdSave_Click();
  void cmdClose_Click();

 private:
  void Form_Load();

  PersonPanel* Frame1 = nullptr;
  QPushButton* cmdSave = nullptr;
  QPushButton* cmdClose = nullptr;
};
