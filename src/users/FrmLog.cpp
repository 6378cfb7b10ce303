/*
 * Shows t_log in a grid, newest first, narrowed by account, action and a from/to date pair. The
 * constructor builds the filters and the model, then runs a first search. Each search turns the
 * filters into an AuditLogFilter, whose condition and values become the model's source, and then
 * refreshes. Without the ReadWholeLog right the account is always the session's own, both in the
 * locked box and in the search itself.
 */
#include "users/FrmLog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "data/AuditLog.h"
#include "data/AuditLogFilter.h"
#include "data/Database.h"
#include "data/KeysetTableModel.h"
#include "data/Session.h"
#include "shell/Controls.h"
#include "shell/EscapeKey.h"
#include "shell/GridView.h"
#include "shell/HandlerGuard.h"
#include "shell/OptionalDateEdit.h"
#include "shell/Pictures.h"
#include "shell/RefreshOnActivation.h"
#include "users/AccessRules.h"

namespace {

// Each entry pairs a column name with the SQL selected for it. On PostgreSQL 时间 is a timestamp, so
// to_char turns it into 'YYYY-MM-DD HH24:MI:SS' text; on other engines it is selected as it
// stands.
QVector<KeysetTableModel::Column> logColumns(bool postgres) {
  return {
      {QStringLiteral("时间"), postgres ? QStringLiteral("to_char(时间, 'YYYY-MM-DD HH24:MI:SS')")
                                        : QStringLiteral("时间")},
      {QStringLiteral("账号"), QStringLiteral("账号")},
      {QStringLiteral("操作"), QStringLiteral("操作")},
      {QStringLiteral("记录"), QStringLiteral("记录")},
      {QStringLiteral("内容"), QStringLiteral("内容")},
  };
}

QLabel* label(QWidget* parent, const QString& caption) {
  return new QLabel(caption, parent);
}

}  // namespace

FrmLog::FrmLog(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmLog"));
  setWindowTitle(QStringLiteral("操作日志"));
  setWindowIcon(Pictures::appIcon());

  txtAccount = new QLineEdit(this);
  txtAccount->setObjectName(QStringLiteral("txtAccount"));
  // The empty first entry is the one cmdClear_Click returns to with index 0.
  cboAction = Controls::comboBox(this, "cboAction", QStringList{QString()} + AuditLog::actions());
  cboAction->setEditable(false);
  dtFrom = Controls::optionalDatePicker(this, "dtFrom");
  dtTo = Controls::optionalDatePicker(this, "dtTo");
  dtFrom->clear();
  dtTo->clear();
  cmdFind = Controls::button(this, "cmdFind", QStringLiteral("查询"));
  cmdClear = Controls::button(this, "cmdClear", QStringLiteral("清空"));
  cmdClose = Controls::button(this, "cmdClose", QStringLiteral("关闭"));

  auto* filters = new QGridLayout;
  filters->addWidget(label(this, QStringLiteral("账号:")), 0, 0);
  filters->addWidget(txtAccount, 0, 1);
  filters->addWidget(label(this, QStringLiteral("操作:")), 0, 2);
  filters->addWidget(cboAction, 0, 3);
  filters->addWidget(label(this, QStringLiteral("日期:")), 1, 0);
  filters->addWidget(dtFrom, 1, 1);
  filters->addWidget(label(this, QStringLiteral("----")), 1, 2, Qt::AlignCenter);
  filters->addWidget(dtTo, 1, 3);
  filters->setColumnStretch(1, 1);
  filters->setColumnStretch(3, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(cmdFind);
  buttons->addWidget(cmdClear);
  buttons->addWidget(cmdClose);
  auto* top = new QHBoxLayout;
  top->addLayout(filters, 1);
  top->addSpacing(16);
  top->addLayout(buttons);

  Adodc1 = new KeysetTableModel(this);
  Adodc1->setObjectName(QStringLiteral("Adodc1"));
  // With 编号 as the key column set in cmdFind_Click, descending order puts the newest lines first.
  Adodc1->setDescending(true);
  DataGrid1 = Controls::largeGrid(this, Adodc1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(DataGrid1, 1);

  connect(cmdFind, &QPushButton::clicked, this, &FrmLog::cmdFind_Click);
  connect(cmdClear, &QPushButton::clicked, this, &FrmLog::cmdClear_Click);
  connect(cmdClose, &QPushButton::clicked, this, &FrmLog::cmdClose_Click);
  Controls::enterClicks(this, cmdFind);
  resize(760, 480);
  EscapeKey::closes(this, cmdClose);
  // Refreshes the model on activation. The filters stay those of the last search, since only
  // cmdFind_Click calls setSource.
  RefreshOnActivation::watch(this, [this] { Adodc1->refresh(); });
  // A clerk reads only his own lines.
  if (!AccessRules::sessionMay(AccessRules::Action::ReadWholeLog)) {
    txtAccount->setText(Session::account());
    txtAccount->setEnabled(false);
  }
  // Runs last, once every widget and the model exist, so the window opens already filled.
  cmdFind_Click();
}

void FrmLog::cmdFind_Click() {
  runGuarded([&] {
    AuditLogFilter filter;
    // The filter reads the session's account itself rather than the disabled box, so what a clerk
    // sees does not rest on that box's text. A typed name is trimmed, so ' li ' is searched as
    // 'li'.
    filter.account = AccessRules::sessionMay(AccessRules::Action::ReadWholeLog)
                         ? txtAccount->text().trimmed()
                         : Session::account();
    filter.action = cboAction->currentText();
    filter.from = dtFrom->optionalDate();
    filter.to = dtTo->optionalDate();
    Adodc1->setSource(QStringLiteral("t_log"), QStringLiteral("编号"),
                      logColumns(Database::isPostgres(MainDatabase())), filter.condition(),
                      filter.values());
    Adodc1->refresh();
    // Widths are fitted after refresh, so they follow the rows just read.
    Controls::fitColumnsToFirstRows(DataGrid1);
  });
}

void FrmLog::cmdClear_Click() {
  // A disabled box holds a clerk's own name and is left alone; the search ignores it for him
  // anyway.
  if (txtAccount->isEnabled()) txtAccount->clear();
  cboAction->setCurrentIndex(0);
  dtFrom->clear();
  dtTo->clear();
  // Searches again at once with the cleared filters.
  cmdFind_Click();
}

void FrmLog::cmdClose_Click() {
  close();
}
