#pragma once

#include <QWidget>
#include <functional>

class BackgroundCheck;
class DriveList;
class FileList;
class FolderList;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// Loads persons from the sheet T_PERSON of an .xls or .xlsx workbook, or from a .csv file,
// picked in three linked lists.
class FrmExcel : public QWidget {
  Q_OBJECT

 public:
  explicit FrmExcel(QWidget* parent = nullptr);

  DriveList* Drive1 = nullptr;
  FolderList* Dir1 = nullptr;
  FileList* File1 = nullptr;
  // What importing the chosen file would meet: its rows and every problem found.
  QPlainTextEdit* Text1 = nullptr;

 public Q_SLOTS:
  void Drive1_Change();
  void Dir1_Change();
  void Dir1_Activate(const QString& path);
  void File1_Click();
  void Command1_Click();
  void Command2_Click();
  // Stops the check of the chosen file.
  void cmdStopCheck_Click();

 private:
  // Runs one step of a list handler, retrying while the clerk asks to; false when the clerk
  // gave up.
  bool retrying(const std::function<void()>& step);

  void showChecking(bool checking);

  BackgroundCheck* check_;
  QProgressBar* prgCheck = nullptr;
  QPushButton* cmdStopCheck = nullptr;
};
