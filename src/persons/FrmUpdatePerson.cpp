/*
 * Edits the person that was current in the list when this window loaded. That 编号 is held in
 * `personId_`, and every save writes to it. save() runs the same checks as the entry window, skips
 * the duplicate search for its own 编号, updates in a transaction, and reports when the row is gone.
 * Each successful save, whether by button or on closing, reloads the list so the grid shows the
 * change.
 */
#include "persons/FrmUpdatePerson.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QStyle>

#include "data/Database.h"
#include "data/LookupLists.h"
#include "data/Transaction.h"
#include "persons/DuplicateNumberQuestion.h"
#include "persons/FrmAddPerson.h"
#include "persons/FrmPersonManage.h"
#include "persons/PersonEntryCheck.h"
#include "persons/PersonPanel.h"
#include "persons/PersonStore.h"
#include "persons/PersonWindowLayout.h"
#include "shell/Centring.h"
#include "shell/Controls.h"
#include "shell/EscapeKey.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"
#include "shell/SaveBeforeClosing.h"
#include "shell/WindowRegistry.h"

namespace {

// Both windows centre themselves at the same size: opened over an open entry window, the edit
// window stands a title bar lower and further right, so the clerk sees that there are two.
void stepAsideFromTheEntryWindow(QWidget* window) {
  // The window is moved only when a visible entry window stands closer than one title-bar height.
  // For example, with a step of 30, an entry at (400,200) and this window at (405,210) are 15
  // apart, so this window goes to (430,230).
  const QWidget* entry = WindowRegistry::find<FrmAddPerson>();
  const int step = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
  if (!entry || !entry->isVisible() || (entry->pos() - window->pos()).manhattanLength() >= step)
    return;
  window->move(entry->pos() + QPoint(step, step));
}

void reloadList() {
  if (FrmPersonManage* list = WindowRegistry::find<FrmPersonManage>()) list->reload();
}

}  // namespace

FrmUpdatePerson::FrmUpdatePerson(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmUpdatePerson"));
  setWindowTitle(QStringLiteral("正在修改人员信息"));
  Frame1 = new PersonPanel(PersonPanel::Variant::Entry, this);
  cmdSave = Controls::button(this, "cmdSave", QStringLiteral("保存"));
  cmdClose = Controls::button(this, "cmdClose", QStringLiteral("关闭"));
  connect(cmdSave, &QPushButton::clicked, this, &FrmUpdatePerson::cmdSave_Click);
  connect(cmdClose, &QPushButton::clicked, this, &FrmUpdatePerson::cmdClose_Click);
  PersonWindowLayout::arrange(this, Frame1, {cmdSave, cmdClose});
  EscapeKey::closes(this, cmdClose);
  Controls::saveKey(this, cmdSave);
  Controls::enterClicks(this, cmdSave);
  Form_Load();
}

void FrmUpdatePerson::Form_Load() {
  runGuarded([&] {
    // Centring comes first, because the step aside compares this window's centred position with
    // the entry window's.
    Centring::centre(this);
    stepAsideFromTheEntryWindow(this);
    Frame1->setTitles(LookupLists::titleNames(MainDatabase()));
    FrmPersonManage* list = WindowRegistry::find<FrmPersonManage>();
    // The 编号 is read once, here. Later moves in the list do not change it.
    const std::optional<qint64> id = list ? list->currentId() : std::nullopt;
    if (!id) return;
    if (const auto person = PersonStore(MainDatabase()).findById(*id)) {
      Frame1->showPerson(*person);
      // `personId_` is set only when the person still exists. Otherwise it stays 0 and the fields
      // stay empty.
      personId_ = *id;
    }
  });
  // Taken after the person is shown, so an unedited window closes without the save question.
  saved_ = Frame1->person();
}

bool FrmUpdatePerson::save() {
  bool written = false;
  runGuarded([&] {
    const PersonRecord person = Frame1->person();
    if (const auto failure = PersonEntryCheck::firstFailure(person)) {
      Messages::show(*failure, QStringLiteral("提示"));
      return;
    }
    if (!identityQuestion_.mayStore(person)) return;
    // The own 编号 is excluded, so keeping an unchanged number does not ask about itself. With no
    // person loaded, the question is skipped.
    if (personId_ > 0 && !DuplicateNumberQuestion::mayStore(MainDatabase(), person, personId_))
      return;
    Transaction transaction(MainDatabase());
    // With `personId_` 0 nothing is written. update() reports false when no row had that 编号. Both
    // cases lead to the message below.
    written = personId_ > 0 && PersonStore(MainDatabase()).update(personId_, person);
    transaction.commit();
    if (!written) {
      // Deleted since the window loaded it: nothing was written, the fields stay for the clerk.
      Messages::show(QStringLiteral("要修改的人员已不存在!"), QStringLiteral("提示"));
      return;
    }
    saved_ = person;
    Messages::show(QStringLiteral("保存修改完毕!"), QStringLiteral("提示"));
  });
  return written;
}

bool FrmUpdatePerson::changed() const {
  return Frame1->person() != saved_;
}

void FrmUpdatePerson::cmdSave_Click() {
  // After a save, `saved_` matches the fields, so close() goes through without asking again.
  if (!save()) return;
  reloadList();
  close();
}

void FrmUpdatePerson::cmdClose_Click() {
  runGuarded([&] {
    if (!close()) return;
    reloadList();
  });
}

void FrmUpdatePerson::closeEvent(QCloseEvent* event) {
  // Saving on close also reloads the list. Returning false keeps the window open.
  SaveBeforeClosing::decide(event, changed(), [this] {
    if (!save()) return false;
    reloadList();
    return true;
  });
}
