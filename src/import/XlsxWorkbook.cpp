#include "import/XlsxWorkbook.h"

#include <zip.h>

#include <QFile>
#include <QIODevice>
#include <QSet>
#include <algorithm>
#include <limits>
#include <utility>

#include "import/CellNumbers.h"
#include "import/SheetXmlScanner.h"
#include "import/WorkbookError.h"
#include "import/XlsxPart.h"

namespace {

constexpr int kMaxRows = 1048576;  // the format's own limits
constexpr int kMaxColumns = 16384;
// Rows between two estimates of a sheet's size.
constexpr int kEstimateEvery = 1024;
// Bounds no real workbook comes near, which keep what is held of its parts small: a sheet's
// rows are read one at a time, the other parts' contents are held. A register of a million
// persons written by Excel has some five million shared strings of sixty million characters;
// at the bounds the table takes 160 MB.
constexpr qsizetype kMaxSharedStrings = qsizetype(1) << 23;
constexpr qsizetype kMaxSharedCharacters = qsizetype(1) << 26;
constexpr qsizetype kMaxSheets = 65536;
constexpr qsizetype kMaxRelationships = 65536;
constexpr qsizetype kMaxStyles = 1 << 20;
// Escapes (_xHHHH_) take seven characters for one: this much of an item's text is enough for
// the part that is kept.
constexpr qsizetype kRawTextKept = qsizetype(7) * (kMaxCellText + 1);
// The same in a worksheet's UTF-8 bytes.
constexpr qsizetype kRawBytesKept = 4 * kRawTextKept;

[[noreturn]] void damaged(const char* detail) {
  throw WorkbookError(WorkbookError::Reason::Damaged, detail);
}

// limit: what is too much, in words for the clerk.
[[noreturn]] void tooLarge(const char* limit) {
  throw WorkbookError(WorkbookError::Reason::TooLarge, limit);
}

// One part of the container read as it is asked for.
class PartDevice : public QIODevice {
 public:
  explicit PartDevice(zip_file_t* file) : file_(file) { open(QIODevice::ReadOnly); }
  ~PartDevice() override { zip_fclose(file_); }
  bool isSequential() const override { return true; }
  bool failed() const { return failed_; }

 protected:
  qint64 readData(char* data, qint64 size) override {
    const zip_int64_t got = zip_fread(file_, data, zip_uint64_t(size));
    if (got < 0) {
      failed_ = true;  // a bad checksum or compressed data that does not decode
      return -1;
    }
    return got;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  zip_file_t* file_;
  bool failed_ = false;
};

// Bytes a part holds once inflated; 0 when the container does not say.
qint64 uncompressedSize(zip* archive, const QString& name) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive, name.toUtf8().constData(), ZIP_FL_NOCASE, &stat) != 0 ||
      !(stat.valid & ZIP_STAT_SIZE))
    return 0;
  return qint64(
      std::min<zip_uint64_t>(stat.size, zip_uint64_t(std::numeric_limits<qint64>::max())));
}

zip_file_t* openPart(zip* archive, const QString& name) {
  const QByteArray utf8 = name.toUtf8();
  const zip_int64_t index = zip_name_locate(archive, utf8.constData(), ZIP_FL_NOCASE);
  if (index < 0) return nullptr;
  zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
  if (!file) damaged("part cannot be opened");
  return file;
}

// Texts keep characters XML cannot hold as _xHHHH_.
QString unescaped(QString text) {
  if (!text.contains(u"_x")) return text;
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' &&
        text.at(i + 6) == u'_') {
      // Four hexadecimal digits exactly: "_x 41 _" or "_x+041_" are texts as they stand.
      const QStringView digits = QStringView(text).mid(i + 2, 4);
      const bool ok = std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
      });
      const uint code = ok ? digits.toUInt(nullptr, 16) : 0;
      if (ok) {
        result += QChar(char16_t(code));
        i += 6;
        continue;
      }
    }
    result += text.at(i);
  }
  return result;
}

// A cell's text as the sheet holds it, to one character more than a cell holds.
QString cellText(const QByteArray& value) {
  QString text = unescaped(QString::fromUtf8(value));
  if (text.size() > kMaxCellText + 1) text.truncate(kMaxCellText + 1);
  return text;
}

// A time of day as ISO 8601 writes it (10:10:10, 10:10:10.5), and as a t="d" cell holds one.
bool isTimeOfDay(const QByteArray& value) {
  return QTime::fromString(QString::fromLatin1(value.trimmed()), Qt::ISODateWithMs).isValid();
}

struct Relationship {
  QString type;
  QString target;
};

