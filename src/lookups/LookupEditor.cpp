/*
 * A generic editor for one lookup table, built from a LookupEditorSetup: a name box, an optional
 * description box, Save and Cancel, Add, Modify, Delete and Close, and a grid over a LookupModel.
 * LookupEditState holds the phase and the row Modify loaded. unchanged_ holds the box texts as
 * they were last loaded, cleared or saved. applyButtons derives every button's enabled state from
 * these two, so it is called after each change to either. Data goes through a LookupStore made
 * afresh for each use. Each write runs in its own Transaction and is followed by a grid refresh.
 */
#include "lookups/LookupEditor.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <utility>

#include "data/Database.h"
#include "data/Transaction.h"
#include "lookups/LookupModel.h"
#include "lookups/LookupStore.h"
#include "shell/Centring.h"
#include "shell/Controls.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"
#include "shell/Pictures.h"

namespace {

QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
  auto* result = new QPushButton(caption, parent);
  result->setObjectName(name);
  // With autoDefault off, Enter does not press whichever button has focus; Enter is tied to Save
  // further down instead.
  result->setAutoDefault(false);
  return result;
}

}  // namespace

LookupEditor::LookupEditor(const QString& objectName, LookupEditorSetup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)) {
  setObjectName(objectName);
  setWindowTitle(setup_.caption);
  setWindowIcon(Pictures::appIcon());
  buildControls();
  Form_Load();
}

void LookupEditor::buildControls() {
  Frame1 = new QGroupBox(QStringLiteral("类别信息"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));

  auto* fields = new QGridLayout;
  auto* nameLabel = new QLabel(setup_.nameLabel, Frame1);
  nameLabel->setObjectName(QStringLiteral("Label2"));
  txtTypeName = new QLineEdit(Frame1);
  txtTypeName->setObjectName(QStringLiteral("txtTypeName"));
  nameLabel->setBuddy(txtTypeName);
  fields->addWidget(nameLabel, 0, 0);
  fields->addWidget(txtTypeName, 0, 1);
  // The description box is built only when the setup names a label. Otherwise txtDisplay stays
  // null, and boxTexts, showTexts and the connects check for that.
  if (!setup_.descriptionLabel.isEmpty()) {
    auto* descriptionLabel = new QLabel(setup_.descriptionLabel, Frame1);
    descriptionLabel->setObjectName(QStringLiteral("Label3"));
    txtDisplay = new QPlainTextEdit(Frame1);
    txtDisplay->setObjectName(QStringLiteral("txtDisplay"));
    txtDisplay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDisplay->setTabChangesFocus(true);
    descriptionLabel->setBuddy(txtDisplay);
    fields->addWidget(descriptionLabel, 1, 0, Qt::AlignTop);
    fields->addWidget(txtDisplay, 1, 1);
  }

  cmdSave = button(QStringLiteral("cmdSave"), QStringLiteral("保存"), Frame1);
  cmdCancel = button(QStringLiteral("cmdCancel"), QStringLiteral("取消"), Frame1);
  auto* saveRow = new QHBoxLayout;
  saveRow->addStretch(1);
  saveRow->addWidget(cmdSave);
  saveRow->addWidget(cmdCancel);
  auto* left = new QVBoxLayout;
  left->addLayout(fields);
  left->addLayout(saveRow);
  left->addStretch(1);

  cmdAdd = button(QStringLiteral("cmdAdd"), setup_.addCaption, Frame1);
  cmdModify = button(QStringLiteral("cmdModify"), setup_.modifyCaption, Frame1);
  cmdDel = button(QStringLiteral("cmdDel"), setup_.deleteCaption, Frame1);
  cmdClose = button(QStringLiteral("cmdClose"), QStringLiteral("关闭"), Frame1);
  auto* commands = new QGridLayout;
  const QList<QPushButton*> order{cmdAdd, cmdModify, cmdDel, cmdClose};
  // qMax keeps a zero or negative setting from dividing by zero.
  const int columns = qMax(1, setup_.buttonColumns);
  // Buttons fill the grid row by row. With 2 columns the four go to rows 0, 0, 1 and 1; with 1
  // column they go to rows 0 to 3.
  for (int i = 0; i < order.size(); ++i) commands->addWidget(order.at(i), i / columns, i % columns);
  // The stretch goes on the first empty row: (4 + 2 - 1) / 2 = 2 for two columns, and (4 + 0) / 1
  // = 4 for one.
  commands->setRowStretch(int(order.size() + columns - 1) / columns, 1);

  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addSpacing(12);
  top->addLayout(commands);

  auto* rule = new QFrame(Frame1);
  rule->setObjectName(QStringLiteral("Frame2"));
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);

  // The model fetches its rows through this callback, so each refresh reads through a new store.
  Adodc1 = new LookupModel(
      setup_.columnCaptions, [this] { return store().rows(); }, this);
  Adodc1->setObjectName(QStringLiteral("Adodc1"));
  DataGrid1 = new QTableView(Frame1);
  DataGrid1->setObjectName(QStringLiteral("DataGrid1"));
  DataGrid1->setModel(Adodc1);
  DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DataGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DataGrid1->horizontalHeader()->setStretchLastSection(true);

  auto* frameLayout = new QVBoxLayout(Frame1);
  frameLayout->addLayout(top);
  frameLayout->addWidget(rule);
  frameLayout->addWidget(DataGrid1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame1);

  connect(cmdAdd, &QPushButton::clicked, this, &LookupEditor::cmdAdd_Click);
  connect(cmdModify, &QPushButton::clicked, this, &LookupEditor::cmdModify_Click);
  connect(cmdDel, &QPushButton::clicked, this, &LookupEditor::cmdDel_Click);
  connect(cmdSave, &QPushButton::clicked, this, &LookupEditor::cmdSave_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &LookupEditor::cmdCancel_Click);
  connect(cmdClose, &QPushButton::clicked, this, &LookupEditor::cmdClose_Click);
  Controls::saveKey(this, cmdSave);
  Controls::enterClicks(this, cmdSave);
  connect(txtTypeName, &QLineEdit::textChanged, this, &LookupEditor::applyButtons);
  if (txtDisplay)
    connect(txtDisplay, &QPlainTextEdit::textChanged, this, &LookupEditor::applyButtons);
}

