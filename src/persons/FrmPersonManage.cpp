/*
 * The register of laid-off persons. A KeysetTableModel feeds the grid with the rows the search
 * text finds. Typing starts a short timer, and Enter searches at once. Both paths end in load(),
 * which builds the condition, points the model at t_person and keeps the current row in place.
 * Add, change and delete open or act on other windows and reload the list afterwards. Export
 * writes the whole register through a separate connection while the grid keeps reading.
 */
#include "persons/FrmPersonManage.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "data/Database.h"
#include "data/KeysetTableModel.h"
#include "data/NameGrams.h"
#include "data/ShortNameIndex.h"
#include "data/SideConnection.h"
#include "data/Transaction.h"
#include "exporting/ListExport.h"
#include "exporting/PersonExport.h"
#include "persons/FrmAddPerson.h"
#include "persons/FrmUpdatePerson.h"
#include "persons/PersonListColumns.h"
#include "persons/PersonStore.h"
#include "persons/PersonWindowLayout.h"
#include "query/PersonSearch.h"
#include "shell/Centring.h"
#include "shell/Controls.h"
#include "shell/GridView.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"
#include "shell/RefreshOnActivation.h"
#include "shell/WindowRegistry.h"

namespace {

// Whether a shown window still stands where centring put it. Centred before showing, by its
// size without the window manager's frame, it sits a little off the centre of its frame.
bool standsCentred(const QWidget* window) {
  // The window's own screen is used, or the primary screen when it has none yet.
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  // With no screen at all, the window counts as centred, so load() does not move it.
  if (!screen) return true;
  const QRect area = screen->geometry();
  const QPoint byFrame = Centring::centredPosition(area.size(), window->frameGeometry().size());
  const QPoint bySize = Centring::centredPosition(area.size(), window->size());
  // The position is measured from the screen's top-left, the same origin as centredPosition's
  // results.
  const QPoint at = window->pos() - area.topLeft();
  const auto between = [](int value, int a, int b) {
    return value >= std::min(a, b) && value <= std::max(a, b);
  };
  // The window counts as centred anywhere between the two candidates. For example, if the frame
  // gives x 422 and the bare size gives x 430, any x from 422 to 430 passes.
  return between(at.x(), byFrame.x(), bySize.x()) && between(at.y(), byFrame.y(), bySize.y());
}

void say(const QString& text) {
  Messages::show(text, QStringLiteral("提示"));
}

}  // namespace

