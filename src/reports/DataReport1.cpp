/*
 * Shows the registration report in a window with a toolbar, an options row and a ReportPreview.
 * The toolbar prints, exports to PDF, turns pages and zooms. The options row sets registration
 * dates, 编号 bounds and an issued-only box. Previewing hands that range to RegistrationReport and
 * reloads it, and a reload refreshes the signed-in account, rereads the rows and restores the page
 * and the page box. Print and export build a ReportJob from the report's range, date and account,
 * then wait for it in a local event loop behind a window-modal progress dialog, logging the pages
 * through ReportLog when it succeeds. Closing during a job cancels it, and the close is put off
 * until runJob returns.
 */
#include "reports/DataReport1.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "data/Database.h"
#include "data/Session.h"
#include "reports/PdfFileName.h"
#include "reports/RegistrationReport.h"
#include "reports/ReportDialogs.h"
#include "reports/ReportJob.h"
#include "reports/ReportLog.h"
#include "reports/ReportPreview.h"
#include "shell/Controls.h"
#include "shell/EscapeKey.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"
#include "shell/OptionalDateEdit.h"
#include "shell/Pictures.h"

namespace {

// The words of the menu item that opens the window.
const QString kCaption = QStringLiteral("打印已取证人员信息");

QAction* namedAction(QToolBar* bar, const QString& name, const QString& text) {
  QAction* action = bar->addAction(text);
  action->setObjectName(name);
  return action;
}

// Accepts 0 to 18 digits, so the text is empty or a non-negative number that always fits in
// qint64.
QLineEdit* keyBox(QWidget* parent, const char* name) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,18}")), box));
  box->setPlaceholderText(QStringLiteral("不限"));
  box->setMaximumWidth(110);
  return box;
}

// An empty box fails toLongLong and gives nullopt, an open end of the 编号 range.
std::optional<qint64> keyIn(const QLineEdit* box) {
  bool ok = false;
  const qint64 key = box->text().toLongLong(&ok);
  return ok ? std::optional<qint64>(key) : std::nullopt;
}

}  // namespace

