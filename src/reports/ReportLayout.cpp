#include "reports/ReportLayout.h"

#include <QMarginsF>
#include <QRectF>
#include <algorithm>
#include <cmath>

namespace {

// Tolerance for comparing band heights, far below anything visible.
constexpr double kEpsilon = 1e-6;

int blocksFitting(double height) {
  return std::max(0, static_cast<int>(std::floor(height / ReportLayout::kDetail + kEpsilon)));
}

}  // namespace

const QVector<ReportField>& ReportLayout::fields() {
  // A field runs to the next label, or to the right edge where nothing follows it.
  constexpr double kColumn = 50 - kFieldOffset - 1;
  constexpr double kToEdgeFrom7 = kWidth - 70;
  constexpr double kToEdgeFrom12 = kWidth - 120;
  static const QVector<ReportField> value = {
      {QStringLiteral("人员姓名:"), QStringLiteral("人员姓名"), 0, 0, kColumn, 1},
      {QStringLiteral("人员性别:"), QStringLiteral("人员性别"), 50, 0, kColumn, 1},
      {QStringLiteral("人员年龄:"), QStringLiteral("人员年龄"), 100, 0, kToEdgeFrom12, 1},
      {QStringLiteral("出生年月:"), QStringLiteral("出生年月"), 0, 1, kColumn, 1},
      {QStringLiteral("前工作单位:"), QStringLiteral("前工作单位"), 50, 1, kToEdgeFrom7, 1},
      {QStringLiteral("人员职称:"), QStringLiteral("人员职称"), 0, 2, kColumn, 1},
      {QStringLiteral("下岗时间:"), QStringLiteral("下岗时间"), 50, 2, kColumn, 1},
      {QStringLiteral("下岗原因:"), QStringLiteral("下岗原因"), 100, 2, kToEdgeFrom12, 1},
      {QStringLiteral("所在城市:"), QStringLiteral("所在城市"), 0, 3, kColumn, 1},
      {QStringLiteral("所在区:"), QStringLiteral("所在区"), 50, 3, kToEdgeFrom7, 1},
      {QStringLiteral("详细地址:"), QStringLiteral("详细地址"), 0, 4, kColumn, 1},
      {QStringLiteral("邮政编码:"), QStringLiteral("邮政编码"), 50, 4, kToEdgeFrom7, 1},
      {QStringLiteral("家庭电话:"), QStringLiteral("家庭电话"), 0, 5, kColumn, 1},
      {QStringLiteral("手机:"), QStringLiteral("手机"), 50, 5, kColumn, 1},
      {QStringLiteral("登记时间:"), QStringLiteral("登记时间"), 100, 5, kToEdgeFrom12, 1},
      {QStringLiteral("证件类型:"), QStringLiteral("证件类型"), 0, 6, kColumn, 1},
      {QStringLiteral("证件号码:"), QStringLiteral("证件号码"), 50, 6, kToEdgeFrom7, 1},
      {QStringLiteral("备注:"), QStringLiteral("备注"), 0, 7, kWidth - kFieldOffset, 2},
  };
  return value;
}

QPageLayout ReportLayout::pageLayout(const QPageSize& size) {
  return QPageLayout(size, QPageLayout::Portrait, QMarginsF(kMargin, kMargin, kMargin, kMargin),
                     QPageLayout::Millimeter);
}

ReportLayout::ReportLayout(const QPageSize& size) {
  contentHeight_ = pageLayout(size).paintRect(QPageLayout::Millimeter).height();
  const double body = contentHeight_ - kPageHeader - kPageFooter;
  firstPageBlocks_ = blocksFitting(body - kReportHeader);
  // A page too short for even one block still takes one, cut off at its foot.
  blocksPerPage_ = std::max(1, blocksFitting(body));
}

int ReportLayout::pagesForPersons(qint64 persons) const {
  if (persons <= firstPageBlocks_) return 1;
  const qint64 rest = persons - firstPageBlocks_;
  return static_cast<int>(1 + (rest + blocksPerPage_ - 1) / blocksPerPage_);
}

int ReportLayout::pageCount(qint64 persons) const {
  const int pages = pagesForPersons(persons);
  const int last = pages - 1;
  const double used = detailTop(last) + personsOn(last, persons) * kDetail;
  const bool footerFits = used + kReportFooter <= contentHeight_ - kPageFooter + kEpsilon;
  return footerFits ? pages : pages + 1;
}

qint64 ReportLayout::firstPerson(int page) const {
  if (page <= 0) return 0;
  return firstPageBlocks_ + static_cast<qint64>(page - 1) * blocksPerPage_;
}

int ReportLayout::personsOn(int page, qint64 persons) const {
  const qint64 capacity = page == 0 ? firstPageBlocks_ : blocksPerPage_;
  const qint64 left = persons - firstPerson(page);
  return static_cast<int>(std::clamp<qint64>(left, 0, capacity));
}

bool ReportLayout::footerOn(int page, qint64 persons) const {
  return page == pageCount(persons) - 1;
}
