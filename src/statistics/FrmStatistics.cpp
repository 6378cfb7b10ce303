/*
 * Counts registrations by a chosen grouping over an optional date span, shows them as a table with
 * a bold total row beside a chart, and prints or exports them. count() sets table_ and shown_
 * together, and showTable() redraws both views from that pair. lines() and sheet() read the same
 * pair, so output follows the last successful count. The table exporter is a process-wide hook.
 */
#include "statistics/FrmStatistics.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "data/Database.h"
#include "data/DateText.h"
#include "shell/Controls.h"
#include "shell/EscapeKey.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"
#include "shell/OptionalDateEdit.h"
#include "shell/Pictures.h"
#include "statistics/StatisticsChart.h"
#include "statistics/StatisticsDialogs.h"
#include "statistics/StatisticsQuery.h"
#include "statistics/StatisticsSheet.h"

namespace {

// Shared by every FrmStatistics; empty until setTableExporter() installs one.
FrmStatistics::TableExporter& tableExporter() {
  static FrmStatistics::TableExporter value;
  return value;
}

}  // namespace

FrmStatistics::FrmStatistics(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmStatistics"));
  setWindowTitle(QStringLiteral("统计分析"));
  setWindowIcon(Pictures::appIcon());

  cboGrouping = new QComboBox(this);
  cboGrouping->setObjectName(QStringLiteral("cboGrouping"));
  // Each item carries its Grouping as int data, which grouping() casts back.
  for (Grouping grouping : Groupings::all())
    cboGrouping->addItem(Groupings::caption(grouping), static_cast<int>(grouping));
  startDate = Controls::optionalDatePicker(this, "startDate");
  endDate = Controls::optionalDatePicker(this, "endDate");
  cmdCount = Controls::button(this, "cmdCount", QStringLiteral("统计"));
  cmdPrint = Controls::button(this, "cmdPrint", QStringLiteral("打印"));
  cmdPdf = Controls::button(this, "cmdPdf", QStringLiteral("导出PDF"));
  cmdPng = Controls::button(this, "cmdPng", QStringLiteral("导出图片"));
  cmdExportTable = Controls::button(this, "cmdExportTable", QStringLiteral("导出表格"));
  // Decided once, here: an exporter set later does not reveal the button in a window that is
  // already open.
  cmdExportTable->setVisible(static_cast<bool>(tableExporter()));

  auto* criteria = new QHBoxLayout;
  criteria->addWidget(new QLabel(QStringLiteral("统计方式:"), this));
  criteria->addWidget(cboGrouping);
  criteria->addSpacing(12);
  criteria->addWidget(new QLabel(QStringLiteral("登记日期从:"), this));
  criteria->addWidget(startDate);
  criteria->addWidget(new QLabel(QStringLiteral("到:"), this));
  criteria->addWidget(endDate);
  criteria->addWidget(cmdCount);
  criteria->addStretch();
  criteria->addWidget(cmdPrint);
  criteria->addWidget(cmdPdf);
  criteria->addWidget(cmdPng);
  criteria->addWidget(cmdExportTable);

  model_ = new QStandardItemModel(this);
  DataGrid1 = Controls::grid(this, model_);
  DataGrid1->verticalHeader()->hide();
  chtStatistics = new QChartView(this);
  chtStatistics->setObjectName(QStringLiteral("chtStatistics"));
  chtStatistics->setRenderHint(QPainter::Antialiasing);
  auto* splitter = new QSplitter(this);
  splitter->addWidget(DataGrid1);
  splitter->addWidget(chtStatistics);
  // Only the chart grows as the window widens; at first the table gets 320 pixels and the chart
  // 580.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({320, 580});

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(criteria);
  layout->addWidget(splitter, 1);
  resize(960, 600);

  // Connected after the items are added, so filling the combo box triggers no count.
  connect(cboGrouping, &QComboBox::currentIndexChanged, this, &FrmStatistics::cboGrouping_Click);
  connect(cmdCount, &QPushButton::clicked, this, &FrmStatistics::cmdCount_Click);
  Controls::enterClicks(this, cmdCount);
  connect(cmdPrint, &QPushButton::clicked, this, &FrmStatistics::cmdPrint_Click);
  connect(cmdPdf, &QPushButton::clicked, this, &FrmStatistics::cmdPdf_Click);
  connect(cmdPng, &QPushButton::clicked, this, &FrmStatistics::cmdPng_Click);
  connect(cmdExportTable, &QPushButton::clicked, this, &FrmStatistics::cmdExportTable_Click);
  EscapeKey::closes(this);
  Form_Load();
}

void FrmStatistics::setTableExporter(TableExporter exporter) {
  tableExporter() = std::move(exporter);
}

void FrmStatistics::Form_Load() {
  // Every registration counts until the clerk picks the days.
  startDate->setOptionalDate({});
  endDate->setOptionalDate({});
  count();
}

// Shown again while open: count afresh, the register may have changed.
void FrmStatistics::reshown() {
  count();
}

Grouping FrmStatistics::grouping() const {
  return static_cast<Grouping>(cboGrouping->currentData().toInt());
}

