/*
 * Builds the import window: drive, folder and file lists linked so that each follows the one
 * above, a read-only text for the chosen file's check, a progress bar with a stop button, and the
 * 导入 and 取 消 buttons. Choosing a file starts check_ in the background, and its callbacks feed
 * prgCheck and Text1. 导入 runs PersonImporter on a side connection behind a modal progress dialog.
 * Folder errors in the list handlers go through retrying(), which asks the clerk whether to try
 * again.
 */
#include "import/FrmExcel.h"

#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/SideConnection.h"
#include "import/BackgroundCheck.h"
#include "import/DriveList.h"
#include "import/FileList.h"
#include "import/FolderAccess.h"
#include "import/FolderList.h"
#include "import/ImportError.h"
#include "import/PersonImporter.h"
#include "import/WorkbookFile.h"
#include "shell/Controls.h"
#include "shell/EscapeKey.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"

namespace {

// Wraps one widget in a named group box; the box's layout takes the widget, so the caller only
// adds the box.
QGroupBox* framed(const char* name, const QString& title, QWidget* inside) {
  auto* frame = new QGroupBox(title);
  frame->setObjectName(QLatin1String(name));
  auto* layout = new QVBoxLayout(frame);
  layout->addWidget(inside);
  return frame;
}

}  // namespace

// check_ has this window as its parent, so it goes when the window does.
FrmExcel::FrmExcel(QWidget* parent) : QWidget(parent), check_(new BackgroundCheck(this)) {
  setWindowTitle(QStringLiteral("excel导入数据库"));
  auto* label1 = new QLabel(QStringLiteral("请选择有效数据文件："));
  label1->setObjectName(QStringLiteral("Label1"));
  auto* label2 = new QLabel(QStringLiteral("驱动器："));
  label2->setObjectName(QStringLiteral("Label2"));
  Drive1 = new DriveList;
  Drive1->setObjectName(QStringLiteral("Drive1"));
  label2->setBuddy(Drive1);
  Dir1 = new FolderList;
  Dir1->setObjectName(QStringLiteral("Dir1"));
  File1 =
      new FileList({QStringLiteral("*.xls"), QStringLiteral("*.xlsx"), QStringLiteral("*.csv")});
  File1->setObjectName(QStringLiteral("File1"));
  Text1 = new QPlainTextEdit;
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setReadOnly(true);
  Text1->setPlaceholderText(QStringLiteral("选择文件后，这里列出其行数和导入前发现的问题。"));
  auto* command1 = new QPushButton(QStringLiteral("导入"));
  command1->setObjectName(QStringLiteral("Command1"));
  auto* command2 = new QPushButton(QStringLiteral("取 消"));
  command2->setObjectName(QStringLiteral("Command2"));
  prgCheck = new QProgressBar;
  prgCheck->setObjectName(QStringLiteral("prgCheck"));
  cmdStopCheck = new QPushButton(QStringLiteral("停止检查"));
  cmdStopCheck->setObjectName(QStringLiteral("cmdStopCheck"));
  // The bar and the stop button stay hidden until a file is chosen.
  showChecking(false);

  auto* driveRow = new QHBoxLayout;
  driveRow->addWidget(label2);
  driveRow->addWidget(Drive1, 1);
  auto* lists = new QHBoxLayout;
  lists->addWidget(framed("Frame1", QStringLiteral("文件夹"), Dir1));
  lists->addWidget(framed("Frame2", QStringLiteral("文件列表"), File1));
  auto* checking = new QHBoxLayout;
  checking->addWidget(prgCheck, 1);
  checking->addWidget(cmdStopCheck);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(command1);
  buttons->addWidget(command2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label1);
  layout->addLayout(driveRow);
  layout->addLayout(lists, 1);
  layout->addWidget(Text1);
  layout->addLayout(checking);
  layout->addLayout(buttons);
  resize(520, 480);
  EscapeKey::closes(this, command2);

  // The lists start at the process's current folder (the home folder when it cannot be
  // listed), before their change handlers are connected.
  for (const QString& start : {QDir::currentPath(), QDir::homePath()}) {
    try {
      Dir1->setPath(start);
      File1->setPath(Dir1->path());
      break;
    } catch (const FolderError&) {
    }
  }
  // Done before the connections below, so showing the drive runs no Drive1_Change.
  Drive1->showDriveOf(Dir1->path());

  connect(Drive1, &DriveList::driveChanged, this, &FrmExcel::Drive1_Change);
  connect(Dir1, &FolderList::pathChanged, this, &FrmExcel::Dir1_Change);
  connect(Dir1, &FolderList::folderActivated, this, &FrmExcel::Dir1_Activate);
  connect(File1, &QListWidget::itemSelectionChanged, this, &FrmExcel::File1_Click);
  connect(command1, &QPushButton::clicked, this, &FrmExcel::Command1_Click);
  Controls::enterClicks(this, command1);
  Controls::keepsEnter(Dir1);
  connect(command2, &QPushButton::clicked, this, &FrmExcel::Command2_Click);
  connect(cmdStopCheck, &QPushButton::clicked, this, &FrmExcel::cmdStopCheck_Click);
}

void FrmExcel::showChecking(bool checking) {
  prgCheck->setVisible(checking);
  cmdStopCheck->setVisible(checking);
  if (!checking) return;
  // Busy until the sheet says how many rows it holds.
  prgCheck->setRange(0, 0);
  prgCheck->setValue(0);
}

