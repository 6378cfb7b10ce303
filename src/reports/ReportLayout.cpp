/*
 * Works out the report's page geometry in millimetres: how many 88 mm blocks fit on the first and
 * on later pages, how far a block grows for long remarks, and which person opens each page.
 * Without long remarks, a page's persons follow from its number by arithmetic. After
 * setLongRemarks(), a table of page starts takes over in pageCount(), firstPerson() and
 * personsOn(). Remarks are wrapped on one fixed 600 dpi image, so every device breaks them alike.
 */
#include "reports/ReportLayout.h"

#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "data/DateText.h"
#include "shell/Fonts.h"

namespace {

// Tolerance for comparing band heights, far below anything visible.
constexpr double kEpsilon = 1e-6;

// Counts whole blocks in a height. The epsilon keeps an exact fit, such as 176 mm, at 2 blocks
// despite rounding, and a negative height gives 0.
int blocksFitting(double height) {
  return std::max(0, static_cast<int>(std::floor(height / ReportLayout::kDetail + kEpsilon)));
}

bool isLineBreak(QChar c) {
  return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
         c == QChar::ParagraphSeparator;
}

// The text's lines as typed; a CR LF pair ends one line.
QStringList typedLines(const QString& text) {
  QStringList lines;
  QString line;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!isLineBreak(text[i])) {
      line += text[i];
      continue;
    }
    // A CR followed by LF is taken as one break, so CR LF line ends make no empty lines between.
    if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
      ++i;
    lines << line;
    line.clear();
  }
  lines << line;
  return lines;
}

}  // namespace

QString ReportLayout::printedText(const QString& account, const QDateTime& time) {
  return QStringLiteral("打印人：%1　打印时间：%2 %3")
      .arg(account, DateText::shortDate(time.date()), time.toString(QStringLiteral("HH:mm")));
}

QStringList ReportLayout::remarkLines(const QString& text) {
  // 600 dots per inch: fine enough that every device's wrapping agrees with it.
  static const QImage reference = [] {
    QImage image(1, 1, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(600 / 0.0254));
    image.setDotsPerMeterY(qRound(600 / 0.0254));
    return image;
  }();
  QFont font(Fonts::song());
  font.setPointSizeF(kTextPoints);
  font = QFont(font, &reference);
  const QVector<ReportField>& all = fields();
  // The remarks box width converted to reference dots: 139 mm × 600 / 25.4 ≈ 3283.5.
  const double width = all.last().width * 600 / 25.4;
  QStringList result;
  for (const QString& paragraph : typedLines(text)) {
    QTextLayout layout(paragraph, font, &reference);
    layout.beginLayout();
    int taken = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      result << paragraph.mid(line.textStart(), line.textLength()).trimmed();
      taken += line.textLength();
    }
    layout.endLayout();
    // An empty paragraph produces no text line but still takes one printed line.
    if (taken == 0) result << QString();
  }
  return result;
}

int ReportLayout::remarkLineCount(const QString& text) {
  // Short texts without breaks count as one line without being laid out.
  if (text.size() <= kShortRemarks && std::none_of(text.begin(), text.end(), isLineBreak)) return 1;
  return static_cast<int>(remarkLines(text).size());
}

double ReportLayout::detailHeight(int remarkLines) const {
  // Only lines beyond the field's two grow the block, 4.6 mm each, capped at maxDetail_; e.g. five
  // lines give 88 + 3 × 4.6 = 101.8 mm.
  const int extra = std::max(0, remarkLines - fields().last().lines);
  return std::min(maxDetail_, kDetail + extra * kLineHeight);
}

int ReportLayout::remarkLinesFitting() const {
  // The field's two lines plus the extra lines that fit up to maxDetail_; on A4 that is 2 +
  // floor((218.2 − 88) / 4.6) = 30.
  return fields().last().lines +
         static_cast<int>(std::floor((maxDetail_ - kDetail) / kLineHeight + kEpsilon));
}

double ReportLayout::bodyHeight(int page) const {
  return contentHeight_ - kPageHeader - kPageFooter - (page == 0 ? kReportHeader : 0);
}