FrmPersonManage::FrmPersonManage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmPersonManage"));
  setWindowTitle(QStringLiteral("下岗人员管理"));

  Adodc1 = new KeysetTableModel(this);
  Adodc1->setObjectName(QStringLiteral("Adodc1"));
  DataGrid1 = Controls::largeGrid(this, Adodc1);
  DataGrid1->setWordWrap(false);
  // Fixed row heights and column widths keep the grid from measuring rows it has not read.
  DataGrid1->verticalHeader()->setDefaultSectionSize(22);
  DataGrid1->verticalHeader()->hide();
  DataGrid1->horizontalHeader()->setDefaultSectionSize(90);

  cmdAdd = Controls::button(this, "cmdAdd", QStringLiteral("添加"));
  cmdModify = Controls::button(this, "cmdModify", QStringLiteral("修改"));
  cmdDel = Controls::button(this, "cmdDel", QStringLiteral("删除"));
  cmdExport = Controls::button(this, "cmdExport", QStringLiteral("导出"));
  cmdClose = Controls::button(this, "cmdClose", QStringLiteral("退出"));
  connect(cmdAdd, &QPushButton::clicked, this, &FrmPersonManage::cmdAdd_Click);
  connect(cmdModify, &QPushButton::clicked, this, &FrmPersonManage::cmdModify_Click);
  // The first click of the two already made the row current.
  connect(DataGrid1, &QAbstractItemView::doubleClicked, this, &FrmPersonManage::cmdModify_Click);
  connect(cmdDel, &QPushButton::clicked, this, &FrmPersonManage::cmdDel_Click);
  connect(cmdExport, &QPushButton::clicked, this, &FrmPersonManage::cmdExport_Click);
  connect(cmdClose, &QPushButton::clicked, this, &FrmPersonManage::cmdClose_Click);

  // Finding a person in a register of any size: as the clerk types, or at once with Enter.
  txtFind = new QLineEdit(this);
  txtFind->setObjectName(QStringLiteral("txtFind"));
  txtFind->setPlaceholderText(QStringLiteral("姓名、编号或证件号码"));
  txtFind->setClearButtonEnabled(true);
  auto* findLabel = new QLabel(QStringLiteral("查找(&F):"), this);
  findLabel->setObjectName(QStringLiteral("lblFind"));
  findLabel->setBuddy(txtFind);
  lblCount = new QLabel(this);
  lblCount->setObjectName(QStringLiteral("lblCount"));
  findSoon_ = new QTimer(this);
  findSoon_->setSingleShot(true);
  // Each textChanged restarts the single-shot timer, so the search runs 300 ms after the last
  // keystroke rather than once per character.
  findSoon_->setInterval(300);
  connect(findSoon_, &QTimer::timeout, this, &FrmPersonManage::find);
  connect(txtFind, &QLineEdit::textChanged, findSoon_, qOverload<>(&QTimer::start));
  connect(txtFind, &QLineEdit::returnPressed, this, &FrmPersonManage::find);
  // The count is refreshed whenever the model resets or more rows arrive, so it grows while
  // reading goes on.
  connect(Adodc1, &QAbstractItemModel::modelReset, this, &FrmPersonManage::showCount);
  connect(Adodc1, &QAbstractItemModel::rowsInserted, this, &FrmPersonManage::showCount);
  // `completed` carries the failure text. The count is shown first so it reads final, and then the
  // model's stored failure is thrown inside runGuarded.
  connect(Adodc1, &KeysetTableModel::completed, this, [this](const QString& failure) {
    showCount();
    if (!failure.isEmpty()) runGuarded([&] { throw *Adodc1->failure(); });
  });
  auto* findRow = new QHBoxLayout;
  findRow->addWidget(findLabel);
  findRow->addWidget(txtFind, 1);
  findRow->addSpacing(12);
  findRow->addWidget(lblCount);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // A stretch before each button and after it spreads the five buttons evenly across the width.
  for (QPushButton* b : {cmdAdd, cmdModify, cmdDel, cmdExport, cmdClose}) {
    buttons->addWidget(b);
    buttons->addStretch();
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(findRow);
  layout->addWidget(DataGrid1, 1);
  layout->addLayout(buttons);
  resize(1060, 560);
  // The list is read again each time it is activated, so changes made in other windows show up.
  RefreshOnActivation::watch(this, [this] { reload(); });
  Form_Load();
}

void FrmPersonManage::Form_Load() {
  runGuarded([&] { load(); });
}

void FrmPersonManage::load() {
  // The row is taken before the model is pointed at a new source, so refreshAt can restore it.
  const int row = DataGrid1->currentRow();
  // Reloading leaves a centred list where it is: only a list moved away jumps back.
  if (!isVisible() || !standsCentred(this)) Centring::centre(this);
  const QSqlDatabase db = MainDatabase();
  const PersonQueryBuilder::Condition condition =
      PersonSearch::condition(found_, NameGrams::index(db), ShortNameIndex::of(db));
  PersonListColumns::apply(*Adodc1, condition.where, condition.values);
  // Fixed widths: measuring the contents would read every row.
  const int widths[] = {60, 90, 60, 90, 110, 90, 90, 110, 80, 150, 70};
  const int columns = std::min(Adodc1->columnCount(), static_cast<int>(std::size(widths)));
  for (int column = 0; column < columns; ++column)
    DataGrid1->setColumnWidth(column, widths[column]);
  refreshAt(row);
}

void FrmPersonManage::reload() {
  refreshAt(DataGrid1->currentRow());
}