// The folder of a part ("xl/" for "xl/workbook.xml").
QString folderOf(const QString& part) {
  const qsizetype slash = part.lastIndexOf(u'/');
  return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship's target as a part name: relative to the source part's folder unless it
// starts at the root.
QString resolved(const QString& folder, const QString& target) {
  QStringList parts;
  const QString path = target.startsWith(u'/') ? target.mid(1) : folder + target;
  for (const QString& piece : path.split(u'/', Qt::SkipEmptyParts)) {
    if (piece == u"..") {
      if (!parts.isEmpty()) parts.removeLast();
    } else if (piece != u".") {
      parts << piece;
    }
  }
  return parts.join(u'/');
}

// The relationships of a part, by id.
QHash<QString, Relationship> relationships(zip* archive, const QString& relsPart,
                                           const QString& folder) {
  QHash<QString, Relationship> found;
  XlsxPart xml(archive, relsPart);
  while (xml.nextElement()) {
    if (!xml.isStart() || xml.name() != u"Relationship") continue;
    if (found.size() >= kMaxRelationships) tooLarge("关系多于65,536条");
    const QXmlStreamAttributes attributes = xml.attributes();
    if (attributes.value(QLatin1String("TargetMode")) == u"External") continue;
    found.insert(attributes.value(QLatin1String("Id")).toString(),
                 {attributes.value(QLatin1String("Type")).toString(),
                  resolved(folder, attributes.value(QLatin1String("Target")).toString())});
  }
  return found;
}

QString partOfType(const QHash<QString, Relationship>& rels, QStringView type) {
  for (const Relationship& rel : rels)
    if (rel.type.endsWith(type)) return rel.target;
  return {};
}

QString relsOf(const QString& part) {
  return folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) +
         QStringLiteral(".rels");
}

// A cell reference's column (0 = A) and row (0 = the first), or -1 for a part that is missing.
std::pair<int, int> cellPosition(QStringView ref) {
  int column = 0;
  qsizetype i = 0;
  for (; i < ref.size() && ref.at(i).isLetter(); ++i) {
    column = column * 26 + (ref.at(i).toUpper().unicode() - u'A' + 1);
    if (column > kMaxColumns) return {-1, -1};
  }
  bool ok = false;
  const int row = ref.mid(i).toInt(&ok);
  return {i > 0 ? column - 1 : -1, ok ? row - 1 : -1};
}

// The column of a cell reference (A1, BC12); -1 when it has no letters or too many.
int referenceColumn(QByteArrayView ref) {
  int column = 0;
  qsizetype i = 0;
  for (; i < ref.size(); ++i) {
    const char c = ref.at(i);
    int letter = 0;
    if (c >= 'A' && c <= 'Z')
      letter = c - 'A' + 1;
    else if (c >= 'a' && c <= 'z')
      letter = c - 'a' + 1;
    else
      break;
    column = column * 26 + letter;
    if (column > kMaxColumns) return -1;
  }
  return i > 0 ? column - 1 : -1;
}

bool isTrue(QStringView value) {
  return value == u"1" || value == u"true";
}

}  // namespace

XlsxWorkbook::XlsxWorkbook(QByteArray file) : file_(std::move(file)) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source =
      zip_source_buffer_create(file_.constData(), zip_uint64_t(file_.size()), 0, &error);
  zip_error_fini(&error);
  open(source);
}

XlsxWorkbook::XlsxWorkbook(const QString& path) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, &error);
  zip_error_fini(&error);
  open(source);
}

void XlsxWorkbook::open(zip_source* source) {
  if (source) {
    zip_error_t error;
    zip_error_init(&error);
    zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!zip_) zip_source_free(source);
  }
  if (!zip_) damaged("not a zip container");
  try {
    requireUniqueNames();
    const QString workbook = workbookPart();
    readWorkbook(workbook);
    const QHash<QString, Relationship> rels =
        relationships(zip_, relsOf(workbook), folderOf(workbook));
    for (SheetEntry& sheet : sheets_) sheet.part = rels.value(sheet.part).target;
    readSharedStrings(partOfType(rels, u"/sharedStrings"));
    readStyles(partOfType(rels, u"/styles"));
  } catch (...) {
    zip_discard(zip_);
    throw;
  }
}

XlsxWorkbook::~XlsxWorkbook() {
  zip_discard(zip_);
}

bool XlsxWorkbook::hasSignature(const QByteArray& file) {
  return file.startsWith("PK\x03\x04") || file.startsWith("PK\x05\x06");
}

