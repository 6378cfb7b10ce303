/*
 * Registers new persons through a PersonPanel. save() checks the fields, asks the identity and
 * duplicate questions, inserts in a transaction, and records what was stored in `saved_`.
 * changed() compares the panel with `saved_`, so closing asks to save only when the fields differ
 * from the last load, emptying or store.
 */
#include "persons/FrmAddPerson.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>

#include "data/Database.h"
#include "data/LookupLists.h"
#include "data/Transaction.h"
#include "persons/DuplicateNumberQuestion.h"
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

FrmAddPerson::FrmAddPerson(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmAddPerson"));
  setWindowTitle(QStringLiteral("添加人员信息"));
  Frame1 = new PersonPanel(PersonPanel::Variant::Entry, this);
  cmdSave = Controls::button(this, "cmdSave", QStringLiteral("保存"));
  cmdSaveNew = Controls::button(this, "cmdSaveNew", QStringLiteral("保存并新增"));
  cmdClose = Controls::button(this, "cmdClose", QStringLiteral("关闭"));
  connect(cmdSave, &QPushButton::clicked, this, &FrmAddPerson::cmdSave_Click);
  connect(cmdSaveNew, &QPushButton::clicked, this, &FrmAddPerson::cmdSaveNew_Click);
  connect(cmdClose, &QPushButton::clicked, this, &FrmAddPerson::cmdClose_Click);
  PersonWindowLayout::arrange(this, Frame1, {cmdSave, cmdSaveNew, cmdClose});
  EscapeKey::closes(this, cmdClose);
  Controls::saveKey(this, cmdSave);
  Controls::enterClicks(this, cmdSave);
  Form_Load();
}

void FrmAddPerson::Form_Load() {
  runGuarded([&] {
    Frame1->reset();
    Frame1->setTitles(LookupLists::titleNames(MainDatabase()));
    Centring::centre(this);
  });
  // Taken after the load, so a window nobody typed in closes without the save question.
  saved_ = Frame1->person();
}

bool FrmAddPerson::save() {
  bool stored = false;
  runGuarded([&] {
    const PersonRecord person = Frame1->person();
    if (const auto failure = PersonEntryCheck::firstFailure(person)) {
      Messages::show(*failure, QStringLiteral("提示"));
      return;
    }
    // The identity question comes first. A 否 there stops the save before the database is searched
    // for duplicates.
    if (!identityQuestion_.mayStore(person)) return;
    if (!DuplicateNumberQuestion::mayStore(MainDatabase(), person)) return;
    Transaction transaction(MainDatabase());
    PersonStore(MainDatabase()).insert(person);
    transaction.commit();
    // The stored person becomes the new baseline, so closing right after a save does not ask
    // again.
    saved_ = person;
    stored = true;
    Messages::show(QStringLiteral("添加完毕"), QStringLiteral("提示"));
  });
  return stored;
}

bool FrmAddPerson::changed() const {
  return Frame1->person() != saved_;
}

void FrmAddPerson::cmdSave_Click() {
  save();
}

void FrmAddPerson::cmdSaveNew_Click() {
  // The fields empty only after a successful store. A failed check or a 否 keeps what was typed.
  if (!save()) return;
  // The lists (titles, sexes, document types) stay; only what was typed goes.
  Frame1->reset();
  // The emptied fields hold no accepted number any more, so the next person's number is asked
  // about again.
  identityQuestion_.forget();
  saved_ = Frame1->person();
  Frame1->txtName->setFocus(Qt::OtherFocusReason);
}

void FrmAddPerson::cmdClose_Click() {
  runGuarded([&] {
    // close() returns false when closeEvent ignored the close, and then the list is left as it is.
    if (!close()) return;
    if (FrmPersonManage* list = WindowRegistry::find<FrmPersonManage>()) list->reload();
  });
}

void FrmAddPerson::closeEvent(QCloseEvent* event) {
  SaveBeforeClosing::decide(event, changed(), [this] { return save(); });
}
