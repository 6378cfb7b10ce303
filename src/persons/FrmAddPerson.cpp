#include "persons/FrmAddPerson.h"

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
#include "shell/WindowRegistry.h"

FrmAddPerson::FrmAddPerson(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmAddPerson"));
  setWindowTitle(QStringLiteral("添加人员信息"));
  Frame1 = new PersonPanel(PersonPanel::Variant::Entry, this);
  cmdSave = Controls::button(this, "cmdSave", QStringLiteral("保存"));
  cmdClose = Controls::button(this, "cmdClose", QStringLiteral("关闭"));
  connect(cmdSave, &QPushButton::clicked, this, &FrmAddPerson::cmdSave_Click);
  connect(cmdClose, &QPushButton::clicked, this, &FrmAddPerson::cmdClose_Click);
  PersonWindowLayout::arrange(this, Frame1, {cmdSave, cmdClose});
  EscapeKey::closes(this, cmdClose);
  Form_Load();
}

void FrmAddPerson::Form_Load() {
  runGuarded([&] {
    Frame1->reset();
    Frame1->setTitles(LookupLists::titleNames(MainDatabase()));
    Centring::centre(this);
  });
}

void FrmAddPerson::cmdSave_Click() {
  runGuarded([&] {
    const PersonRecord person = Frame1->person();
    if (const auto failure = PersonEntryCheck::firstFailure(person)) {
      Messages::show(*failure, QStringLiteral("提示"));
      return;
    }
    if (!DuplicateNumberQuestion::mayStore(MainDatabase(), person)) return;
    Transaction transaction(MainDatabase());
    PersonStore(MainDatabase()).insert(person);
    transaction.commit();
    Messages::show(QStringLiteral("添加完毕"), QStringLiteral("提示"));
  });
}

void FrmAddPerson::cmdClose_Click() {
  runGuarded([&] {
    if (FrmPersonManage* list = WindowRegistry::find<FrmPersonManage>()) list->reload();
    close();
  });
}
