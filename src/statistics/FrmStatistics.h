#pragma once

#include <QWidget>
#include <functional>

#include "statistics/Grouping.h"
#include "statistics/StatisticsTable.h"

class OptionalDateEdit;
class QChart;
class QChartView;
class QComboBox;
class QPushButton;
class QStandardItemModel;
class QTableView;
class StatisticsSheet;

// 统计分析: the persons registered and the certificates issued, by one grouping over a range of
// registration days, as a table with totals and as a chart; printed, or saved as PDF or PNG.
class FrmStatistics : public QWidget {
  Q_OBJECT

 public:
  explicit FrmStatistics(QWidget* parent = nullptr);

  Grouping grouping() const;
  const StatisticsTable& table() const { return table_; }
  QChart* chart() const;

  // Saves the shown table as a workbook or CSV: the heading and the lines, totals last. The
  // 导出表格 button shows once an exporter is set.
  using TableExporter =
      std::function<void(QWidget* parent, const QString& title, const QList<QStringList>& lines)>;
  static void setTableExporter(TableExporter exporter);

 public Q_SLOTS:
  void reshown();
  void cboGrouping_Click();
  void cmdCount_Click();
  void cmdPrint_Click();
  void cmdPdf_Click();
  void cmdPng_Click();
  void cmdExportTable_Click();

 private:
  void Form_Load();
  void count();
  void showTable();
  // The days counted, in words, for the sheet.
  QString daysText() const;
  StatisticsSheet sheet() const;
  QList<QStringList> lines() const;

  QComboBox* cboGrouping = nullptr;
  OptionalDateEdit* startDate = nullptr;
  OptionalDateEdit* endDate = nullptr;
  QPushButton* cmdCount = nullptr;
  QPushButton* cmdPrint = nullptr;
  QPushButton* cmdPdf = nullptr;
  QPushButton* cmdPng = nullptr;
  QPushButton* cmdExportTable = nullptr;
  QTableView* DataGrid1 = nullptr;
  QStandardItemModel* model_ = nullptr;
  QChartView* chtStatistics = nullptr;
  StatisticsTable table_;
  Grouping shown_ = Grouping::CertificateType;
};