// The report reads the main database, and Form_Load at the end of the constructor reads it once,
// so the window opens with pages.
DataReport1::DataReport1(QWidget* parent)
    : QWidget(parent), report_(std::make_unique<RegistrationReport>(MainDatabase())) {
  setObjectName(QStringLiteral("DataReport1"));
  setWindowTitle(kCaption);
  setWindowIcon(Pictures::appIcon());

  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("Toolbar1"));
  cmdPrint = namedAction(bar, QStringLiteral("cmdPrint"), QStringLiteral("打印"));
  cmdExport = namedAction(bar, QStringLiteral("cmdExport"), QStringLiteral("导出PDF"));
  bar->addSeparator();
  cmdFirst = namedAction(bar, QStringLiteral("cmdFirst"), QStringLiteral("|<"));
  cmdPrevious = namedAction(bar, QStringLiteral("cmdPrevious"), QStringLiteral("<"));
  txtPage = new QSpinBox(bar);
  txtPage->setObjectName(QStringLiteral("txtPage"));
  // Without keyboard tracking, a page number typed digit by digit turns the page only when editing
  // ends, not at each digit.
  txtPage->setKeyboardTracking(false);
  txtPage->setMinimumWidth(90);
  bar->addWidget(txtPage);
  lblPages = new QLabel(bar);
  lblPages->setObjectName(QStringLiteral("lblPages"));
  bar->addWidget(lblPages);
  cmdNext = namedAction(bar, QStringLiteral("cmdNext"), QStringLiteral(">"));
  cmdLast = namedAction(bar, QStringLiteral("cmdLast"), QStringLiteral(">|"));
  bar->addSeparator();
  cboZoom = new QComboBox(bar);
  cboZoom->setObjectName(QStringLiteral("cboZoom"));
  for (int percent : {50, 75, 100, 125, 150, 200})
    cboZoom->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
  cboZoom->addItem(QStringLiteral("适合宽度"), QVariant::fromValue(ReportPreview::Fit::Width));
  cboZoom->addItem(QStringLiteral("适合页面"), QVariant::fromValue(ReportPreview::Fit::Page));
  // Index 2 is the 100% item.
  cboZoom->setCurrentIndex(2);
  bar->addWidget(cboZoom);

  // Which persons to print; empty boxes set no bound, and Enter in any of them previews.
  auto* options = new QWidget(this);
  options->setObjectName(QStringLiteral("fraRange"));
  startDate = Controls::optionalDatePicker(options, "startDate");
  endDate = Controls::optionalDatePicker(options, "endDate");
  // Both dates start empty, so the first preview sets no date bound.
  startDate->setOptionalDate(QDate());
  endDate->setOptionalDate(QDate());
  txtFirst = keyBox(options, "txtFirst");
  txtLast = keyBox(options, "txtLast");
  chkIssued = new QCheckBox(QStringLiteral("只打印已取证人员"), options);
  chkIssued->setObjectName(QStringLiteral("chkIssued"));
  cmdPreview = Controls::button(options, "cmdPreview", QStringLiteral("预览"));
  auto* row = new QHBoxLayout(options);
  row->setContentsMargins(6, 4, 6, 4);
  row->addWidget(new QLabel(QStringLiteral("登记时间"), options));
  row->addWidget(startDate);
  row->addWidget(new QLabel(QStringLiteral("至"), options));
  row->addWidget(endDate);
  row->addSpacing(12);
  row->addWidget(new QLabel(QStringLiteral("编号"), options));
  row->addWidget(txtFirst);
  row->addWidget(new QLabel(QStringLiteral("至"), options));
  row->addWidget(txtLast);
  row->addSpacing(12);
  row->addWidget(chkIssued);
  row->addWidget(cmdPreview);
  row->addStretch();
  // Enter in the page box turns to that page; in the choices it shows them.
  cmdPreview->setDefault(true);
  // The shortcuts belong to the options row and its children, so Enter elsewhere, as in the page
  // box, stays with that control.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(key, options);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, cmdPreview, &QPushButton::click);
  }

  Preview1 = new ReportPreview(this);
  Preview1->setObjectName(QStringLiteral("Preview1"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(options);
  layout->addWidget(Preview1);
  resize(900, 700);

  connect(cmdFirst, &QAction::triggered, this, &DataReport1::cmdFirst_Click);
  connect(cmdPrevious, &QAction::triggered, this, &DataReport1::cmdPrevious_Click);
  connect(cmdNext, &QAction::triggered, this, &DataReport1::cmdNext_Click);
  connect(cmdLast, &QAction::triggered, this, &DataReport1::cmdLast_Click);
  connect(cmdPrint, &QAction::triggered, this, &DataReport1::cmdPrint_Click);
  connect(cmdExport, &QAction::triggered, this, &DataReport1::cmdExport_Click);
  connect(cmdPreview, &QPushButton::clicked, this, &DataReport1::cmdPreview_Click);
  // Reached only from the clerk's changes: reload and showPageNumber block txtPage's signals while
  // they set it.
  connect(txtPage, &QSpinBox::valueChanged, this, &DataReport1::txtPage_Change);
  connect(cboZoom, &QComboBox::currentIndexChanged, this, &DataReport1::cboZoom_Click);
  // The preview reports every page change, so the box follows navigation by any route.
  connect(Preview1, &ReportPreview::currentPageChanged, this, &DataReport1::showPageNumber);
  EscapeKey::closes(this);
  Form_Load();
}

DataReport1::~DataReport1() = default;

void DataReport1::closeEvent(QCloseEvent* event) {
  if (job_) {
    // The work stops after its page; the window closes once the work has ended.
    job_->cancel();
    closeWhenDone_ = true;
    event->ignore();
    return;
  }
  // Cleared on a real close, so a window shown again does not take a finished job as a pending
  // close or stay silent about a cancel.
  closeWhenDone_ = false;
  QWidget::closeEvent(event);
}

// An unchecked box means all persons; empty dates and key boxes leave those ends open.
ReportRange DataReport1::chosenRange() const {
  ReportRange range;
  range.registeredFrom = startDate->optionalDate();
  range.registeredTo = endDate->optionalDate();
  range.firstKey = keyIn(txtFirst);
  range.lastKey = keyIn(txtLast);
  range.issuedOnly = chkIssued->isChecked();
  return range;
}

void DataReport1::cmdPreview_Click() {
  report_->setRange(chosenRange());
  // Back to the first page before the reload, because reload restores the current page and the old
  // page may not exist in the new range.
  Preview1->showPage(0);
  reload();
}

void DataReport1::Form_Load() {
  reload();
}

// Shown again while open (the menu item chosen once more): read the register afresh.
void DataReport1::reshown() {
  reload();
}

void DataReport1::reload() {
  runGuarded([&] {
    // Kept so that a refresh stays on the page the clerk was reading.
    const int page = Preview1->currentPage();
    // The pages name whoever is signed in now, at the time they are read.
    report_->setPrintedBy(Session::account());
    try {
      report_->reload();
    } catch (...) {
      // The preview is left without a report rather than showing one whose reload failed, and the
      // error goes on to the caller.
      Preview1->setReport(nullptr);
      throw;
    }
    Preview1->setReport(report_.get());
    const int pages = report_->pageCount();
    // Blocking keeps setRange and the value set below from turning pages through txtPage_Change.
    const QSignalBlocker block(txtPage);
    txtPage->setRange(1, pages);
    lblPages->setText(QStringLiteral(" / %1 ").arg(pages));
    Preview1->showPage(page);
    // Read back from the preview rather than using page, so the box shows the page the preview
    // settled on.
    showPageNumber(Preview1->currentPage());
  });
}

void DataReport1::showPageNumber(int page) {
  const QSignalBlocker block(txtPage);
  // The preview counts pages from 0, the box from 1.
  txtPage->setValue(page + 1);
}

void DataReport1::cmdFirst_Click() {
  Preview1->showPage(0);
}

void DataReport1::cmdPrevious_Click() {
  Preview1->showPage(Preview1->currentPage() - 1);
}

void DataReport1::cmdNext_Click() {
  Preview1->showPage(Preview1->currentPage() + 1);
}

void DataReport1::cmdLast_Click() {
  // The last page comes from the report's own page count.
  Preview1->showPage(report_->pageCount() - 1);
}

void DataReport1::txtPage_Change() {
  Preview1->showPage(txtPage->value() - 1);
}

void DataReport1::cboZoom_Click() {
  const QVariant choice = cboZoom->currentData();
  // Compared by meta type: the fit entries hold a Fit, the percentages a double.
  if (choice.metaType() == QMetaType::fromType<ReportPreview::Fit>())
    Preview1->setFit(choice.value<ReportPreview::Fit>());
  else
    Preview1->setZoom(choice.toDouble());
}

void DataReport1::cmdPrint_Click() {
  runGuarded([&] {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(ReportLayout::pageLayout());
    printer.setDocName(ReportLayout::title());
    if (!ReportDialogs::choosePrinter(printer, report_->pageCount(), this)) return;
    // PageRange means the clerk picked pages. fromPage and toPage count from 1, so the report gets
    // 0-based values: pages 3 to 5 give from 2, to 4.
    const bool range = printer.printRange() == QPrinter::PageRange;
    const int from = printer.fromPage() - 1;
    const int to = printer.toPage() - 1;
    const QString file = printer.outputFileName();
    std::optional<int> pages;
    // A non-empty output file name means printing to a file, which is painted through writePdf on
    // the paper chosen in the dialog instead of through the printer.
    if (!file.isEmpty()) {
      // Printed to a file: written like an export, so a failure keeps the earlier file.
      const QPageSize paper = printer.pageLayout().pageSize();
      pages = runJob(QStringLiteral("正在打印到%1…").arg(QFileInfo(file).fileName()),
                     [&](RegistrationReport& report) {
                       return range ? report.writePdf(file, paper, from, to)
                                    : report.writePdf(file, paper);
                     });
    } else {
      pages = runJob(QStringLiteral("正在打印…"), [&](RegistrationReport& report) {
        return range ? report.print(printer, from, to) : report.print(printer);
      });
    }
    if (pages) {
      // The log gets the 1-based pages again (from 2, to 4 is logged as 3 to 5); nullopt means the
      // whole report.
      const std::optional<ReportLog::Pages> only =
          range ? std::optional<ReportLog::Pages>({from + 1, to + 1}) : std::nullopt;
      if (file.isEmpty())
        ReportLog::recordPrinted(MainDatabase(), printer.printerName(), report_->range(), *pages,
                                 only);
      else
        ReportLog::recordPdf(MainDatabase(), file, report_->range(), *pages, only);
    }
    // No notice when the cancel came from closing the window, since the window is about to go.
    if (!pages && !closeWhenDone_)
      Messages::show(file.isEmpty() ? QStringLiteral("打印已取消")
                                    : QStringLiteral("打印已取消，没有写入文件"),
                     QStringLiteral("提示"));
  });
}

void DataReport1::cmdExport_Click() {
  runGuarded([&] {
    QString path;
    // A name no file can carry is refused before anything is written, and asked again.
    while (true) {
      path = ReportDialogs::choosePdfFile(this);
      // An empty path means the clerk left the file dialog; nothing is written or logged.
      if (path.isEmpty()) return;
      const QString problem = PdfFileName::problem(path);
      if (problem.isEmpty()) break;
      Messages::show(problem, QStringLiteral("提示"), Messages::Buttons::Ok,
                     Messages::Icon::Warning);
    }
    const std::optional<int> pages =
        runJob(QStringLiteral("正在导出到%1…").arg(QFileInfo(path).fileName()),
               [&](RegistrationReport& report) { return report.writePdf(path); });
    if (pages) {
      // Logged only on success, with the page count the work returned.
      ReportLog::recordPdf(MainDatabase(), path, report_->range(), *pages);
      Messages::show(QStringLiteral("已导出%1页").arg(*pages), QStringLiteral("提示"));
    } else if (!closeWhenDone_)
      Messages::show(QStringLiteral("导出已取消，没有写入文件"), QStringLiteral("提示"));
  });
}

std::optional<int> DataReport1::runJob(const QString& caption,
                                       const std::function<int(RegistrationReport&)>& work) {
  // The job gets no pointer to report_; it is given the database location and the report's range,
  // date and account.
  ReportJob job(Database::mainLocation(), report_->range(), report_->date(), report_->printedBy(),
                work);
  // job_ points at this stack object only while runJob runs. closeEvent cancels through it, and it
  // is cleared before the function returns.
  job_ = &job;
  // Only this window waits: the clerk goes on in the others, and this one keeps painting.
  QProgressDialog progress(caption, QStringLiteral("取消"), 0, 0, this);
  progress.setObjectName(QStringLiteral("reportProgress"));
  progress.setWindowTitle(kCaption);
  progress.setWindowModality(Qt::WindowModal);
  // A job done within 500 ms never shows the dialog. Without auto reset and close, reaching the
  // maximum neither hides nor resets it while the loop still waits.
  progress.setMinimumDuration(500);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  QEventLoop loop;
  QTimer poll;
  // Cancelling only asks the job to stop; the loop keeps running until the job reports finished,
  // so the work is always waited for.
  connect(&progress, &QProgressDialog::canceled, &loop, [&] { job.cancel(); });
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (progress.wasCanceled()) job.cancel();
    const int total = job.pagesTotal();
    // The maximum stays 0, a busy bar, until the job knows its page total. After a cancel the
    // label stops changing. done is capped at total: 13 pages done of a total of 12 shows 12 / 12.
    if (total > 0 && !progress.wasCanceled()) {
      const int done = qMin(job.pagesDone(), total);
      progress.setMaximum(total);
      progress.setLabelText(caption + QStringLiteral("  %1 / %2页").arg(done).arg(total));
      progress.setValue(done);
    }
    if (job.finished()) loop.quit();
  });
  // Polled from this thread every 50 ms, since the work runs on another.
  poll.start(50);
  // The loop runs only while the job is unfinished; each tick quits it once the job has finished.
  if (!job.finished()) loop.exec();
  poll.stop();
  progress.close();
  job_ = nullptr;
  // The deferred close returns through closeEvent with job_ now null, so the window closes after
  // the handler that started the job has finished.
  if (closeWhenDone_) QTimer::singleShot(0, this, &QWidget::close);
  // Read after the dialog has closed and job_ is cleared, so whatever result throws leaves no job
  // pending.
  return job.result();
}
