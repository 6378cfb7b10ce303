/*
 * Lets the clerk pick an old Access register, shows what reading and checking it found, and
 * imports it. Choosing a file reads it into a MigrationPlan and counts the persons already in the
 * database. Import is enabled only for a plan that does not stop, and replacing existing persons
 * needs the checkbox and a confirmation. The import runs on a SideConnection under a progress
 * dialog, then the file is checked again so the shown findings and count stay current.
 */
#include "migrate/FrmMigrate.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/SideConnection.h"
#include "migrate/MigrationError.h"
#include "migrate/MigrationSummary.h"
#include "migrate/OldRegister.h"
#include "migrate/RegisterMigration.h"
#include "shell/Controls.h"
#include "shell/EscapeKey.h"
#include "shell/FileBrowsingGuard.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"

namespace {

// Reading a large register takes a few seconds: the pointer says the program is busy.
class BusyPointer {
 public:
  // Held as a local, the wait pointer is restored on every exit from its scope, a throw included.
  BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyPointer() { QGuiApplication::restoreOverrideCursor(); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace

FrmMigrate::FrmMigrate(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("从旧版数据库导入"));
  auto* label1 = new QLabel(QStringLiteral("旧版数据库(&F)："));
  txtFile = new QLineEdit;
  txtFile->setObjectName(QStringLiteral("txtFile"));
  txtFile->setPlaceholderText(QStringLiteral("旧版程序的 Access 数据库（.mdb）"));
  label1->setBuddy(txtFile);
  cmdBrowse = Controls::button(this, "cmdBrowse", QStringLiteral("浏览(&B)…"));
  Text1 = new QPlainTextEdit;
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setReadOnly(true);
  Text1->setPlaceholderText(
      QStringLiteral("选择文件后，这里列出它的各表行数和导入前发现的问题。导入只在数据库中"
                     "没有人员时进行，全部成功或全部不写入。"));
  chkReplace = new QCheckBox(QStringLiteral("先删除数据库中已有的人员(&D)"));
  chkReplace->setObjectName(QStringLiteral("chkReplace"));
  // The checkbox and import button stay disabled until txtFile_Change accepts a file.
  chkReplace->setEnabled(false);
  cmdMigrate = Controls::button(this, "cmdMigrate", QStringLiteral("导入"));
  cmdMigrate->setEnabled(false);
  cmdClose = Controls::button(this, "cmdClose", QStringLiteral("关闭"));

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(label1);
  fileRow->addWidget(txtFile, 1);
  fileRow->addWidget(cmdBrowse);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chkReplace);
  buttons->addStretch();
  buttons->addWidget(cmdMigrate);
  buttons->addWidget(cmdClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fileRow);
  layout->addWidget(Text1, 1);
  layout->addLayout(buttons);
  resize(640, 420);
  Controls::tabChain({txtFile, cmdBrowse, Text1, chkReplace, cmdMigrate, cmdClose});

  connect(cmdBrowse, &QPushButton::clicked, this, &FrmMigrate::cmdBrowse_Click);
  connect(txtFile, &QLineEdit::editingFinished, this, &FrmMigrate::txtFile_Change);
  connect(cmdMigrate, &QPushButton::clicked, this, &FrmMigrate::cmdMigrate_Click);
  connect(cmdClose, &QPushButton::clicked, this, &FrmMigrate::cmdClose_Click);
  Controls::enterClicks(this, cmdMigrate);
  // Enter after typing a path checks that file.
  Controls::keepsEnter(txtFile);
  EscapeKey::closes(this);
  txtFile->setFocus();
}

void FrmMigrate::cmdBrowse_Click() {
  runGuarded([&] {
    QFileDialog dialog(this, QStringLiteral("选择旧版数据库"), txtFile->text(),
                       QStringLiteral("Access 数据库 (*.mdb);;所有文件 (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    FileBrowsingGuard::protect(&dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // Setting the text from code emits no editingFinished, so the check is called directly.
    txtFile->setText(dialog.selectedFiles().constFirst());
    txtFile_Change();
  });
}

void FrmMigrate::txtFile_Change() {
  runGuarded([&] {
    // Every check starts by dropping the previous plan and disabling import, so any failure below
    // leaves nothing importable.
    plan_.reset();
    cmdMigrate->setEnabled(false);
    chkReplace->setEnabled(false);
    chkReplace->setChecked(false);
    Text1->clear();
    const QString path = txtFile->text().trimmed();
    if (path.isEmpty()) return;
    QStringList lines;
    try {
      const BusyPointer busy;
      // An error while reading the file or counting persons leaves only its message shown and
      // plan_ empty.
      MigrationPlan plan = MigrationPlan::of(OldRegister::readApart(path));
      personsPresent_ = RegisterMigration::personsIn(MainDatabase());
      lines << MigrationSummary::findings(plan);
      if (personsPresent_ > 0)
        lines << QStringLiteral(
                     "数据库中已有 %1 名人员：只有勾选“先删除数据库中已有的人员”"
                     "才会导入")
                     .arg(personsPresent_);
      lines << MigrationSummary::checked(plan);
      // A plan whose checks stop the import is still summarised but not kept, so the button stays
      // off.
      if (!plan.stops()) plan_ = std::move(plan);
    } catch (const MigrationError& error) {
      lines << error.message();
    }
    Text1->setPlainText(lines.join(u'\n'));
    // The replace box is offered only when there is a plan and persons already present.
    chkReplace->setEnabled(plan_ && personsPresent_ > 0);
    cmdMigrate->setEnabled(plan_.has_value());
  });
}

void FrmMigrate::cmdMigrate_Click() {
  runGuarded([&] {
    if (!plan_) {
      Messages::show(QStringLiteral("请先选择一个可以导入的旧版数据库"));
      return;
    }
    const bool replace = chkReplace->isChecked();
    // Import over existing persons is refused unless replace is checked; with none present the box
    // plays no part.
    if (personsPresent_ > 0 && !replace) {
      Messages::show(QStringLiteral("数据库中已有 %1 名人员，未导入。要替换它们，请勾选"
                                    "“先删除数据库中已有的人员”")
                         .arg(personsPresent_));
      return;
    }
    if (replace &&
        Messages::show(QStringLiteral("将删除数据库中已有的 %1 名人员，再导入旧版数据库。"
                                      "确定吗？")
                           .arg(personsPresent_),
                       QStringLiteral("提示"), Messages::Buttons::OkCancel) != Messages::Answer::Ok)
      return;
    // The migration writes through a SideConnection's database, not the MainDatabase used for
    // counting.
    const SideConnection connection;
    // A range of 0 to 0 shows a busy bar until the first progress call sets a maximum; with no
    // cancel button the import cannot be stopped from here.
    QProgressDialog progress(QStringLiteral("正在导入%1……").arg(plan_->fileName), QString(), 0, 0,
                             this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(0);
    progress.show();
    RegisterMigration::Result result;
    try {
      result =
          RegisterMigration::run(connection.db(), *plan_, replace, [&](qint64 done, qint64 total) {
            progress.setMaximum(static_cast<int>(total));
            progress.setValue(static_cast<int>(done));
          });
    } catch (const MigrationError& error) {
      progress.hide();
      Messages::show(error.message(), QStringLiteral("错误"), Messages::Buttons::Ok,
                     Messages::Icon::Critical);
      return;
    }
    progress.hide();
    Messages::show(MigrationSummary::done(*plan_, result).join(u'\n'));
    // Checking again after the import refreshes the person count, so a second import needs the
    // replace box.
    txtFile_Change();
  });
}

void FrmMigrate::cmdClose_Click() {
  runGuarded([&] { close(); });
}