// For example, a 25 px header, 8 rows of 30 px, a 17 px scroll bar and a 1 px frame give 25 + 240
// + 17 + 2 = 284 px of grid.
int LookupEditor::heightShowingRows(int rows) {
  // Measured with the grid held at the height those rows need, then let go again so the
  // clerk can still make the window smaller.
  const int gridHeight = DataGrid1->horizontalHeader()->sizeHint().height() +
                         rows * DataGrid1->verticalHeader()->defaultSectionSize() +
                         DataGrid1->horizontalScrollBar()->sizeHint().height() +
                         2 * DataGrid1->frameWidth();
  DataGrid1->setMinimumHeight(gridHeight);
  // The window's size hint grows with the grid's minimum height, and the result is never below
  // 420.
  const int height = qMax(420, sizeHint().height());
  DataGrid1->setMinimumHeight(0);
  return height;
}

void LookupEditor::Form_Load() {
  runGuarded([&] {
    state_ = LookupEditState();
    unchanged_ = boxTexts();
    applyButtons();
    refreshGrid();
  });
  // Sizing and centring come after the grid is filled, so the height counts the rows just loaded.
  fitRows();
  Centring::centre(this);
}

void LookupEditor::fitRows() {
  // 560 px wide with a description box and 460 px without. At least 8 rows are made room for.
  const int width = setup_.descriptionLabel.isEmpty() ? 460 : 560;
  int height = heightShowingRows(qMax(8, Adodc1->rowCount()));
  if (const QScreen* screen = this->screen())
    height = qMin(height, screen->availableGeometry().height() -
                              (frameGeometry().height() - geometry().height()));
  resize(width, height);
}

void LookupEditor::cmdAdd_Click() {
  runGuarded([&] {
    const int row = Adodc1->addMarkerRow();
    DataGrid1->setCurrentIndex(Adodc1->index(row, 0));
    DataGrid1->scrollTo(Adodc1->index(row, 0));
    state_.add();
    // A new name starts from empty boxes: what an earlier row showed is not part of it.
    showTexts({});
    // The baseline is the empty boxes, so Save stays disabled until something is typed.
    unchanged_ = boxTexts();
    applyButtons();
    txtTypeName->setFocus(Qt::OtherFocusReason);
  });
}

void LookupEditor::cmdModify_Click() {
  runGuarded([&] {
    // The phase moves to Modifying before anything is loaded, so Cancel works even when the load
    // finds nothing. The loaded row stays empty in that case, and Save then reports
    // nothingToModify.
    state_.modify();
    unchanged_ = boxTexts();
    applyButtons();
    const std::optional<qint64> key = currentKey();
    if (!key) return;
    const std::optional<QStringList> texts = store().load(*key);
    if (!texts) return;  // deleted at another desk meanwhile: nothing to load
    showTexts(*texts);
    // The baseline is taken again after the texts are shown, so the loaded texts do not count as a
    // change.
    unchanged_ = boxTexts();
    state_.rowLoaded(*key);
    applyButtons();
    txtTypeName->setFocus(Qt::OtherFocusReason);
  });
}