void FrmPersonManage::find() {
  // Stopping the timer keeps a pending timeout from running the same search again after Enter.
  findSoon_->stop();
  runGuarded([&] {
    found_ = txtFind->text();
    load();
    // The first person found is the one the buttons act on.
    if (Adodc1->rowCount() > 0) DataGrid1->setCurrentRow(0);
  });
}

void FrmPersonManage::showCount() {
  const int count = Adodc1->rowCount();
  // 共N人 once the model has read everything. Until then, 仍在查找 with the rows found so far.
  lblCount->setText(Adodc1->complete() ? QStringLiteral("共%1人").arg(count)
                                       : QStringLiteral("已找到%1人，仍在查找…").arg(count));
}

void FrmPersonManage::refreshAt(int row) {
  Adodc1->refresh();
  const int count = Adodc1->rowCount();
  // The row is clamped to the rows there are. For example, with row 7 and 5 rows, row 4 becomes
  // current, and -1 (no current row) becomes row 0. An empty list sets nothing.
  if (count > 0) DataGrid1->setCurrentRow(std::clamp(row, 0, count - 1));
}

std::optional<qint64> FrmPersonManage::currentId() {
  const int row = DataGrid1->currentRow();
  if (row < 0) return std::nullopt;
  // Setting the same row again makes its first column the current cell.
  DataGrid1->setCurrentRow(row);
  const QVariant key = Adodc1->keyAt(row);
  // A row without a usable key yields nothing rather than an 编号 of 0.
  if (!key.isValid() || key.isNull()) return std::nullopt;
  return key.toLongLong();
}

void FrmPersonManage::cmdAdd_Click() {
  runGuarded([&] { WindowRegistry::show<FrmAddPerson>(); });
}

void FrmPersonManage::cmdModify_Click() {
  runGuarded([&] {
    // An open edit window keeps the person it shows.
    if (WindowRegistry::find<FrmUpdatePerson>()) {
      WindowRegistry::show<FrmUpdatePerson>();
      return;
    }
    const std::optional<qint64> id = currentId();
    // The stored person is looked up again, because the row on screen may belong to a person
    // another desk already deleted.
    if (!id || !PersonStore(MainDatabase()).findById(*id)) {
      say(QStringLiteral("请选择要修改的人员!"));
      return;
    }
    WindowRegistry::show<FrmUpdatePerson>();
  });
}

void FrmPersonManage::cmdDel_Click() {
  runGuarded([&] {
    const std::optional<qint64> id = currentId();
    const PersonStore store(MainDatabase());
    if (!id || !store.findById(*id)) {
      say(QStringLiteral("请选择要删除的人员!"));
      return;
    }
    const QString question = QStringLiteral("是否真的要删除编号为") + QString::number(*id) +
                             QStringLiteral("的人员信息?");
    // Only 确定 deletes. Cancel or closing the box leaves the person in place.
    if (Messages::show(question, QStringLiteral("提示"), Messages::Buttons::OkCancel) !=
        Messages::Answer::Ok)
      return;
    Transaction transaction(MainDatabase());
    // `removed` tells whether a row was actually deleted. The commit happens either way.
    const bool removed = store.remove(*id);
    transaction.commit();
    // load() rather than reload() re-applies the search, so the deleted row drops out and the
    // current row stays near its place.
    load();
    // Another desk may have deleted the person while the question was open.
    say(removed ? QStringLiteral("删除完毕!") : QStringLiteral("请选择要删除的人员!"));
  });
}

void FrmPersonManage::cmdExport_Click() {
  runGuarded([&] {
    const QSqlDatabase db = MainDatabase();
    // The count of the whole register sizes the export's progress, and 全部 names its scope.
    ListExport::run(this, QStringLiteral("下岗人员名单"), PersonExport::count(db),
                    QStringLiteral("全部"),
                    [&](const QString& path, const TableExport::Progress& progress) {
                      // The grid goes on reading through the shared connection meanwhile.
                      const SideConnection side;
                      // The empty arguments write every person, with no condition.
                      return PersonExport::write(side.db(), path, {}, {}, progress);
                    });
  });
}

void FrmPersonManage::cmdClose_Click() {
  runGuarded([&] { close(); });
}
