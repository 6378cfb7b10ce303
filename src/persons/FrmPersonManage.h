#pragma once

#include <QWidget>
#include <optional>

class KeysetTableModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class GridView;

// The register of laid-off persons: a read-only grid over t_person with add, change and delete.
// The grid's current row is the person the delete and the edit window act on.
class FrmPersonManage : public QWidget {
  Q_OBJECT

 public:
  explicit FrmPersonManage(QWidget* parent = nullptr);

  // The 编号 of the grid's current row (the first column becomes the current one); nothing
  // when no row is current.
  std::optional<qint64> currentId();
  // Reads t_person again; the current row stays at its place in the list where it can.
  void reload();
  // Lists the persons the search box's text finds (everyone when it is empty): part of a name,
  // an 编号 or a 证件号码.
  void find();

 public Q_SLOTS:
  void cmdAdd_Click();
  void cmdModify_Click();
  void cmdDel_Click();
  // Writes the whole register to .xlsx or .csv.
  void cmdExport_Click();
  void cmdClose_Click();

 private:
  void Form_Load();
  void load();
  // Reads the grid afresh and makes `row` (or the nearest row there is) the current one.
  void refreshAt(int row);
  void showCount();

  GridView* DataGrid1 = nullptr;
  KeysetTableModel* Adodc1 = nullptr;
  QPushButton* cmdAdd = nullptr;
  QPushButton* cmdModify = nullptr;
  QPushButton* cmdDel = nullptr;
  QPushButton* cmdExport = nullptr;
  QPushButton* cmdClose = nullptr;
  QLineEdit* txtFind = nullptr;
  QLabel* lblCount = nullptr;
  QTimer* findSoon_ = nullptr;  // a search once the clerk pauses typing
  QString found_;               // the text of the search the grid lists
};
