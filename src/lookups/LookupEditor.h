#pragma once

#include <QWidget>
#include <optional>

#include "lookups/LookupEditState.h"
#include "lookups/LookupEditorSetup.h"

class LookupModel;
class LookupStore;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// The add/modify/save/cancel editor over one lookup table: a grid of every row, a name box
// (and a description box where the table has one), and the six buttons.
class LookupEditor : public QWidget {
  Q_OBJECT

 public:
  int EditMode() const { return state_.editMode(); }
  LookupEditState::Phase phase() const { return state_.phase(); }

 public Q_SLOTS:
  void cmdAdd_Click();
  void cmdModify_Click();
  void cmdDel_Click();
  void cmdSave_Click();
  void cmdCancel_Click();
  void cmdClose_Click();

 protected:
  LookupEditor(const QString& objectName, LookupEditorSetup setup, QWidget* parent);

 private:
  void Form_Load();
  void buildControls();
  // The window height at which the grid shows that many rows.
  int heightShowingRows(int rows);
  LookupStore store() const;
  // The 编号 in the first column of the grid's current row; nothing for no row or the marker.
  std::optional<qint64> currentKey() const;
  QStringList boxTexts() const;
  void showTexts(const QStringList& texts);
  void applyButtons();
  // Tall enough for every row, within the screen's free area.
  void fitRows();
  void refreshGrid();
  static void tell(const QString& text);

  LookupEditorSetup setup_;
  LookupEditState state_;
  QStringList unchanged_;  // the boxes' texts when last loaded, emptied or saved
  LookupModel* Adodc1 = nullptr;
  QTableView* DataGrid1 = nullptr;
  QGroupBox* Frame1 = nullptr;
  QLineEdit* txtTypeName = nullptr;
  QPlainTextEdit* txtDisplay = nullptr;
  QPushButton* cmdAdd = nullptr;
  QPushButton* cmdModify = nullptr;
  QPushButton* cmdDel = nullptr;
  QPushButton* cmdClose = nullptr;
  QPushButton* cmdSave = nullptr;
  QPushButton* cmdCancel = nullptr;
};
