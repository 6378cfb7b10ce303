#include "reports/DataReport1.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPrinter>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include "data/Database.h"
#include "reports/RegistrationReport.h"
#include "reports/ReportDialogs.h"
#include "reports/ReportPreview.h"
#include "shell/EscapeKey.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"
#include "shell/Pictures.h"

namespace {

QAction* namedAction(QToolBar* bar, const QString& name, const QString& text) {
  QAction* action = bar->addAction(text);
  action->setObjectName(name);
  return action;
}

}  // namespace

DataReport1::DataReport1(QWidget* parent)
    : QWidget(parent), report_(std::make_unique<RegistrationReport>(MainDatabase())) {
  setObjectName(QStringLiteral("DataReport1"));
  setWindowTitle(QStringLiteral("DataReport1"));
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
  cboZoom->setCurrentIndex(2);
  bar->addWidget(cboZoom);

  Preview1 = new ReportPreview(this);
  Preview1->setObjectName(QStringLiteral("Preview1"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(Preview1);
  resize(900, 700);

  connect(cmdFirst, &QAction::triggered, this, &DataReport1::cmdFirst_Click);
  connect(cmdPrevious, &QAction::triggered, this, &DataReport1::cmdPrevious_Click);
  connect(cmdNext, &QAction::triggered, this, &DataReport1::cmdNext_Click);
  connect(cmdLast, &QAction::triggered, this, &DataReport1::cmdLast_Click);
  connect(cmdPrint, &QAction::triggered, this, &DataReport1::cmdPrint_Click);
  connect(cmdExport, &QAction::triggered, this, &DataReport1::cmdExport_Click);
  connect(txtPage, &QSpinBox::valueChanged, this, &DataReport1::txtPage_Change);
  connect(cboZoom, &QComboBox::currentIndexChanged, this, &DataReport1::cboZoom_Click);
  connect(Preview1, &ReportPreview::currentPageChanged, this, &DataReport1::showPageNumber);
  EscapeKey::closes(this);
  Form_Load();
}

DataReport1::~DataReport1() = default;

void DataReport1::Form_Load() {
  reload();
}

// Shown again while open (the menu item chosen once more): read the register afresh.
void DataReport1::reshown() {
  reload();
}

void DataReport1::reload() {
  runGuarded([&] {
    const int page = Preview1->currentPage();
    try {
      report_->reload();
    } catch (...) {
      Preview1->setReport(nullptr);
      throw;
    }
    Preview1->setReport(report_.get());
    const int pages = report_->pageCount();
    const QSignalBlocker block(txtPage);
    txtPage->setRange(1, pages);
    lblPages->setText(QStringLiteral(" / %1 ").arg(pages));
    Preview1->showPage(page);
    showPageNumber(Preview1->currentPage());
  });
}

void DataReport1::showPageNumber(int page) {
  const QSignalBlocker block(txtPage);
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
  Preview1->showPage(report_->pageCount() - 1);
}

void DataReport1::txtPage_Change() {
  Preview1->showPage(txtPage->value() - 1);
}

void DataReport1::cboZoom_Click() {
  const QVariant choice = cboZoom->currentData();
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
    const bool range = printer.printRange() == QPrinter::PageRange;
    if (!printer.outputFileName().isEmpty()) {
      // Printed to a file: written like an export, so a failure keeps the earlier file.
      const QPageSize paper = printer.pageLayout().pageSize();
      if (range)
        report_->writePdf(printer.outputFileName(), paper, printer.fromPage() - 1,
                          printer.toPage() - 1);
      else
        report_->writePdf(printer.outputFileName(), paper);
      return;
    }
    if (range)
      report_->print(printer, printer.fromPage() - 1, printer.toPage() - 1);
    else
      report_->print(printer);
  });
}

void DataReport1::cmdExport_Click() {
  runGuarded([&] {
    const QString path = ReportDialogs::choosePdfFile(this);
    if (path.isEmpty()) return;
    const int pages = report_->writePdf(path);
    Messages::show(QStringLiteral("已导出%1页").arg(pages), QStringLiteral("提示"));
  });
}
