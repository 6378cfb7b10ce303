#include "import/BiffWorkbook.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "import/CellNumbers.h"
#include "import/WorkbookError.h"

using CellNumbers::decimalText;
using CellNumbers::formatShowsDate;
using CellNumbers::isBuiltInDate;
using CellNumbers::serialDate;

namespace {

enum Record : quint16 {
  kFormula = 0x0006,
  kEof = 0x000A,
  kFilePass = 0x002F,
  kDateMode = 0x0022,
  kContinue = 0x003C,
  kDimensions = 0x0200,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kArray = 0x0221,
  kTable = 0x0236,
  kRk = 0x027E,
  kFormulaOld = 0x0406,  // the same record under the id of earlier versions; some tools keep it
  kFormat = 0x041E,
  kShrFmla = 0x04BC,
  kBof = 0x0809,
};

constexpr int kMaxColumns = 256;  // the format's own limit

[[noreturn]] void damaged(const char* detail) {
  throw WorkbookError(WorkbookError::Reason::Damaged, detail);
}

quint16 u16(const char* p) {
  return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

quint32 u32(const char* p) {
  return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
         quint32(quint8(p[3])) << 24;
}

double f64(const char* p) {
  quint64 bits = quint64(u32(p)) | quint64(u32(p + 4)) << 32;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

struct RecordView {
  quint16 type = 0;
  const char* data = nullptr;
  int size = 0;
};

// Walks the records of the stream from a given offset.
class Records {
 public:
  Records(const QByteArray& stream, qsizetype offset) : stream_(stream), at_(offset) {}

  // False at the end of the stream; a record that runs past it is damage.
  bool next(RecordView& record) {
    if (at_ + 4 > stream_.size()) return false;
    const char* p = stream_.constData() + at_;
    record.type = u16(p);
    record.size = u16(p + 2);
    if (at_ + 4 + record.size > stream_.size()) damaged("record cut short");
    record.data = p + 4;
    at_ += 4 + record.size;
    return true;
  }
  // The type of the following record, or 0 at the end.
  quint16 peekType() const {
    return at_ + 4 <= stream_.size() ? u16(stream_.constData() + at_) : 0;
  }

 private:
  const QByteArray& stream_;
  qsizetype at_;
};

void appendChars(QString& text, const char* chars, int count, bool wide) {
  const qsizetype at = text.size();
  text.resize(at + count);
  QChar* out = text.data() + at;
  for (int i = 0; i < count; ++i)
    out[i] = wide ? QChar(u16(chars + 2 * i)) : QChar(quint8(chars[i]));
}

// A string of one record: 8- or 16-bit characters after a length of lengthBytes. Nothing when
// the record is too short for it. A string of no characters needs no flags byte; some writers
// leave it out.
std::optional<QString> stringIn(const RecordView& record, int offset, int lengthBytes) {
  if (offset + lengthBytes > record.size) return std::nullopt;
  const char* p = record.data + offset;
  const int count = lengthBytes == 1 ? quint8(p[0]) : u16(p);
  if (count == 0) return QString(QLatin1String(""));
  if (offset + lengthBytes + 1 > record.size) return std::nullopt;
  const bool wide = quint8(p[lengthBytes]) & 1;
  if (offset + lengthBytes + 1 + count * (wide ? 2 : 1) > record.size) return std::nullopt;
  QString text;
  appendChars(text, p + lengthBytes + 1, count, wide);
  return text;
}

QString plainString(const RecordView& record, int offset, int lengthBytes) {
  std::optional<QString> text = stringIn(record, offset, lengthBytes);
  if (!text) damaged("string cut short");
  return std::move(*text);
}

// The text of a STRING record and of the CONTINUE records after it when it does not fit in one:
// each of those starts with its own flags byte saying whether its characters are 8 or 16 bits.
QString continuedString(const RecordView& first, Records& records) {
  if (first.size < 2) damaged("string cut short");
  int left = u16(first.data);
  if (left == 0) return QString(QLatin1String(""));
  if (first.size < 3) damaged("string cut short");
  QString text;
  bool wide = quint8(first.data[2]) & 1;
  const char* chars = first.data + 3;
  int bytes = first.size - 3;
  while (true) {
    const int unit = wide ? 2 : 1;
    const int count = std::min(left, bytes / unit);
    appendChars(text, chars, count, wide);
    left -= count;
    if (left == 0) return text;
    if (bytes != count * unit) damaged("character split by a record border");
    RecordView next;
    if (records.peekType() != kContinue || !records.next(next) || next.size < 1)
      damaged("string cut short");
    wide = quint8(next.data[0]) & 1;
    chars = next.data + 1;
    bytes = next.size - 1;
  }
}

double rkValue(quint32 rk) {
  double value;
  if (rk & 2) {
    value = double(qint32(rk) >> 2);
  } else {
    const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return rk & 1 ? value / 100 : value;
}

QString errorText(quint8 code) {
  switch (code) {
    case 0x00:
      return QStringLiteral("#NULL!");
    case 0x07:
      return QStringLiteral("#DIV/0!");
    case 0x0F:
      return QStringLiteral("#VALUE!");
    case 0x17:
      return QStringLiteral("#REF!");
    case 0x1D:
      return QStringLiteral("#NAME?");
    case 0x24:
      return QStringLiteral("#NUM!");
    default:
      return QStringLiteral("#N/A");
  }
}

// Gathers a whole sheet, in row order whatever order the stream holds its cells in.
class SheetBuilder {
 public:
  void declared(int) {}
  void set(int row, int column, SheetCell cell) {
    if (column >= kMaxColumns || cell.isEmpty()) return;
    // Cells come row by row in practice; the hash serves the rest.
    if (row != lastRow_) {
      auto found = rowAt_.constFind(row);
      if (found != rowAt_.constEnd()) {
        lastAt_ = found.value();
      } else {
        lastAt_ = int(rows_.size());
        rowAt_.insert(row, lastAt_);
        rows_.append(SheetRow{row, {}});
        rows_.last().cells.reserve(columns_);
      }
      lastRow_ = row;
    }
    QList<SheetCell>& cells = rows_[lastAt_].cells;
    if (cells.size() <= column) cells.resize(column + 1);
    cells[column] = std::move(cell);
    columns_ = std::max(columns_, column + 1);
  }

  Sheet finish(const QString& name) {
    std::sort(rows_.begin(), rows_.end(),
              [](const SheetRow& a, const SheetRow& b) { return a.index < b.index; });
    return Sheet{name, std::move(rows_), columns_};
  }

 private:
  QHash<int, int> rowAt_;
  QList<SheetRow> rows_;
  int columns_ = 0;
  int lastRow_ = -1;
  int lastAt_ = -1;
};

// Hands on each row as soon as the stream moves to another one. A row met again later, or
// one before a row already handed on, makes the order untrustworthy.
class RowStreamer {
 public:
  RowStreamer(const std::function<void(SheetRow&&)>& row, const std::function<void(int)>& declared)
      : row_(row), declared_(declared) {}

  void declared(int rows) {
    if (declared_) declared_(rows);
  }
  void set(int row, int column, SheetCell cell) {
    if (column >= kMaxColumns || cell.isEmpty()) return;
    if (row != current_.index || current_.cells.isEmpty()) {
      handOn();
      if (row <= lastRow_) inOrder_ = false;
      current_.index = row;
      current_.cells.reserve(columns_);
    }
    if (current_.cells.size() <= column) current_.cells.resize(column + 1);
    current_.cells[column] = std::move(cell);
    columns_ = std::max(columns_, column + 1);
  }
  SheetStreamEnd finish() {
    handOn();
    return SheetStreamEnd{columns_, inOrder_};
  }

 private:
  void handOn() {
    if (current_.cells.isEmpty()) return;
    lastRow_ = current_.index;
    row_(std::exchange(current_, SheetRow{}));
  }

  const std::function<void(SheetRow&&)>& row_;
  const std::function<void(int)>& declared_;
  SheetRow current_;
  int lastRow_ = -1;
  int columns_ = 0;
  bool inOrder_ = true;
};

SheetCell textCell(QString text) {
  return SheetCell{SheetCell::Kind::Text, std::move(text), {}};
}

}  // namespace

BiffWorkbook::BiffWorkbook(QByteArray stream, QByteArray file)
    : file_(std::move(file)), stream_(std::move(stream)) {
  Records records(stream_, 0);
  RecordView record;
  if (!records.next(record)) damaged("empty workbook stream");
  if (record.type != kBof || record.size < 4)
    throw WorkbookError(WorkbookError::Reason::OldFormat, "not a BIFF8 workbook");
  if (u16(record.data) != 0x0600)
    throw WorkbookError(WorkbookError::Reason::OldFormat, "not a BIFF8 workbook");

  while (true) {
    if (!records.next(record)) damaged("workbook globals without end");
    switch (record.type) {
      case kEof:
        return;
      case kFilePass:
        throw WorkbookError(WorkbookError::Reason::Encrypted, "password protected");
      case kDateMode:
        if (record.size >= 2) dates1904_ = u16(record.data) == 1;
        break;
      case kFormat:
        // A format that cannot be read leaves its cells without one rather than losing the
        // workbook: their numbers stay numbers.
        if (record.size >= 2)
          formats_.insert(u16(record.data), stringIn(record, 2, 2).value_or(QString()));
        break;
      case kXf:
        if (record.size >= 4) xfFormats_ << u16(record.data + 2);
        break;
      case kBoundSheet:
        if (record.size < 8) damaged("sheet entry cut short");
        // Worksheets only: charts and macro sheets have no cells to import.
        if (quint8(record.data[5]) == 0)
          sheets_ << SheetEntry{plainString(record, 6, 1), u32(record.data)};
        break;
      case kSst: {
        strings_ = SharedStrings(stream_);  // a second table replaces the first
        strings_.append(record.data, record.size);
        while (records.peekType() == kContinue) {
          records.next(record);
          strings_.append(record.data, record.size);
        }
        strings_.open();
        break;
      }
      default:
        break;
    }
  }
}

QStringList BiffWorkbook::sheetNames() const {
  QStringList names;
  for (const SheetEntry& sheet : sheets_) names << sheet.name;
  return names;
}

int BiffWorkbook::findSheet(const QString& name) const {
  for (int i = 0; i < sheets_.size(); ++i)
    if (sheets_.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

bool BiffWorkbook::isDateFormat(quint16 xf) const {
  if (xf >= xfFormats_.size()) return false;
  const quint16 format = xfFormats_.at(xf);
  const auto custom = formats_.constFind(format);
  if (custom != formats_.constEnd()) return formatShowsDate(custom.value());
  return isBuiltInDate(format);
}

SheetCell BiffWorkbook::numberCell(double value, quint16 xf) const {
  if (isDateFormat(xf)) {
    const QDate date = serialDate(value, dates1904_);
    if (date.isValid()) {
      return SheetCell{SheetCell::Kind::Date, dateTexts_.text(date), date};
    }
  }
  return SheetCell{SheetCell::Kind::Number, decimalText(value), {}};
}

template <typename Cells>
void BiffWorkbook::readCells(int index, Cells& cells) const {
  const SheetEntry& entry = sheets_.at(index);
  Records records(stream_, entry.offset);
  RecordView record;
  if (!records.next(record) || record.type != kBof) damaged("sheet does not start with BOF");
  int depth = 1;  // charts inside a sheet bring their own BOF/EOF
  int formulaRow = -1, formulaColumn = -1;
  auto sharedString = [&](quint32 at) { return strings_.at(at); };
  while (depth > 0) {
    if (!records.next(record)) damaged("sheet without end");
    if (record.type == kBof) {
      ++depth;
      continue;
    }
    if (record.type == kEof) {
      --depth;
      continue;
    }
    if (depth > 1) continue;
    const char* p = record.data;
    const int size = record.size;
    // The text of a formula follows it in a STRING record, after the shared, array or table
    // formula that the cell's formula may refer to.
    if (record.type != kString && record.type != kContinue && record.type != kShrFmla &&
        record.type != kArray && record.type != kTable)
      formulaRow = -1;
    switch (record.type) {
      case kDimensions:
        // The row span the writer declares: a size to expect, not a promise.
        if (size >= 8)
          cells.declared(std::max(0, int(std::min<quint32>(u32(p + 4), 65536)) -
                                         int(std::min<quint32>(u32(p), 65536))));
        break;
      case kLabelSst:
        if (size < 10) damaged("cell cut short");
        cells.set(u16(p), u16(p + 2), textCell(sharedString(u32(p + 6))));
        break;
      case kLabel:
        if (size < 6) damaged("cell cut short");
        cells.set(u16(p), u16(p + 2), textCell(plainString(record, 6, 2)));
        break;
      case kNumber:
        if (size < 14) damaged("cell cut short");
        cells.set(u16(p), u16(p + 2), numberCell(f64(p + 6), u16(p + 4)));
        break;
      case kRk:
        if (size < 10) damaged("cell cut short");
        cells.set(u16(p), u16(p + 2), numberCell(rkValue(u32(p + 6)), u16(p + 4)));
        break;
      case kMulRk: {
        if (size < 6) damaged("cell cut short");
        const int row = u16(p);
        const int first = u16(p + 2);
        const int count = (size - 6) / 6;
        for (int i = 0; i < count; ++i) {
          const char* item = p + 4 + 6 * i;
          cells.set(row, first + i, numberCell(rkValue(u32(item + 2)), u16(item)));
        }
        break;
      }
      case kBoolErr: {
        if (size < 8) damaged("cell cut short");
        const quint8 value = quint8(p[6]);
        cells.set(u16(p), u16(p + 2),
                  p[7] ? SheetCell{SheetCell::Kind::Error, errorText(value), {}}
                       : SheetCell{SheetCell::Kind::Boolean,
                                   value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                                   {}});
        break;
      }
      case kFormula:
      case kFormulaOld: {
        if (size < 14) damaged("cell cut short");
        const int row = u16(p), column = u16(p + 2);
        const char* result = p + 6;
        if (u16(result + 6) != 0xFFFF) {
          cells.set(row, column, numberCell(f64(result), u16(p + 4)));
        } else if (result[0] == 0) {
          formulaRow = row;  // the text follows in a STRING record
          formulaColumn = column;
        } else if (result[0] == 1) {
          cells.set(row, column,
                    SheetCell{SheetCell::Kind::Boolean,
                              result[2] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                              {}});
        } else if (result[0] == 2) {
          cells.set(row, column,
                    SheetCell{SheetCell::Kind::Error, errorText(quint8(result[2])), {}});
        } else if (result[0] == 3) {
          cells.set(row, column, textCell(QString(QLatin1String(""))));
        }
        break;
      }
      case kString:
        if (formulaRow >= 0)
          cells.set(formulaRow, formulaColumn, textCell(continuedString(record, records)));
        formulaRow = -1;
        break;
      default:
        break;
    }
  }
  // The strings no cell used: damage there spoils the workbook all the same.
  strings_.readAll();
}

Sheet BiffWorkbook::readSheet(int index) const {
  SheetBuilder builder;
  readCells(index, builder);
  return builder.finish(sheets_.at(index).name);
}

SheetStreamEnd BiffWorkbook::streamSheet(int index, const std::function<void(SheetRow&&)>& row,
                                         const std::function<void(int)>& declaredRows) const {
  RowStreamer streamer(row, declaredRows);
  readCells(index, streamer);
  return streamer.finish();
}
