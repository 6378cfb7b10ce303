#pragma once

#include <QWidget>

#include "query/PersonCriteria.h"
#include "query/PersonQueryBuilder.h"

class KeysetTableModel;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class GridView;

// Searches the register by name, title, issue state and registration days.
class FrmBookQuery : public QWidget {
  Q_OBJECT

 public:
  explicit FrmBookQuery(QWidget* parent = nullptr);

 public Q_SLOTS:
  void cmdFind_Click();
  void cmdClear_Click();
  // Writes every person the grid lists (the last search's result), with the grid's columns, to
  // .xlsx or .csv.
  void cmdExport_Click();
  void cmdClose_Click();

 private:
  void Form_Load();
  PersonCriteria criteria() const;
  void showPersons(const PersonQueryBuilder::Condition& condition);
  void showCount();
  // After a search: says so when it found nobody.
  void announceIfNone();
  // Makes the window wide enough for the grid's columns; true when it grew.
  bool widenToShowEveryColumn();

  QGroupBox* Frame1 = nullptr;
  QLineEdit* txtName = nullptr;
  QComboBox* txtZc = nullptr;
  QDateEdit* startDate = nullptr;
  QDateEdit* endDate = nullptr;
  QCheckBox* chkDate = nullptr;  // the days of registration restrict the search
  QComboBox* txtDj = nullptr;
  QCheckBox* chkMoHu = nullptr;
  QPushButton* cmdFind = nullptr;
  QPushButton* cmdClear = nullptr;
  QPushButton* cmdExport = nullptr;
  QPushButton* cmdClose = nullptr;
  GridView* DataGrid1 = nullptr;
  KeysetTableModel* Adodc1 = nullptr;
  QLabel* lblCount = nullptr;
  PersonQueryBuilder::Condition shown_;  // the condition of the rows the grid lists
  int rowToKeep_ = -1;         // the row to come back to when a search's later rows are in
  int standInRow_ = -1;        // the row shown current meanwhile
  bool announceNone_ = false;  // a search's later rows are still read: tell when none came
};