// Parts are found by name, letter case ignored; of two entries under one name readers take
// either, so no reading of such a container can be trusted.
void XlsxWorkbook::requireUniqueNames() const {
  const zip_int64_t count = zip_get_num_entries(zip_, 0);
  QSet<QByteArray> names;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip_, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    if (!name) damaged("entry without a name");
    const QByteArray folded = QByteArray(name).toLower();
    if (names.contains(folded)) damaged("two entries of one name");
    names.insert(folded);
  }
}

QString XlsxWorkbook::workbookPart() const {
  const QString package = QStringLiteral("_rels/.rels");
  if (zip_name_locate(zip_, package.toUtf8().constData(), ZIP_FL_NOCASE) < 0)
    damaged("no package relationships");
  const QString main = partOfType(relationships(zip_, package, {}), u"/officeDocument");
  if (!main.isEmpty()) return main;
  return QStringLiteral("xl/workbook.xml");
}

void XlsxWorkbook::readWorkbook(const QString& path) {
  XlsxPart xml(zip_, path);
  bool found = false;
  while (xml.nextElement()) {
    if (!xml.isStart()) continue;
    found = true;
    // Only the workbook's own elements count: Excel 2013 and later add an x15:workbookPr in an
    // extension, which says nothing of dates.
    if (!xml.inMainNamespace()) continue;
    const QXmlStreamAttributes attributes = xml.attributes();
    if (xml.depth() == 2 && xml.name() == u"workbookPr") {
      dates1904_ = isTrue(attributes.value(QLatin1String("date1904")));
    } else if (xml.depth() == 3 && xml.name() == u"sheet") {
      if (sheets_.size() >= kMaxSheets) tooLarge("工作表多于65,536张");
      QString id;
      for (const QXmlStreamAttribute& attribute : attributes)
        if (attribute.name() == u"id") id = attribute.value().toString();
      sheets_.append(SheetEntry{attributes.value(QLatin1String("name")).toString(), id});
    }
  }
  if (!found) throw WorkbookError(WorkbookError::Reason::NotAWorkbook, "no workbook part");
}

void XlsxWorkbook::readSharedStrings(const QString& path) {
  XlsxPart xml(zip_, path);
  stringStarts_ = {0};
  while (xml.nextElement()) {
    if (!xml.isStart() || xml.name() != u"si") continue;
    if (stringStarts_.size() > kMaxSharedStrings) tooLarge("共享文字多于8,388,608条");
    qsizetype length = 0;
    QString text = unescaped(xml.itemText(kRawTextKept, &length));
    // A longer text is kept to one character more than a cell holds: it is refused anyway.
    if (text.size() > kMaxCellText + 1) text.truncate(kMaxCellText + 1);
    if (strings_.size() + text.size() > kMaxSharedCharacters)
      tooLarge("共享文字合计多于67,108,864个字符");
    strings_ += text;
    stringStarts_.append(quint32(strings_.size()));
  }
}

void XlsxWorkbook::readStyles(const QString& path) {
  XlsxPart xml(zip_, path);
  QHash<int, QString> formats;
  QList<int> styleFormats;
  bool inFormats = false;
  bool inCellStyles = false;
  while (xml.nextElement()) {
    // Number formats and cell formats are the style sheet's own children: a conditional
    // format's <dxf> has a <numFmt> of its own, which reuses the ids and applies only while
    // its rule holds.
    if (!xml.isStart()) {
      if (xml.depth() == 1) inFormats = inCellStyles = false;
      continue;
    }
    if (!xml.inMainNamespace()) continue;
    if (xml.depth() == 2) {
      inFormats = xml.name() == u"numFmts";
      inCellStyles = xml.name() == u"cellXfs";
    } else if (xml.depth() == 3) {
      const QXmlStreamAttributes attributes = xml.attributes();
      if (inFormats && xml.name() == u"numFmt") {
        if (formats.size() >= kMaxStyles) tooLarge("数字格式多于1,048,576种");
        formats.insert(attributes.value(QLatin1String("numFmtId")).toInt(),
                       attributes.value(QLatin1String("formatCode")).toString());
      } else if (inCellStyles && xml.name() == u"xf") {
        if (styleFormats.size() >= kMaxStyles) tooLarge("单元格格式多于1,048,576种");
        styleFormats.append(attributes.value(QLatin1String("numFmtId")).toInt());
      }
    }
  }
  dateStyles_.reserve(styleFormats.size());
  for (int id : styleFormats) {
    const auto custom = formats.constFind(id);
    dateStyles_.append(custom != formats.constEnd()
                           ? CellNumbers::formatShowsDate(custom.value())
                           : id >= 0 && id <= 0xFFFF && CellNumbers::isBuiltInDate(quint16(id)));
  }
}

