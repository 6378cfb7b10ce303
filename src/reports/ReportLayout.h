#pragma once

#include <QDateTime>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include "data/LongRemarks.h"

// One label and its field in a person's block: the label at x, the field 2 cm to its right.
struct ReportField {
  QString label;
  QString column;    // the t_person column the field prints
  double x = 0;      // label position from the left margin, mm
  int row = 0;       // 0..7, one centimetre apart
  double width = 0;  // field width, mm
  int lines = 1;     // lines of text the field holds
};

// The registration report's geometry, in millimetres inside the one-inch margins, and how
// persons fall onto pages. Every page of a given size holds a fixed number of person blocks,
// so any page's persons are known from its number alone.
class ReportLayout {
 public:
  static constexpr double kMargin = 25.4;
  static constexpr double kReportHeader = 22;
  static constexpr double kPageHeader = 0;
  static constexpr double kDetail = 88;
  // The page footer holds who printed the report and when.
  static constexpr double kPageFooter = 6;
  static constexpr double kReportFooter = 19;
  static constexpr double kWidth = 159;  // the report's printed width (A4 inside the margins)
  static constexpr double kRowPitch = 10;
  static constexpr double kFieldOffset = 20;
  static constexpr double kLineHeight = 4.6;
  static constexpr double kTitleX = 50;
  static constexpr double kDateX = 100;
  static constexpr double kTitlePoints = 14.25;
  static constexpr double kTextPoints = 9;

  static QString title() { return QStringLiteral("失业人员登记表"); }
  // The page footer's words: who printed the report (the signed-in account) and when, so a
  // sheet found anywhere says where it came from.
  static QString printedText(const QString& account, const QDateTime& time);
  // The eighteen labels and fields, in the order of their labels (Label1 to Label18).
  static const QVector<ReportField>& fields();
  // The page layout every output uses: the paper with one-inch margins all round.
  static QPageLayout pageLayout(const QPageSize& size = QPageSize(QPageSize::A4));

  explicit ReportLayout(const QPageSize& size = QPageSize(QPageSize::A4));

  // The remarks as their box prints them: every line of the text, each wrapped to the box's
  // width. Measured on one reference device, so screen, printer and PDF break them alike.
  static QStringList remarkLines(const QString& text);
  // How many lines remarkLines() gives, without measuring texts too short to wrap.
  static int remarkLineCount(const QString& text);
  // Remarks of this length or less, without a line break, never need more than the two lines.
  static constexpr int kShortRemarks = LongRemarks::kShortLength;

  // A person's block grows below its two remark lines by as many lines as the remarks need,
  // up to what a page holds below the report header.
  double detailHeight(int remarkLines) const;
  // The height a page has for person blocks.
  double bodyHeight(int page) const;
  int remarkLinesFitting() const;
  // The persons whose remarks need more than two lines, by position in key order, with the
  // lines they need, among this many persons. Pages then hold as many blocks as fit.
  void setLongRemarks(const QMap<qint64, int>& linesByPosition, qint64 persons);
  const QMap<qint64, int>& longRemarks() const { return longRemarks_; }

  double contentHeight() const { return contentHeight_; }
  int blocksOnFirstPage() const { return firstPageBlocks_; }
  int blocksPerPage() const { return blocksPerPage_; }

  int pageCount(qint64 persons) const;
  // The index of the first person printed on a page, and how many the page prints.
  qint64 firstPerson(int page) const;
  int personsOn(int page, qint64 persons) const;
  // Whether the report footer (the date) closes this page.
  bool footerOn(int page, qint64 persons) const;
  // Where a page's first person block starts, from the top margin.
  double detailTop(int page) const { return (page == 0 ? kReportHeader : 0) + kPageHeader; }

 private:
  int pagesForPersons(qint64 persons) const;

  double contentHeight_ = 0;
  int firstPageBlocks_ = 0;
  int blocksPerPage_ = 1;
  double maxDetail_ = kDetail;
  // With long remarks: the first person of every page, then the number of persons; and how
  // much of the last page its blocks fill.
  QMap<qint64, int> longRemarks_;
  QVector<qint64> pageStarts_;
  double lastPageUsed_ = 0;
};