void LookupEditor::cmdDel_Click() {
  runGuarded([&] {
    const std::optional<qint64> key = currentKey();
    if (!key) {
      tell(setup_.nothingToDelete);
      return;
    }
    const Messages::Answer answer =
        Messages::show(QStringLiteral("是否真的要删除类别代码为") % QString::number(*key) %
                           QStringLiteral("的类别信息?"),
                       QStringLiteral("提示"), Messages::Buttons::OkCancel, Messages::Icon::None);
    if (answer == Messages::Answer::Ok) {
      Transaction transaction(MainDatabase());
      store().remove(*key);
      transaction.commit();
      refreshGrid();
      tell(QStringLiteral("删除完毕!"));
    }
    // Runs whichever answer was given, so even after Cancel the grid shows rows that other desks
    // changed.
    refreshGrid();
  });
}

void LookupEditor::cmdSave_Click() {
  runGuarded([&] {
    if (!cmdSave->isEnabled()) return;  // nothing changed since the last load or save
    // self is 0 when adding, and the loaded row when modifying (0 if Modify loaded nothing). It is
    // handed to keyOfName together with the name.
    const qint64 self = state_.editMode() == 1 ? 0 : state_.loadedRow().value_or(0);
    if (store().keyOfName(txtTypeName->text(), self)) {
      tell(setup_.nameTaken);
      txtTypeName->setFocus(Qt::OtherFocusReason);
      txtTypeName->selectAll();
      return;
    }
    // editMode survives settle, so a later Save with changed texts repeats the last kind of edit:
    // another insert after Add, or another update of the same loaded row after Modify.
    if (state_.editMode() == 1) {
      Transaction transaction(MainDatabase());
      store().insert(boxTexts());
      transaction.commit();
    } else {
      // Modify may have loaded one row and the clerk since moved to another: the loaded row
      // is the one being edited.
      const std::optional<qint64> key = state_.loadedRow();
      bool updated = false;
      if (key) {
        Transaction transaction(MainDatabase());
        updated = store().update(*key, boxTexts());
        transaction.commit();
      }
      // There was no loaded row, or the update changed none. The phase stays as it was, so Save
      // and Cancel remain available.
      if (!updated) {
        tell(setup_.nothingToModify);
        return;
      }
    }
    tell(QStringLiteral("保存完毕!"));
    // Only a successful save settles; the saved texts become the new baseline.
    state_.settle();
    unchanged_ = boxTexts();
    applyButtons();
    refreshGrid();
  });
}

void LookupEditor::cmdCancel_Click() {
  runGuarded([&] {
    state_.settle();
    unchanged_ = boxTexts();
    applyButtons();
  });
}

void LookupEditor::cmdClose_Click() {
  close();
}

LookupStore LookupEditor::store() const {
  // A new store over the main database and this editor's table.
  return LookupStore(MainDatabase(), setup_.table);
}

std::optional<qint64> LookupEditor::currentKey() const {
  // With no current index, row -1 is passed. An empty or non-numeric key text yields no key.
  const QString text = Adodc1->keyText(DataGrid1->currentIndex().row());
  bool ok = false;
  const qint64 key = text.toLongLong(&ok);
  if (text.isEmpty() || !ok) return std::nullopt;
  return key;
}

QStringList LookupEditor::boxTexts() const {
  // The name comes first and then the description, matching the order showTexts reads and store
  // insert and update receive.
  QStringList texts{txtTypeName->text()};
  if (txtDisplay) texts << txtDisplay->toPlainText();
  return texts;
}

void LookupEditor::showTexts(const QStringList& texts) {
  txtTypeName->setText(texts.value(0));
  if (txtDisplay) txtDisplay->setPlainText(texts.value(1));
}

void LookupEditor::applyButtons() {
  for (QPushButton* browse : {cmdAdd, cmdModify, cmdDel, cmdClose})
    browse->setEnabled(state_.browseButtonsEnabled());
  cmdCancel->setEnabled(state_.editButtonsEnabled());
  // Saving the texts just saved again would add the row twice or bring back a deleted one.
  cmdSave->setEnabled(state_.editButtonsEnabled() && boxTexts() != unchanged_);
}

void LookupEditor::refreshGrid() {
  Adodc1->refresh();
  // After each refresh the first row becomes current, so the current row can differ from the one
  // Modify loaded. This is why Save uses loadedRow.
  DataGrid1->setCurrentIndex(Adodc1->rowCount() > 0 ? Adodc1->index(0, 0) : QModelIndex());
}

void LookupEditor::tell(const QString& text) {
  Messages::show(text, QStringLiteral("提示"), Messages::Buttons::Ok, Messages::Icon::None);
}
