#include "exporting/CsvTableWriter.h"

#include <QIODevice>
#include <cmath>

#include "data/CsvFormulaGuard.h"
#include "data/DateText.h"

namespace {

constexpr qsizetype kFlushSize = 1 << 16;

QByteArray numberText(double value) {
  // Whole numbers (keys) without a fraction or an exponent.
  if (std::fabs(value) < 1e15 && value == std::trunc(value))
    return QByteArray::number(static_cast<qint64>(value));
  return QByteArray::number(value, 'g', 17);
}

// The system's short date form (DateText::shortDate), put together here: a million rows hold
// three million dates.
QByteArray shortDate(const QDate& date) {
  int year = 0;
  int month = 0;
  int day = 0;
  date.getDate(&year, &month, &day);
  if (year < 1 || year > 9999) return DateText::shortDate(date).toUtf8();
  QByteArray text = QByteArray::number(year);
  text += '-';
  text += QByteArray::number(month);
  text += '-';
  text += QByteArray::number(day);
  return text;
}

// A field that a reader would split, join with the next line or trim unless quoted: a comma or a
// tab (either may be taken as the separator), a quote, a line break of any kind, or a space at
// either end.
bool mustQuote(const QByteArray& text) {
  if (text.startsWith(' ') || text.endsWith(' ')) return true;
  for (const char c : text)
    if (c == ',' || c == '\t' || c == '"' || c == '\n' || c == '\r') return true;
  return false;
}

}  // namespace

CsvTableWriter::CsvTableWriter(QIODevice* device) : device_(device) {
  buffer_.reserve(kFlushSize + 4096);
  buffer_.append("\xEF\xBB\xBF");
}

QByteArray CsvTableWriter::field(const TableCell& cell) {
  switch (cell.kind) {
    case TableCell::Kind::Empty:
      return {};
    case TableCell::Kind::Number:
      return numberText(cell.number);
    case TableCell::Kind::Date:
      return shortDate(cell.date);
    case TableCell::Kind::Text:
      break;
  }
  QByteArray text = cell.text;
  if (CsvFormulaGuard::needed(text)) text.prepend(CsvFormulaGuard::kMark);
  if (!mustQuote(text)) return text;
  text.replace('"', "\"\"");
  return '"' + text + '"';
}

void CsvTableWriter::writeRow(const QVector<TableCell>& cells) {
  for (qsizetype i = 0; i < cells.size(); ++i) {
    if (i > 0) buffer_.append(',');
    buffer_.append(field(cells.at(i)));
  }
  buffer_.append("\r\n");
  if (buffer_.size() >= kFlushSize) flush();
}

void CsvTableWriter::flush() {
  // A nearly full disk takes part of a write without an error; writing the rest brings the
  // error out, and the output file then refuses to be committed.
  for (qsizetype done = 0; ok_ && done < buffer_.size();) {
    const qint64 written = device_->write(buffer_.constData() + done, buffer_.size() - done);
    if (written <= 0) ok_ = false;
    done += written;
  }
  buffer_.clear();
}

void CsvTableWriter::finish() {
  flush();
}
