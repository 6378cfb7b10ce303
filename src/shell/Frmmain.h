/*
 * Declares the main window: one public slot per menu item, one toolbar slot that receives a button
 * key as a string, a close handler, and private helpers that build the menus, toolbar and status
 * bar. Its only state is the two status-bar labels and a timer.
 */
#pragma once

#include <QMainWindow>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;

// The main window: menus and toolbar leading to every other window, a status bar with the
// date and time. Closing it ends the program.
class Frmmain : public QMainWindow {
  Q_OBJECT

 public:
  explicit Frmmain(QWidget* parent = nullptr);

 public Q_SLOTS:
  void mnuuserpwd_Click();
  void mnuadduser_Click();
  void mnuusers_Click();
  void mnubackup_Click();
  void mnulog_Click();
  void mnumigrate_Click();
  void mnuexit_Click();
  void mnubookmanag_Click();
  void mnuaddbook_Click();
  void mnubookreturn_Click();
  void mnuBookQuery_Click();
  void mnuLendQuery_Click();
  void mnuSetBasic_Click();
  void mnuSetBook_Click();
  void mnuusermanage_Click();
  void mnuStatistics_Click();
  void guanyu_Click();
  void jianjie_Click();
  void mnuhelp_Click();
  void Toolbar1_ButtonClick(const QString& key);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();
  void Form_Unload();
  void showWhatTheRoleMay();
  void buildMenus();
  void buildToolbar();
  void buildStatusBar();
  void updateClock();
  QMenu* addMenu(const QString& objectName, const QString& caption);
  // The handler is a pointer to a parameterless Frmmain member, the same shape as every _Click
  // slot, so each menu entry can be tied to its own slot.
  QAction* addItem(QMenu* menu, const QString& objectName, const QString& caption,
                   void (Frmmain::*handler)());
  void addSeparator(QMenu* menu, const QString& objectName);

  QLabel* datePanel_ = nullptr;
  QLabel* timePanel_ = nullptr;
  QTimer* clock_ = nullptr;
};