// Repeats step until it runs through or the clerk answers anything but Retry: Cancel on a missing
// medium, or Abort or Ignore otherwise, gives false. Only FolderError is caught; other exceptions
// reach the caller.
bool FrmExcel::retrying(const std::function<void()>& step) {
  while (true) {
    try {
      step();
      return true;
    } catch (const FolderError& error) {
      Messages::Answer answer;
      if (error.number == FolderError::kDeviceUnavailable) {
        // Retry once the medium is in; Cancel is the way out when there is none.
        answer = Messages::show(QStringLiteral("磁盘驱动器设备不能用,请换盘再试"),
                                QStringLiteral("错误"), Messages::Buttons::RetryCancel,
                                Messages::Icon::Critical);
      } else {
        // The error's number and description, joined by a hyphen.
        answer = Messages::show(QStringLiteral("%1-%2").arg(error.number).arg(error.description),
                                QStringLiteral("错误"), Messages::Buttons::AbortRetryIgnore,
                                Messages::Icon::Critical);
      }
      if (answer != Messages::Answer::Retry) return false;
    }
  }
}

void FrmExcel::Drive1_Change() {
  runGuarded([&] {
    const QString drive = Drive1->drive();
    // The folder list moves to the chosen drive; its pathChanged also runs Dir1_Change.
    if (!retrying([&] { Dir1->setPath(drive); })) {
      // Given up: the drive list goes back to the drive of the folder still shown.
      Drive1->showDriveOf(Dir1->path());
      return;
    }
    // Giving up here leaves Dir1 on the new drive; only the file list stays behind.
    retrying([&] { File1->setPath(Dir1->path()); });
  });
}

void FrmExcel::Dir1_Change() {
  // Runs after every Dir1->setPath that succeeds, so the file list follows each folder change.
  runGuarded([&] { retrying([&] { File1->setPath(Dir1->path()); }); });
}

void FrmExcel::Dir1_Activate(const QString& path) {
  runGuarded([&] {
    // The drive list follows only once the folder could be listed.
    if (retrying([&] { Dir1->setPath(path); })) Drive1->showDriveOf(Dir1->path());
  });
}

void FrmExcel::File1_Click() {
  Text1->clear();
  const QString name = File1->fileName();
  // No file selected: any running check is stopped and its bar hidden.
  if (name.isEmpty()) {
    check_->stop();
    showChecking(false);
    return;
  }
  // A large sheet takes a while: the window goes on answering, shows how far the check got,
  // and the next file chosen or 停止检查 stops it.
  Text1->setPlainText(QStringLiteral("正在检查%1……").arg(name));
  showChecking(true);
  check_->start(
      File1->path() + QLatin1Char('/') + name,
      [this](const QString& text) {
        showChecking(false);
        Text1->setPlainText(text);
      },
      [this](int rows, int expected) {
        // A bar with a known length only while the sheet's count is ahead of the rows checked.
        // With rows 512 and expected 2000 it shows 512 of 2000; with expected 0 (unknown), or rows
        // already past it, it goes back to busy.
        if (expected > rows) {
          prgCheck->setRange(0, expected);
          prgCheck->setFormat(QStringLiteral("已检查%v行，共%m行"));
        } else {
          prgCheck->setRange(0, 0);
        }
        prgCheck->setValue(rows);
        // The tooltip keeps the count readable while the bar is busy and shows no text.
        prgCheck->setToolTip(QStringLiteral("已检查%1行").arg(rows));
      });
}

void FrmExcel::cmdStopCheck_Click() {
  runGuarded([&] {
    check_->stop();
    showChecking(false);
    Text1->setPlainText(QStringLiteral("检查已停止。"));
  });
}

void FrmExcel::Command1_Click() {
  runGuarded([&] {
    const QString name = File1->fileName();
    const WorkbookFile file =
        WorkbookFile::open(name.isEmpty() ? QString() : File1->path() + QLatin1Char('/') + name);
    // The import's own connection, kept for as long as this handler's scope.
    const SideConnection connection;
    // The number of rows is known only as the workbook is read: until then the bar just moves.
    const QString importing = QStringLiteral("正在导入%1……").arg(name);
    // A range of 0..0 keeps the dialog busy until the first progress call sets its maximum.
    QProgressDialog progress(importing, QStringLiteral("取消导入"), 0, 0, this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    // Reaching the maximum neither resets nor hides the dialog; it stays until hide() below, after
    // the importer returns.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    // Shown at once, so that the clerk can stop any import, however short it turns out.
    progress.setMinimumDuration(0);
    progress.show();
    // Another desk's import keeps this one waiting: the clerk is told at once, not left
    // looking at a window that does nothing.
    const auto waiting = [&](bool waits) {
      progress.setLabelText(
          waits ? QStringLiteral("另一台电脑正在导入数据，等它完成后再导入%1……").arg(name)
                : importing);
      if (waits) progress.show();
      // Lets the new label be painted while the import waits for the lock.
      QCoreApplication::processEvents();
    };
    const ImportResult result = PersonImporter::importWorkbook(
        connection.db(), file,
        [&](int done, int total) {
          progress.setMaximum(total);
          progress.setValue(done);
        },
        waiting, [&] { return progress.wasCanceled(); });
    progress.hide();
    // A refusal is shown as an error; otherwise the summary tells what was added or passed over.
    if (result.refusal)
      Messages::show(result.refusal->text(), QStringLiteral("错误"), Messages::Buttons::Ok,
                     Messages::Icon::Critical);
    else
      Messages::show(result.summary());
  });
}

void FrmExcel::Command2_Click() {
  runGuarded([&] { close(); });
}