QChart* FrmStatistics::chart() const {
  return chtStatistics->chart();
}

void FrmStatistics::cboGrouping_Click() {
  count();
}

void FrmStatistics::cmdCount_Click() {
  count();
}

void FrmStatistics::count() {
  // If the query throws, nothing after it runs, so table_, shown_ and both views keep the previous
  // count.
  runGuarded([&] {
    const Grouping chosen = grouping();
    table_ = StatisticsQuery(MainDatabase())
                 .count(chosen, startDate->optionalDate(), endDate->optionalDate());
    // Set only together with table_, so captions and headers name the grouping the rows were
    // actually counted by.
    shown_ = chosen;
    showTable();
  });
}

void FrmStatistics::showTable() {
  // clear() also drops the header labels, which are set again just below.
  model_->clear();
  const QList<QStringList> all = lines();
  // lines() always holds at least the header and the total line, so constFirst() never meets an
  // empty list.
  model_->setHorizontalHeaderLabels(all.constFirst());
  for (qsizetype i = 1; i < all.size(); ++i) {
    QList<QStandardItem*> items;
    for (int c = 0; c < all.at(i).size(); ++c) {
      auto* item = new QStandardItem(all.at(i).at(c));
      if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The last line is always the 合计 total.
      if (i == all.size() - 1) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
      }
      items << item;
    }
    model_->appendRow(items);
  }
  DataGrid1->resizeColumnsToContents();
  // Taken before setChart() replaces it, so it can be deleted afterwards.
  QChart* old = chtStatistics->chart();
  chtStatistics->setChart(StatisticsChart::make(shown_, table_));
  // The view gives up the chart it showed without deleting it.
  delete old;
}

QList<QStringList> FrmStatistics::lines() const {
  QList<QStringList> all;
  // Three columns, grouping caption, persons and issued; two counted rows give four lines with the
  // header and 合计.
  all << QStringList{Groupings::caption(shown_), QString::fromUtf8(StatisticsChart::kPersons),
                     QString::fromUtf8(StatisticsChart::kIssued)};
  for (const StatisticsRow& row : table_.rows)
    all << QStringList{row.label, QString::number(row.persons), QString::number(row.issued)};
  all << QStringList{QStringLiteral("合计"), QString::number(table_.totalPersons),
                     QString::number(table_.totalIssued)};
  return all;
}

// An empty text means no date on that side: neither gives 全部, only a start gives from…起, only an
// end gives 至…, and both give the span. The counting day follows after four spaces.
QString FrmStatistics::daysText() const {
  const QString from = DateText::shortDate(startDate->optionalDate());
  const QString to = DateText::shortDate(endDate->optionalDate());
  QString days;
  if (from.isEmpty() && to.isEmpty())
    days = QStringLiteral("登记日期：全部");
  else if (to.isEmpty())
    days = QStringLiteral("登记日期：%1起").arg(from);
  else if (from.isEmpty())
    days = QStringLiteral("登记日期：至%1").arg(to);
  else
    days = QStringLiteral("登记日期：%1 至 %2").arg(from, to);
  return days + QStringLiteral("    统计日期：%1").arg(DateText::shortDate(QDate::currentDate()));
}

// Built anew for each print or export from the last count.
StatisticsSheet FrmStatistics::sheet() const {
  return StatisticsSheet(shown_, table_, daysText());
}

void FrmStatistics::cmdPrint_Click() {
  runGuarded([&] {
    // A4 at high resolution is preset before the printer dialog; if the dialog is declined,
    // nothing is printed.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(QStringLiteral("统计分析"));
    if (!StatisticsDialogs::choosePrinter(printer, this)) return;
    sheet().print(printer);
  });
}

void FrmStatistics::cmdPdf_Click() {
  runGuarded([&] {
    // The suggested name is 统计分析- plus the caption of the grouping last counted.
    const QString path = StatisticsDialogs::chooseFile(
        this, QStringLiteral("pdf"), QStringLiteral("统计分析-%1").arg(Groupings::caption(shown_)));
    // An empty path ends the export with no message.
    if (path.isEmpty()) return;
    // writePdf returns the number of pages, which is reported to the clerk.
    const int pages = sheet().writePdf(path);
    Messages::show(QStringLiteral("已导出%1页").arg(pages), QStringLiteral("提示"));
  });
}

void FrmStatistics::cmdPng_Click() {
  runGuarded([&] {
    const QString path = StatisticsDialogs::chooseFile(
        this, QStringLiteral("png"), QStringLiteral("统计分析-%1").arg(Groupings::caption(shown_)));
    if (path.isEmpty()) return;
    sheet().writePng(path);
    Messages::show(QStringLiteral("已导出图片"), QStringLiteral("提示"));
  });
}

void FrmStatistics::cmdExportTable_Click() {
  // Also covers an exporter cleared after the window was built.
  if (!tableExporter()) return;
  runGuarded([&] {
    // The exporter receives the same lines as the table, header and total included.
    tableExporter()(this, QStringLiteral("统计分析-%1").arg(Groupings::caption(shown_)), lines());
  });
}