QString XlsxWorkbook::sharedString(qsizetype index) const {
  const quint32 start = stringStarts_.at(index);
  return QString(strings_.constData() + start, qsizetype(stringStarts_.at(index + 1) - start));
}

QStringList XlsxWorkbook::sheetNames() const {
  QStringList names;
  for (const SheetEntry& sheet : sheets_) names << sheet.name;
  return names;
}

int XlsxWorkbook::findSheet(const QString& name) const {
  for (int i = 0; i < sheets_.size(); ++i)
    if (sheets_.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

SheetCell XlsxWorkbook::numberCell(const QByteArray& value, int style) const {
  bool ok = false;
  const double number = value.trimmed().toDouble(&ok);
  if (!ok) damaged("number cell without a number");
  if (style >= 0 && style < dateStyles_.size() && dateStyles_.at(style)) {
    // A time of day alone under a date format: no day is to be made of it.
    const QString time = CellNumbers::timeOfDay(number);
    if (!time.isNull()) return SheetCell{SheetCell::Kind::Text, time, {}};
    const QDate date = CellNumbers::serialDate(number, dates1904_);
    if (date.isValid()) return SheetCell{SheetCell::Kind::Date, dateText(date), date};
  }
  return SheetCell{SheetCell::Kind::Number, CellNumbers::decimalText(number), {}};
}

SheetStreamEnd XlsxWorkbook::streamSheet(int index, const std::function<void(SheetRow&&)>& row,
                                         const std::function<void(int)>& declaredRows,
                                         int keptColumns) const {
  using Token = SheetXmlScanner::Token;
  using Element = SheetXmlScanner::Element;
  using Name = SheetXmlScanner::AttributeName;
  SheetStreamEnd end;
  zip_file_t* file = openPart(zip_, sheets_.at(index).part);
  if (!file) damaged("worksheet part missing");
  PartDevice device(file);
  qint64 consumed = 0;
  SheetXmlScanner xml([&](char* data, qint64 size) {
    const qint64 got = device.read(data, size);
    consumed += std::max<qint64>(got, 0);
    return got;
  });
  // A sheet that does not say how many rows it spans (streaming writers leave it out) gets an
  // estimate from the part's size and the rows read so far, renewed as it is read, so that a
  // progress bar has a total to move towards.
  bool declared = false;
  const qint64 partSize = declaredRows ? uncompressedSize(zip_, sheets_.at(index).part) : 0;
  const auto estimate = [&](int rowsRead) {
    if (declared || partSize <= 0 || consumed <= 0 || rowsRead <= 0 ||
        rowsRead % kEstimateEvery != 0)
      return;
    declaredRows(int(std::min<qint64>(kMaxRows, qint64(rowsRead) * partSize / consumed)));
  };

  SheetRow current;
  int extent = 0;  // one past the current row's rightmost value, kept or not
  int lastRow = -1;
  int nextRow = 0;
  int nextColumn = 0;
  // The cell being read.
  int column = 0;
  int style = 0;
  enum class Type { Number, Shared, Text, Boolean, Error, Date } type = Type::Number;
  QByteArray value;
  bool hasValue = false;
  bool hasInline = false;
  bool inValue = false;
  bool inInline = false;
  bool inInlineText = false;
  int phonetic = 0;
  QByteArrayView attribute;

  auto finishRow = [&] {
    while (!current.cells.isEmpty() && current.cells.last().isEmpty()) current.cells.removeLast();
    extent = std::max(extent, int(current.cells.size()));
    if (extent == 0) return;
    if (current.index <= lastRow) end.inOrder = false;
    lastRow = current.index;
    end.columnCount = std::max(end.columnCount, extent);
    extent = 0;
    row(std::move(current));
  };
  auto cellOf = [&]() -> SheetCell {
    if (hasInline) return SheetCell{SheetCell::Kind::Text, cellText(value), {}};
    if (!hasValue) return {};
    // openpyxl writes <v></v> after every formula it saves: no value is an empty cell.
    if (type != Type::Text && value.trimmed().isEmpty()) return {};
    switch (type) {
      case Type::Shared: {
        bool ok = false;
        const int at = value.trimmed().toInt(&ok);
        if (!ok || at < 0 || at >= stringStarts_.size() - 1) damaged("no such shared string");
        return SheetCell{SheetCell::Kind::Text, sharedString(at), {}};
      }
      case Type::Text:
        return SheetCell{SheetCell::Kind::Text, cellText(value), {}};
      case Type::Boolean:
        return SheetCell{SheetCell::Kind::Boolean,
                         isTrue(QString::fromLatin1(value.trimmed())) ? QStringLiteral("TRUE")
                                                                      : QStringLiteral("FALSE"),
                         {}};
      case Type::Error:
        return SheetCell{SheetCell::Kind::Error, QString::fromUtf8(value.trimmed()), {}};
      case Type::Date: {
        const QDate date =
            QDate::fromString(QString::fromLatin1(value.trimmed().left(10)), Qt::ISODate);
        // A time of day alone is no day: it stays the text it is.
        if (!date.isValid() && isTimeOfDay(value))
          return SheetCell{SheetCell::Kind::Text, QString::fromLatin1(value.trimmed()), {}};
        if (!date.isValid()) damaged("date cell without a date");
        return SheetCell{SheetCell::Kind::Date, dateText(date), date};
      }
      case Type::Number:
        break;
    }
    return numberCell(value, style);
  };

  Token token;
  while (xml.next(token)) {
    if (token.kind == Token::Kind::Text) {
      // A text longer than a cell holds is kept only so far as to show that it is.
      if ((inValue || (inInlineText && phonetic == 0)) && value.size() < kRawBytesKept)
        value.append(token.text.first(std::min(token.text.size(), kRawBytesKept - value.size())));
      continue;
    }
    const Element element = token.element;
    if (token.kind == Token::Kind::Start) {
      if (element == Element::Cell) {
        column = nextColumn;
        if (token.attribute(Name::R, &attribute)) column = referenceColumn(attribute);
        if (column < 0 || column >= kMaxColumns) damaged("cell reference out of range");
        nextColumn = column + 1;
        type = Type::Number;
        if (token.attribute(Name::T, &attribute)) {
          if (attribute == "s")
            type = Type::Shared;
          else if (attribute == "str" || attribute == "inlineStr")
            type = Type::Text;
          else if (attribute == "b")
            type = Type::Boolean;
          else if (attribute == "e")
            type = Type::Error;
          else if (attribute == "d")
            type = Type::Date;
        }
        style = token.attribute(Name::S, &attribute) ? attribute.toInt() : 0;
        hasValue = hasInline = false;
        value.resize(0);
        if (token.selfClosing) continue;
      } else if (element == Element::Value && !inInline) {
        value.resize(0);
        hasValue = true;
        inValue = !token.selfClosing;
      } else if (element == Element::InlineString) {
        value.resize(0);
        hasInline = true;
        inInline = !token.selfClosing;
      } else if (element == Element::Text && inInline) {
        inInlineText = !token.selfClosing;
      } else if (element == Element::Phonetic && inInline && !token.selfClosing) {
        ++phonetic;
      } else if (element == Element::Row) {
        int at = nextRow;
        if (token.attribute(Name::R, &attribute)) {
          bool ok = false;
          at = attribute.toInt(&ok) - 1;
          if (!ok) damaged("row number not a number");
        }
        if (at < 0 || at >= kMaxRows) damaged("row number out of range");
        estimate(at);
        finishRow();
        current = SheetRow{at, {}};
        nextRow = at + 1;
        nextColumn = 0;
        if (token.selfClosing) current = SheetRow{};
      } else if (element == Element::Dimension) {
        if (declaredRows && token.attribute(Name::Ref, &attribute)) {
          const qsizetype colon = attribute.indexOf(':');
          const int last =
              cellPosition(QString::fromLatin1(colon < 0 ? attribute : attribute.sliced(colon + 1)))
                  .second;
          if (last >= 0) {
            declaredRows(last + 1);
            declared = true;
          }
        }
      }
      if (!token.selfClosing || element != Element::Cell) continue;
    }
    // An end tag, or a start tag that is its own end.
    if (element == Element::Value) {
      inValue = false;
    } else if (element == Element::Text) {
      inInlineText = false;
    } else if (element == Element::Phonetic) {
      if (phonetic > 0) --phonetic;
    } else if (element == Element::InlineString) {
      inInline = inInlineText = false;
      phonetic = 0;
    } else if (element == Element::Cell) {
      SheetCell cell = cellOf();
      if (cell.isEmpty()) continue;
      if (column >= keptColumns) {
        extent = std::max(extent, column + 1);
      } else {
        if (current.cells.size() <= column) current.cells.resize(column + 1);
        current.cells[column] = std::move(cell);
      }
    } else if (element == Element::Row) {
      finishRow();
      current = SheetRow{};
    }
  }
  if (device.failed()) damaged("worksheet does not decompress");
  finishRow();
  return end;
}

QString XlsxWorkbook::dateText(const QDate& date) const {
  return dateTexts_.text(date);
}
