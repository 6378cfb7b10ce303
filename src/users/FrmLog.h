#pragma once

#include <QWidget>

class KeysetTableModel;
class OptionalDateEdit;
class QComboBox;
class QLineEdit;
class QPushButton;
class GridView;

// Who did what: the log's lines newest first, narrowed by account, action and days.
class FrmLog : public QWidget {
  Q_OBJECT

 public:
  explicit FrmLog(QWidget* parent = nullptr);

 public Q_SLOTS:
  void cmdFind_Click();
  void cmdClear_Click();
  void cmdClose_Click();

 private:
  QLineEdit* txtAccount = nullptr;
  QComboBox* cboAction = nullptr;
  OptionalDateEdit* dtFrom = nullptr;
  OptionalDateEdit* dtTo = nullptr;
  QPushButton* cmdFind = nullptr;
  QPushButton* cmdClear = nullptr;
  QPushButton* cmdClose = nullptr;
  GridView* DataGrid1 = nullptr;
  KeysetTableModel* Adodc1 = nullptr;
};
