/*
 * Implements a search window over the person register. The criteria controls become a
 * PersonCriteria, PersonQueryBuilder turns that into a Condition, and the KeysetTableModel behind
 * the grid reads the matching rows, possibly in several steps signalled through complete() and
 * completed. shown_ keeps the last condition so that export writes exactly what the grid lists.
 * While a read is unfinished, rowToKeep_ and standInRow_ remember which row to restore, and
 * announceNone_ holds back the "nobody found" message until the rows are in. The constructor ends
 * with Form_Load, which lists the whole register.
 */
#include "query/FrmBookQuery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/KeysetTableModel.h"
#include "data/LookupLists.h"
#include "data/NameGrams.h"
#include "data/ShortNameIndex.h"
#include "data/SideConnection.h"
#include "exporting/ListExport.h"
#include "exporting/ShownColumnsExport.h"
#include "query/PersonQueryBuilder.h"
#include "shell/Centring.h"
#include "shell/Controls.h"
#include "shell/EscapeKey.h"
#include "shell/GridView.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"
#include "shell/Pictures.h"
#include "shell/RefreshOnActivation.h"

namespace {

// Gives the label an object name, as every other control here has.
QLabel* label(QWidget* parent, const char* name, const QString& caption) {
  auto* result = new QLabel(caption, parent);
  result->setObjectName(QLatin1String(name));
  return result;
}

// The person's latest issue (by 办理时间, older rows without it last): one look-up in t_favour's
// index per row in view, so the grid stays as quick as without it.
QString latestIssue(const QString& value) {
  // Only persons with 是否办理 set get a value; others show empty even when t_favour has rows for
  // them. Among equal 办理时间 values the larger 类型编号 wins.
  return QStringLiteral("(SELECT ") + value +
         QStringLiteral(
             " FROM t_favour f LEFT JOIN t_type t ON t.编号 = f.类型编号 WHERE "
             "f.人员编号 = t_person.证件号码 AND t_person.是否办理 ORDER BY "
             "f.办理时间 IS NULL, f.办理时间 DESC, f.类型编号 DESC LIMIT 1)");
}

// Each column pairs a header with the SQL expression that fills it, and the last three each run
// their own latestIssue subquery. On PostgreSQL, 办理时间 is formatted as text by to_char; elsewhere
// the column comes back as stored.
QVector<KeysetTableModel::Column> gridColumns(bool postgres) {
  using Display = KeysetTableModel::Display;
  return {
      {QStringLiteral("编号"), QStringLiteral("编号")},
      {QStringLiteral("人员姓名"), QStringLiteral("人员姓名")},
      {QStringLiteral("人员年龄"), QStringLiteral("人员年龄")},
      {QStringLiteral("人员性别"), QStringLiteral("人员性别")},
      {QStringLiteral("出生年月"), QStringLiteral("出生年月"), Display::Date},
      {QStringLiteral("人员职称"), QStringLiteral("人员职称")},
      {QStringLiteral("下岗时间"), QStringLiteral("下岗时间"), Display::Date},
      {QStringLiteral("所在区"), QStringLiteral("所在区")},
      {QStringLiteral("是否办理"), QStringLiteral("是否办理"), Display::YesNo},
      {QStringLiteral("优惠证类型"), latestIssue(QStringLiteral("t.类型名称"))},
      {QStringLiteral("办理时间"),
       latestIssue(postgres ? QStringLiteral("to_char(f.办理时间, 'YYYY-MM-DD HH24:MI:SS')")
                            : QStringLiteral("f.办理时间"))},
      {QStringLiteral("经办人"), latestIssue(QStringLiteral("f.经办人"))},
  };
}

}  // namespace

