#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "reports/ReportRange.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class OptionalDateEdit;
class RegistrationReport;
class ReportJob;
class ReportPreview;

// The registration report's window: a preview of the pages of every person (or of those in the
// range chosen in its options row), with page navigation, zoom, printing and export to PDF.
// Printing and export run on a thread of their own with a progress dialog that can cancel them.
class DataReport1 : public QWidget {
  Q_OBJECT

 public:
  explicit DataReport1(QWidget* parent = nullptr);
  ~DataReport1() override;

  ReportPreview* preview() const { return Preview1; }
  RegistrationReport* report() const { return report_.get(); }

 public Q_SLOTS:
  void reshown();
  void Form_Load();
  void cmdFirst_Click();
  void cmdPrevious_Click();
  void cmdNext_Click();
  void cmdLast_Click();
  void txtPage_Change();
  void cboZoom_Click();
  void cmdPrint_Click();
  void cmdExport_Click();
  // Reads the report again for the range in the options row.
  void cmdPreview_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void reload();
  void showPageNumber(int page);
  // The range the options row describes.
  ReportRange chosenRange() const;
  // Runs the work on its own thread behind a progress dialog; the pages painted, or nullopt
  // when the clerk cancelled. Throws what stopped the work.
  std::optional<int> runJob(const QString& caption,
                            const std::function<int(RegistrationReport&)>& work);

  QAction* cmdFirst;
  QAction* cmdPrevious;
  QAction* cmdNext;
  QAction* cmdLast;
  QSpinBox* txtPage;
  QLabel* lblPages;
  QComboBox* cboZoom;
  QAction* cmdPrint;
  QAction* cmdExport;
  OptionalDateEdit* startDate;
  OptionalDateEdit* endDate;
  QLineEdit* txtFirst;
  QLineEdit* txtLast;
  QCheckBox* chkIssued;
  QPushButton* cmdPreview;
  ReportPreview* Preview1;
  std::unique_ptr<RegistrationReport> report_;
  // The print or export running, and whether the window was closed meanwhile.
  ReportJob* job_ = nullptr;
  bool closeWhenDone_ = false;
};