void ReportLayout::setLongRemarks(const QMap<qint64, int>& linesByPosition, qint64 persons) {
  longRemarks_ = linesByPosition;
  pageStarts_.clear();
  lastPageUsed_ = 0;
  // With no long remarks the table stays empty, and firstPerson() and personsOn() use the fixed
  // block counts.
  if (longRemarks_.isEmpty()) return;
  // Fill page after page; runs of ordinary blocks between the long ones are counted, not
  // walked, so a large register costs one step per page.
  pageStarts_ << 0;
  qint64 position = 0;
  int page = 0;
  do {
    const double room = bodyHeight(page);
    const qint64 first = position;
    double used = 0;
    while (position < persons) {
      const auto next = longRemarks_.lowerBound(position);
      if (next != longRemarks_.end() && next.key() == position) {
        const double height = detailHeight(next.value());
        // A long block that does not fit moves to the next page. The exception is a page's first
        // block, which is placed even if it overflows.
        if (position > first && used + height > room + kEpsilon) break;
        used += height;
        ++position;
        continue;
      }
      // The ordinary blocks up to the next long one, or up to the end, are placed in one step, as
      // many as the remaining room holds.
      const qint64 run = (next == longRemarks_.end() ? persons : next.key()) - position;
      qint64 fitting = blocksFitting(room - used);
      // A page always takes at least one block, so the loop advances even when none fits.
      if (fitting == 0 && position == first) fitting = 1;
      const qint64 taken = std::min(run, fitting);
      used += taken * kDetail;
      position += taken;
      if (taken < run) break;
    }
    // Each page appends its end, which is also the next page's start; the last entry is the person
    // count.
    pageStarts_ << position;
    lastPageUsed_ = used;
    ++page;
  } while (position < persons);
}

const QVector<ReportField>& ReportLayout::fields() {
  // A field runs to the next label, or to the right edge where nothing follows it.
  constexpr double kColumn = 50 - kFieldOffset - 1;
  // Fields whose labels start at 70 and 120 mm run to the 159 mm edge, giving 89 and 39 mm;
  // kColumn is 50 − 20 − 1 = 29 mm.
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
  // On A4 the paint height is 246.2 mm and the body 240.2 mm. The 218.2 mm left below the header
  // holds 2 blocks, and later pages hold 2 as well.
  firstPageBlocks_ = blocksFitting(body - kReportHeader);
  // A page too short for even one block still takes one, cut off at its foot.
  blocksPerPage_ = std::max(1, blocksFitting(body));
  // No block grows taller than the first page's room for blocks, which is the smallest body of any
  // page.
  maxDetail_ = std::max(kDetail, body - kReportHeader);
}

int ReportLayout::pagesForPersons(qint64 persons) const {
  // Ceiling division over the persons after the first page: e.g. 5 persons at 2 per page give 1 +
  // ceil(3 / 2) = 3 pages.
  if (persons <= firstPageBlocks_) return 1;
  const qint64 rest = persons - firstPageBlocks_;
  return static_cast<int>(1 + (rest + blocksPerPage_ - 1) / blocksPerPage_);
}

int ReportLayout::pageCount(qint64 persons) const {
  if (!pageStarts_.isEmpty()) {
    const int pages = static_cast<int>(pageStarts_.size()) - 1;
    const double used = detailTop(pages - 1) + lastPageUsed_;
    // If the report footer does not fit below the last block, it gets a page of its own.
    return used + kReportFooter <= contentHeight_ - kPageFooter + kEpsilon ? pages : pages + 1;
  }
  const int pages = pagesForPersons(persons);
  const int last = pages - 1;
  const double used = detailTop(last) + personsOn(last, persons) * kDetail;
  const bool footerFits = used + kReportFooter <= contentHeight_ - kPageFooter + kEpsilon;
  return footerFits ? pages : pages + 1;
}

qint64 ReportLayout::firstPerson(int page) const {
  if (page <= 0) return 0;
  // Pages past the table's end start at the person count, so they print no one.
  if (!pageStarts_.isEmpty()) return pageStarts_.value(page, pageStarts_.last());
  return firstPageBlocks_ + static_cast<qint64>(page - 1) * blocksPerPage_;
}

int ReportLayout::personsOn(int page, qint64 persons) const {
  if (!pageStarts_.isEmpty()) {
    if (page < 0 || page + 1 >= pageStarts_.size()) return 0;
    return static_cast<int>(pageStarts_[page + 1] - pageStarts_[page]);
  }
  const qint64 capacity = page == 0 ? firstPageBlocks_ : blocksPerPage_;
  const qint64 left = persons - firstPerson(page);
  // The clamp makes a footer-only page, or a page past the end, print nobody, and caps a full page
  // at its capacity.
  return static_cast<int>(std::clamp<qint64>(left, 0, capacity));
}

bool ReportLayout::footerOn(int page, qint64 persons) const {
  return page == pageCount(persons) - 1;
}