FrmBookQuery::FrmBookQuery(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmBookQuery"));
  setWindowTitle(QStringLiteral("查询管理"));
  setWindowIcon(Pictures::appIcon());

  Frame1 = new QGroupBox(QStringLiteral("查询条件"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  txtName = new QLineEdit(Frame1);
  txtName->setObjectName(QStringLiteral("txtName"));
  txtZc = Controls::comboBox(Frame1, "txtZc");
  startDate = Controls::datePicker(Frame1, "startDate");
  endDate = Controls::datePicker(Frame1, "endDate");
  // Off, every person is searched, those without a day of registration too; the days stay as
  // set while the window is open.
  chkDate = new QCheckBox(QStringLiteral("按登记日期查找"), Frame1);
  chkDate->setObjectName(QStringLiteral("chkDate"));
  // Both pickers start disabled to match chkDate starting unchecked; after that the two toggled
  // connections keep them in step.
  startDate->setEnabled(false);
  endDate->setEnabled(false);
  connect(chkDate, &QCheckBox::toggled, startDate, &QWidget::setEnabled);
  connect(chkDate, &QCheckBox::toggled, endDate, &QWidget::setEnabled);
  txtDj = Controls::comboBox(Frame1, "txtDj");
  txtDj->addItems({QStringLiteral("是"), QStringLiteral("否")});
  // No item is selected, so the issue-state criterion starts empty.
  txtDj->setCurrentIndex(-1);
  chkMoHu = new QCheckBox(QStringLiteral("执行模糊查询"), Frame1);
  chkMoHu->setObjectName(QStringLiteral("chkMoHu"));
  cmdFind = Controls::button(Frame1, "cmdFind", QStringLiteral("开始查找"));
  cmdClear = Controls::button(Frame1, "cmdClear", QStringLiteral("清空"));
  cmdExport = Controls::button(Frame1, "cmdExport", QStringLiteral("导出"));
  cmdClose = Controls::button(Frame1, "cmdClose", QStringLiteral("关闭"));

  auto* criteria = new QGridLayout;
  criteria->addWidget(label(Frame1, "Label27", QStringLiteral("人员姓名:")), 0, 0);
  criteria->addWidget(txtName, 0, 1);
  criteria->addWidget(label(Frame1, "Label1", QStringLiteral("职称:")), 0, 2);
  criteria->addWidget(txtZc, 0, 3, 1, 2);
  criteria->addWidget(label(Frame1, "Label3", QStringLiteral("登记日期:")), 1, 0);
  criteria->addWidget(startDate, 1, 1);
  criteria->addWidget(label(Frame1, "Label2", QStringLiteral("----")), 1, 2, Qt::AlignCenter);
  criteria->addWidget(endDate, 1, 3, 1, 2);
  criteria->addWidget(chkDate, 1, 5);
  criteria->addWidget(label(Frame1, "Label26", QStringLiteral("是否登记:")), 2, 0);
  criteria->addWidget(txtDj, 2, 1);
  criteria->addWidget(chkMoHu, 2, 3, 1, 2);
  criteria->setColumnStretch(1, 1);
  criteria->setColumnStretch(3, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(cmdFind);
  buttons->addWidget(cmdClear);
  buttons->addWidget(cmdExport);
  buttons->addWidget(cmdClose);
  auto* frameLayout = new QHBoxLayout(Frame1);
  frameLayout->addLayout(criteria, 1);
  frameLayout->addSpacing(16);
  frameLayout->addLayout(buttons);

  Adodc1 = new KeysetTableModel(this);
  Adodc1->setObjectName(QStringLiteral("Adodc1"));
  DataGrid1 = Controls::largeGrid(this, Adodc1);
  // A search over a large register shows its first rows at once and counts the rest beside
  // the window: the grid says it is still busy until then.
  connect(Adodc1, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    // The row is remembered only while the model is not complete, so that a later completed signal
    // can put the cursor back.
    if (!Adodc1->complete()) rowToKeep_ = DataGrid1->currentRow();
  });
  connect(Adodc1, &QAbstractItemModel::modelReset, this, [this] {
    if (Adodc1->complete())
      DataGrid1->viewport()->unsetCursor();
    else
      DataGrid1->viewport()->setCursor(Qt::BusyCursor);
  });
  connect(Adodc1, &KeysetTableModel::completed, this, [this](const QString& failure) {
    DataGrid1->viewport()->unsetCursor();
    // The model's stored failure is rethrown inside runGuarded, so it is reported like any other
    // error from this window.
    if (!failure.isEmpty()) runGuarded([&] { throw *Adodc1->failure(); });
    // The row the clerk was on, if the grid lost it or stood in for it while the rest came.
    const int count = Adodc1->rowCount();
    const bool lost = DataGrid1->currentRow() < 0;
    const bool standIn = DataGrid1->currentRow() == standInRow_;
    if (count > 0 && rowToKeep_ >= 0 && (lost || standIn))
      DataGrid1->setCurrentRow(std::min(rowToKeep_, count - 1));
    // Both are cleared so that the next completion does not move the cursor again.
    rowToKeep_ = -1;
    standInRow_ = -1;
  });

  lblCount = new QLabel(this);
  lblCount->setObjectName(QStringLiteral("lblCount"));
  connect(Adodc1, &QAbstractItemModel::modelReset, this, &FrmBookQuery::showCount);
  connect(Adodc1, &QAbstractItemModel::rowsInserted, this, &FrmBookQuery::showCount);
  connect(Adodc1, &QAbstractItemModel::rowsRemoved, this, &FrmBookQuery::showCount);
  connect(Adodc1, &KeysetTableModel::completed, this, [this](const QString& failure) {
    showCount();
    // The flag is cleared on every completion, failed ones too, so one search announces at most
    // once.
    if (announceNone_ && failure.isEmpty()) announceIfNone();
    announceNone_ = false;
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame1);
  layout->addWidget(DataGrid1, 1);
  layout->addWidget(lblCount);

  connect(cmdFind, &QPushButton::clicked, this, &FrmBookQuery::cmdFind_Click);
  connect(cmdClear, &QPushButton::clicked, this, &FrmBookQuery::cmdClear_Click);
  connect(cmdExport, &QPushButton::clicked, this, &FrmBookQuery::cmdExport_Click);
  connect(cmdClose, &QPushButton::clicked, this, &FrmBookQuery::cmdClose_Click);
  // The default button: Enter anywhere in the window searches.
  Controls::enterClicks(this, cmdFind);

  resize(760, 480);
  EscapeKey::closes(this, cmdClose);
  // The same search again, the cursor kept on its row as far as the rows allow.
  RefreshOnActivation::watch(this, [this] {
    const int row = DataGrid1->currentRow();
    Adodc1->refresh();
    const int count = Adodc1->rowCount();
    // Clamping keeps the cursor within the rows read so far: row 300 with 100 rows read gives row
    // 99.
    if (count > 0) DataGrid1->setCurrentRow(std::clamp(row, 0, count - 1));
    // A row among those still being counted is found again when they are in, unless the
    // clerk has moved meanwhile.
    if (!Adodc1->complete() && row >= count) {
      // Continuing that example, rowToKeep_ becomes 300 and standInRow_ 99, so the completion
      // moves the cursor to min(300, count - 1) if the clerk is still on row 99.
      rowToKeep_ = row;
      standInRow_ = DataGrid1->currentRow();
    }
  });
  Form_Load();
}

void FrmBookQuery::Form_Load() {
  runGuarded([&] {
    // Both pickers start at today and only matter once chkDate is ticked.
    startDate->setDate(QDate::currentDate());
    endDate->setDate(QDate::currentDate());
    txtZc->clear();
    // The title list is reloaded from the database on each load and left with nothing selected.
    txtZc->addItems(LookupLists::titleNames(MainDatabase()));
    txtZc->setCurrentIndex(-1);
    Centring::centre(this);
    // Until the first search the grid lists the whole register.
    showPersons({});
  });
  // This runs after the first rows have fitted the columns, and the window is centred again only
  // when it grew.
  if (widenToShowEveryColumn()) Centring::centre(this);
}

bool FrmBookQuery::widenToShowEveryColumn() {
  const QHeaderView* header = DataGrid1->horizontalHeader();
  const int frame = 2 * DataGrid1->frameWidth();
  // Room for the vertical scroll bar too, so a longer list does not push a column out of view.
  const QHeaderView* rows = DataGrid1->verticalHeader();
  const int numbers = std::max(rows->sizeHint().width(), rows->minimumWidth());
  const int gridWidth =
      numbers + header->length() + DataGrid1->verticalScrollBar()->sizeHint().width() + frame;
  // The grid spans the window inside the layout's margins; measured so, it works before showing.
  const QMargins margins = layout()->contentsMargins();
  // For example, with a gridWidth of 820, a window 760 wide and margins of 9 on each side, 742
  // pixels are available and missing is 78, so the window becomes 838 wide.
  const int missing = gridWidth - (width() - margins.left() - margins.right());
  if (missing <= 0) return false;
  resize(width() + missing, height());
  return true;
}

PersonCriteria FrmBookQuery::criteria() const {
  PersonCriteria result;
  result.name = txtName->text();
  result.title = txtZc->currentText();
  result.issueState = txtDj->currentText();
  // Without chkDate both dates stay at PersonCriteria's defaults, so the pickers' values are
  // ignored.
  if (chkDate->isChecked()) {
    result.registeredFrom = startDate->date();
    result.registeredTo = endDate->date();
  }
  result.substring = chkMoHu->isChecked();
  return result;
}

void FrmBookQuery::showPersons(const PersonQueryBuilder::Condition& condition) {
  Adodc1->setSource(QStringLiteral("t_person"), QStringLiteral("编号"),
                    gridColumns(Database::isPostgres(MainDatabase())), condition.where,
                    condition.values);
  Adodc1->setRegisteredWithin(condition.registeredFrom, condition.registeredTo);
  // The condition is saved for export, which must write this search rather than whatever the
  // controls hold later.
  shown_ = condition;
  // Resetting the pending state keeps a previous search's unfinished row or message from acting on
  // this one.
  announceNone_ = false;
  rowToKeep_ = -1;
  standInRow_ = -1;
  // A failed read leaves the grid empty.
  Adodc1->refresh();
  Controls::fitColumnsToFirstRows(DataGrid1);
  showCount();
}

void FrmBookQuery::showCount() {
  const int count = Adodc1->rowCount();
  // An unfinished read with 120 rows so far shows "已找到120人，仍在查找…"; a finished one shows "共N人".
  lblCount->setText(Adodc1->complete() ? QStringLiteral("共%1人").arg(count)
                                       : QStringLiteral("已找到%1人，仍在查找…").arg(count));
}

void FrmBookQuery::announceIfNone() {
  // This counts only the rows already read, so it is called once the model is complete: directly
  // by cmdFind_Click or later by the completed handler.
  if (Adodc1->rowCount() == 0)
    Messages::show(QStringLiteral("没有找到符合条件的人员"), QStringLiteral("提示"),
                   Messages::Buttons::Ok, Messages::Icon::Information);
}

void FrmBookQuery::cmdFind_Click() {
  runGuarded([&] {
    const QSqlDatabase db = MainDatabase();
    // The name index and the short-name index are both taken from the main database and passed to
    // the builder with the current criteria.
    const PersonQueryBuilder::Condition condition =
        PersonQueryBuilder::build(criteria(), NameGrams::index(db), ShortNameIndex::of(db));
    showPersons(condition);
    // The flag is set after showPersons, which clears announceNone_. While the read is still
    // running, the completed handler shows the message instead.
    if (Adodc1->complete())
      announceIfNone();
    else
      announceNone_ = true;
  });
}

void FrmBookQuery::cmdClear_Click() {
  runGuarded([&] {
    // Only the name, title and issue-state texts are cleared; the dates, both check boxes and the
    // grid stay as they are.
    txtName->clear();
    txtZc->setEditText(QString());
    txtDj->setEditText(QString());
  });
}

void FrmBookQuery::cmdExport_Click() {
  runGuarded([&] {
    const QSqlDatabase db = MainDatabase();
    // The source is built from shown_, so the file holds the last search's rows even if the
    // criteria have been edited since.
    const ShownColumnsExport::Source source{QStringLiteral("t_person"), QStringLiteral("编号"),
                                            gridColumns(Database::isPostgres(db)), shown_.where,
                                            shown_.values};
    ListExport::run(this, QStringLiteral("查询结果"), ShownColumnsExport::count(db, source),
                    shown_.words, [&](const QString& path, const TableExport::Progress& progress) {
                      // The grid goes on reading through the shared connection meanwhile.
                      const SideConnection side;
                      // The side connection exists only for the duration of this write.
                      return ShownColumnsExport::write(side.db(), path, QStringLiteral("查询结果"),
                                                       source, progress);
                    });
  });
}

void FrmBookQuery::cmdClose_Click() {
  runGuarded([&] { close(); });
}
