/*
 * Paints report pages in device pixels from the millimetre positions given by ReportLayout. The
 * constructor fixes fonts, metrics and label baselines for the device. paintPage() stacks blocks
 * downward from detailTop(), and paintBlock() draws the labels and then the non-empty fields.
 * Single-line fields are flattened and elided, while the remarks are drawn line by line from
 * ReportLayout::remarkLines().
 */
#include "reports/ReportPainter.h"

#include <QPaintDevice>
#include <algorithm>

#include "shell/Fonts.h"

namespace {

QFont songFont(double points, const QPaintDevice* device) {
  QFont font(Fonts::song());
  font.setPointSizeF(points);
  // Building the font for the device makes its point size follow that device's resolution.
  return QFont(font, device);
}

bool isLineBreak(QChar c) {
  return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
         c == QChar::ParagraphSeparator;
}

// Several lines shown on one: each line break becomes a blank.
QString joinedLines(const QString& value) {
  QString result = value;
  bool breaks = false;
  for (QChar& c : result) {
    if (isLineBreak(c)) {
      c = QLatin1Char(' ');
      breaks = true;
    }
  }
  // A CR LF pair first becomes two blanks, and collapsing double blanks then turns "a\r\nb" into
  // "a b".
  if (breaks) result.replace(QStringLiteral("  "), QStringLiteral(" "));
  return result;
}

}  // namespace

ReportPainter::ReportPainter(QPainter& painter, const ReportLayout& layout, QString date,
                             QString printed)
    : painter_(painter),
      layout_(layout),
      date_(std::move(date)),
      printed_(std::move(printed)),
      pixelsPerMm_(painter.device()->logicalDpiY() / 25.4),
      textFont_(songFont(ReportLayout::kTextPoints, painter.device())),
      titleFont_(songFont(ReportLayout::kTitlePoints, painter.device())),
      textMetrics_(textFont_, painter.device()),
      titleMetrics_(titleFont_, painter.device()) {
  for (const ReportField& field : ReportLayout::fields())
    labels_.append({field.label, QPointF(px(field.x), px(field.row * ReportLayout::kRowPitch) +
                                                          textMetrics_.ascent())});
  painter_.setPen(Qt::black);
  painter_.setFont(textFont_);
}

void ReportPainter::paintPage(int page, const QVector<ReportPerson>& persons, bool footer) {
  if (page == 0) {
    painter_.setFont(titleFont_);
    painter_.drawText(QPointF(px(ReportLayout::kTitleX), titleMetrics_.ascent()),
                      ReportLayout::title());
    painter_.setFont(textFont_);
  }
  double top = layout_.detailTop(page);
  for (const ReportPerson& person : persons) {
    paintBlock(top, person);
    // Advances by the height ReportLayout used to split pages, computed from the last value (the
    // remarks), so the blocks land where the page table expects.
    top += layout_.detailHeight(ReportLayout::remarkLineCount(person.value(person.size() - 1)));
  }
  if (footer)
    painter_.drawText(QPointF(px(ReportLayout::kDateX), px(top) + textMetrics_.ascent()), date_);
  const double pageFooter = layout_.contentHeight() - ReportLayout::kPageFooter;
  painter_.drawText(QPointF(0, px(pageFooter) + textMetrics_.ascent()), printed_);
}

void ReportPainter::paintBlock(double top, const ReportPerson& person) {
  const double y = px(top);
  for (const PlacedLabel& label : labels_)
    painter_.drawText(QPointF(label.at.x(), label.at.y() + y), label.text);
  const QVector<ReportField>& fields = ReportLayout::fields();
  // The loop stops at the shorter of the fields and the values, so missing values leave their
  // fields blank.
  for (int i = 0; i < fields.size() && i < person.size(); ++i) {
    if (!person[i].isEmpty()) paintField(y, fields[i], person[i]);
  }
}

QString ReportPainter::oneLine(const QString& value, double width) const {
  const QString text = joinedLines(value);
  if (textMetrics_.horizontalAdvance(text) <= width) return text;
  return textMetrics_.elidedText(text, Qt::ElideRight, width);
}

void ReportPainter::paintField(double top, const ReportField& field, const QString& value) {
  const double x = px(field.x + ReportLayout::kFieldOffset);
  const double width = px(field.width);
  double baseline = top + px(field.row * ReportLayout::kRowPitch) + textMetrics_.ascent();
  if (field.lines == 1) {
    painter_.drawText(QPointF(x, baseline), oneLine(value, width));
    return;
  }
  // The remarks: every line, as far as the tallest block holds them; what does not fit ends
  // in an ellipsis.
  const QStringList lines = ReportLayout::remarkLines(value);
  // Lines are capped at what the tallest block holds, the same cap that detailHeight() applies.
  const int shown = std::min<int>(static_cast<int>(lines.size()), layout_.remarkLinesFitting());
  for (int line = 0; line < shown; ++line) {
    // The last shown line gets every remaining line joined and elided, so a cut ends in an
    // ellipsis.
    const bool cut = line == shown - 1 && shown < lines.size();
    const QString text =
        cut ? oneLine(lines.mid(line).join(QLatin1Char(' ')), width) : lines.at(line);
    painter_.drawText(QPointF(x, baseline), text);
    baseline += px(ReportLayout::kLineHeight);
  }
}
