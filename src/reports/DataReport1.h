#pragma once

#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QSpinBox;
class RegistrationReport;
class ReportPreview;

// The registration report's window: a preview of the pages of every person, with page
// navigation, zoom, printing and export to PDF.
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

 protected:
 private:
  void reload();
  void showPageNumber(int page);

  QAction* cmdFirst;
  QAction* cmdPrevious;
  QAction* cmdNext;
  QAction* cmdLast;
  QSpinBox* txtPage;
  QLabel* lblPages;
  QComboBox* cboZoom;
  QAction* cmdPrint;
  QAction* cmdExport;
  ReportPreview* Preview1;
  std::unique_ptr<RegistrationReport> report_;
};
