/*
 * Streams one worksheet into a zip archive. The constructor writes the fixed parts, opens the
 * sheet's entry and puts the sheet's opening into buffer_. writeRow() then appends each row's XML
 * to buffer_, and buffer_ is handed to the zip in blocks once it passes kFlushSize. finish()
 * closes the sheet and the archive. The row and column limits, the text length and the entry size
 * are checked as rows arrive; each breach throws std::runtime_error with a message for the clerk.
 * row_ counts rows written, the heading included. rowNumber_ holds the current row's 1-based
 * number as text for every cell reference.
 */
#include "exporting/XlsxTableWriter.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "data/DateText.h"
#include "exporting/XlsxParts.h"
#include "exporting/ZipOutput.h"

namespace {

[[noreturn]] void fail(const QString& reason) {
  throw std::runtime_error(reason.toStdString());
}

// 256 KiB of sheet XML per handover to the zip.
constexpr qsizetype kFlushSize = 1 << 18;
// A zip entry without zip64 records holds less than 4 GiB.
constexpr qint64 kMaxEntry = Q_INT64_C(0xFFFFFFFF);

// Excel counts days from 1900; earlier dates have no date cell and are written as text.
constexpr int kFirstDateYear = 1900;
// Day 1 is 1900-01-01, and Excel counts a 1900-02-29 that never was: from March 1900 the
// count runs one ahead.
const qint64 kDayZero = QDate(1899, 12, 31).toJulianDay();
// Under this offset, 1900-01-01 gives 1, and 1900-03-01 gives 59 + 1 + 1 = 61.
const qint64 kLeapDayFixed = QDate(1900, 3, 1).toJulianDay();

qint64 serialDay(const QDate& date) {
  const qint64 day = date.toJulianDay();
  return day - kDayZero + (day >= kLeapDayFixed ? 1 : 0);
}

// Bijective base 26 on the 1-based number. For example, 0 gives A, 26 gives AA (27 splits into 1
// and 1), and 701 gives ZZ.
QByteArray columnName(int column) {
  QByteArray name;
  for (int n = column + 1; n > 0; n = (n - 1) / 26)
    name.prepend(static_cast<char>('A' + (n - 1) % 26));
  return name;
}

// 12.0 is written as 12 through the integer branch. 0.5 and 1e20 go through the double branch,
// which uses to_chars' shortest round-trip form. 32 bytes hold either form.
void appendNumber(QByteArray& out, double value) {
  char digits[32];
  std::to_chars_result end{};
  // Whole numbers (keys) without a fraction or an exponent.
  if (std::fabs(value) < 1e15 && value == std::trunc(value))
    end = std::to_chars(digits, digits + sizeof digits, static_cast<qint64>(value));
  else
    end = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end.ptr - digits);
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "_xHHHH_" in a cell's text is read by Excel as the character HHHH.
bool looksEscaped(const char* at, const char* end) {
  // Only called at a '_'. It needs all 7 bytes of the pattern to be present before the end.
  return end - at >= 7 && at[1] == 'x' && isHex(at[2]) && isHex(at[3]) && isHex(at[4]) &&
         isHex(at[5]) && at[6] == '_';
}

// Always four uppercase hex digits, so codes up to 0xFFFF; a carriage return (13) becomes _x000D_.
void appendEscape(QByteArray& out, unsigned code) {
  static const char kHex[] = "0123456789ABCDEF";
  const char escaped[] = {'_',
                          'x',
                          kHex[(code >> 12) & 0xF],
                          kHex[(code >> 8) & 0xF],
                          kHex[(code >> 4) & 0xF],
                          kHex[code & 0xF],
                          '_'};
  out.append(escaped, sizeof escaped);
}

// A text as cell content: the XML specials escaped, and characters XML cannot hold (control
// characters, a carriage return that parsers would turn into a line feed, U+FFFE and U+FFFF)
// as Excel's _xHHHH_.
void appendText(QByteArray& out, const QByteArray& text) {
  // Runs of bytes that need no change are copied in one append, from `plain` up to the special
  // byte. Multi-byte UTF-8 passes through untouched, apart from U+FFFE and U+FFFF.
  const char* at = text.constData();
  const char* const end = at + text.size();
  const char* plain = at;
  for (; at < end; ++at) {
    const auto byte = static_cast<unsigned char>(*at);
    const char* replacement = nullptr;
    unsigned code = 0;
    int skip = 1;
    if (byte == '&') {
      replacement = "&amp;";
    } else if (byte == '<') {
      replacement = "&lt;";
    } else if (byte == '>') {
      replacement = "&gt;";
    } else if (byte < 0x20 && byte != '\t' && byte != '\n') {
      code = byte;
    } else if (byte == '_' && looksEscaped(at, end)) {
      // Escaping the underscore itself as _x005F_ keeps a literal "_x0041_" in the data from being
      // read back as "A".
      code = '_';
    } else if (byte == 0xEF && end - at >= 3 && static_cast<unsigned char>(at[1]) == 0xBF &&
               (static_cast<unsigned char>(at[2]) & 0xFE) == 0xBE) {
      // The UTF-8 bytes EF BF BE and EF BF BF are U+FFFE and U+FFFF; the low bit of the third byte
      // picks between them.
      code = 0xFFFE | (static_cast<unsigned char>(at[2]) & 1);
      skip = 3;
    } else {
      continue;
    }
    out.append(plain, at - plain);
    if (replacement)
      out.append(replacement);
    else
      appendEscape(out, code);
    // Together with the loop's ++at, this steps past all `skip` bytes consumed.
    at += skip - 1;
    plain = at + 1;
  }
  out.append(plain, end - plain);
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), one per code point; "é", two
// bytes, counts 1.
qsizetype characters(const QByteArray& utf8) {
  qsizetype count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

XlsxTableWriter::XlsxTableWriter(QIODevice* device, const QString& sheetName,
                                 const QVector<TableColumn>& columns)
    : zip_(std::make_unique<ZipOutput>(device)) {
  for (const XlsxParts::Part& part : XlsxParts::packageParts(sheetName)) {
    zip_->begin(part.name, Z_DEFAULT_COMPRESSION);
    zip_->write(part.xml);
  }
  // ZipOutput::begin() closes the entry before it, so the last fixed part is complete here. The
  // sheet entry then stays open until finish().
  zip_->begin(XlsxParts::kSheetPart, Z_BEST_SPEED);
  // Room for one flush-size block plus 64 KiB for the row that crosses it. A longer row just grows
  // the buffer.
  buffer_.reserve(kFlushSize + (1 << 16));
  buffer_ += XlsxParts::sheetStart(columns);
}

XlsxTableWriter::~XlsxTableWriter() = default;

bool XlsxTableWriter::ok() const {
  return zip_->ok();
}

void XlsxTableWriter::startCell(int column, int style, const char* type) {
  // Column names are built on first use and cached by index, so index 27 is worked out once as AB.
  while (columnNames_.size() <= column)
    columnNames_ << columnName(static_cast<int>(columnNames_.size()));
  buffer_ += "<c r=\"";
  buffer_ += columnNames_.at(column);
  buffer_ += rowNumber_;
  buffer_ += '"';
  if (style != XlsxParts::kDefaultStyle) {
    buffer_ += " s=\"";
    // A single digit, which holds for the style numbers 0 to 9 that XlsxParts defines.
    buffer_ += static_cast<char>('0' + style);
    buffer_ += '"';
  }
  if (type) {
    buffer_ += " t=\"";
    buffer_ += type;
    buffer_ += '"';
  }
  buffer_ += '>';
}

// `text` must not be empty, as front() and back() below read its first and last byte; writeCell
// skips empty texts.
void XlsxTableWriter::writeText(int column, const QByteArray& text, int style) {
  // The byte count is never below the character count, so the UTF-8 count runs only for texts
  // longer than kMaxText bytes.
  if (text.size() > kMaxText && characters(text) > kMaxText)
    fail(QStringLiteral("第%1行第%2列的文字超过32767个字符，.xlsx单元格容纳不下，请导出为.csv")
             .arg(row_ + 1)
             .arg(column + 1));
  startCell(column, style, "inlineStr");
  // Excel trims a text's outer spaces unless told to keep them.
  buffer_ +=
      isSpace(text.front()) || isSpace(text.back()) ? "<is><t xml:space=\"preserve\">" : "<is><t>";
  appendText(buffer_, text);
  buffer_ += "</t></is></c>";
}

void XlsxTableWriter::writeCell(int column, const TableCell& cell) {
  switch (cell.kind) {
    case TableCell::Kind::Empty:
      return;
    case TableCell::Kind::Number:
      startCell(column, XlsxParts::kDefaultStyle, nullptr);
      buffer_ += "<v>";
      appendNumber(buffer_, cell.number);
      buffer_ += "</v></c>";
      return;
    case TableCell::Kind::Date:
      // Before 1900 there is no serial day, so the date is written as its short text with the text
      // format.
      if (cell.date.year() < kFirstDateYear) {
        writeText(column, DateText::shortDate(cell.date).toUtf8(), XlsxParts::kTextStyle);
        return;
      }
      startCell(column, XlsxParts::kDateStyle, nullptr);
      buffer_ += "<v>";
      appendNumber(buffer_, static_cast<double>(serialDay(cell.date)));
      buffer_ += "</v></c>";
      return;
    case TableCell::Kind::Text:
      // An empty text writes no cell, just as Kind::Empty does.
      if (!cell.text.isEmpty()) writeText(column, cell.text, XlsxParts::kDefaultStyle);
      return;
  }
}

void XlsxTableWriter::writeRow(const QVector<TableCell>& cells) {
  // row_ includes the heading row, so the 1048577th call throws before anything of it is buffered.
  if (row_ >= kMaxRows)
    fail(QStringLiteral("一个.xlsx工作表最多%1行（含标题行），请导出为.csv").arg(kMaxRows));
  if (cells.size() > kMaxColumns)
    fail(QStringLiteral("一个.xlsx工作表最多%1列，请导出为.csv").arg(kMaxColumns));
  // Set before the cells, because startCell() copies it into every cell reference of this row.
  rowNumber_.setNum(row_ + 1);
  buffer_ += "<row r=\"";
  buffer_ += rowNumber_;
  buffer_ += "\">";
  for (int column = 0; column < cells.size(); ++column) writeCell(column, cells.at(column));
  buffer_ += "</row>";
  ++row_;
  if (buffer_.size() >= kFlushSize) flush();
}

void XlsxTableWriter::flush() {
  // Checked before writing, against the uncompressed bytes the entry has taken plus this block.
  if (zip_->entrySize() + buffer_.size() >= kMaxEntry)
    fail(QStringLiteral("工作表超过4GB，.xlsx文件容纳不下，请导出为.csv"));
  zip_->write(buffer_);
  buffer_.clear();
}

void XlsxTableWriter::finish() {
  // The order matters: close the sheet XML, hand over the rest, then close the zip, which ends the
  // entry and writes the archive directory.
  buffer_ += XlsxParts::sheetEnd();
  flush();
  zip_->close();
}
