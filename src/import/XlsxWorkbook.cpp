#include "import/XlsxWorkbook.h"

#include <zip.h>

#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>
#include <algorithm>
#include <limits>
#include <utility>

#include "import/CellNumbers.h"
#include "import/SheetXmlScanner.h"
#include "import/WorkbookError.h"

namespace {

constexpr int kMaxRows = 1048576;  // the format's own limits
constexpr int kMaxColumns = 16384;
// Rows between two estimates of a sheet's size.
constexpr int kEstimateEvery = 1024;
// Parts besides the worksheets are read whole; none of a real workbook comes near this.
constexpr zip_uint64_t kMaxPart = zip_uint64_t(1) << 30;

[[noreturn]] void damaged(const char* detail) {
  throw WorkbookError(WorkbookError::Reason::Damaged, detail);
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

// The local name of the element or attribute, with or without a namespace prefix.
bool is(QStringView name, QStringView wanted) {
  return name == wanted;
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

// The text of a string item (<si> or <is>): its <t>, or the <t> of each rich text run;
// phonetic guides (<rPh>) are not part of it. The reader stands on the item's start.
QString itemText(QXmlStreamReader& xml) {
  QString text;
  int phonetic = 0;
  int depth = 1;
  while (depth > 0 && !xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::StartElement:
        ++depth;
        if (is(xml.name(), u"rPh")) {
          ++phonetic;
        } else if (is(xml.name(), u"t") && phonetic == 0) {
          text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
          --depth;
        }
        break;
      case QXmlStreamReader::EndElement:
        --depth;
        if (is(xml.name(), u"rPh")) --phonetic;
        break;
      default:
        break;
    }
  }
  return unescaped(std::move(text));
}

void requireWellFormed(const QXmlStreamReader& xml, const PartDevice* device = nullptr) {
  if (xml.hasError() || (device && device->failed())) damaged("part is not well-formed XML");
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
QHash<QString, Relationship> relationships(const QByteArray& xmlText, const QString& folder) {
  QHash<QString, Relationship> found;
  QXmlStreamReader xml(xmlText);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || !is(xml.name(), u"Relationship"))
      continue;
    const QXmlStreamAttributes attributes = xml.attributes();
    if (attributes.value(QLatin1String("TargetMode")) == u"External") continue;
    found.insert(attributes.value(QLatin1String("Id")).toString(),
                 {attributes.value(QLatin1String("Type")).toString(),
                  resolved(folder, attributes.value(QLatin1String("Target")).toString())});
  }
  requireWellFormed(xml);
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
    const QString workbook = workbookPart();
    readWorkbook(workbook);
    const QHash<QString, Relationship> rels =
        relationships(part(relsOf(workbook)), folderOf(workbook));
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

QByteArray XlsxWorkbook::part(const QString& name) const {
  if (name.isEmpty()) return {};
  zip_file_t* file = openPart(zip_, name);
  if (!file) return {};
  PartDevice device(file);
  zip_stat_t stat;
  QByteArray bytes;
  const QByteArray utf8 = name.toUtf8();
  if (zip_stat(zip_, utf8.constData(), ZIP_FL_NOCASE, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
    if (stat.size > kMaxPart) damaged("part too large");
    bytes.reserve(qsizetype(stat.size));
  }
  char buffer[65536];
  while (true) {
    const qint64 got = device.read(buffer, sizeof buffer);
    if (got < 0) damaged("part does not decompress");
    if (got == 0) break;
    if (zip_uint64_t(bytes.size() + got) > kMaxPart) damaged("part too large");
    bytes.append(buffer, got);
  }
  return bytes;
}

QString XlsxWorkbook::workbookPart() const {
  const QString main =
      partOfType(relationships(part(QStringLiteral("_rels/.rels")), {}), u"/officeDocument");
  if (!main.isEmpty()) return main;
  return QStringLiteral("xl/workbook.xml");
}

void XlsxWorkbook::readWorkbook(const QString& path) {
  const QByteArray text = part(path);
  if (text.isEmpty()) throw WorkbookError(WorkbookError::Reason::NotAWorkbook, "no workbook part");
  QXmlStreamReader xml(text);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QXmlStreamAttributes attributes = xml.attributes();
    if (is(xml.name(), u"workbookPr")) {
      dates1904_ = isTrue(attributes.value(QLatin1String("date1904")));
    } else if (is(xml.name(), u"sheet")) {
      QString id;
      for (const QXmlStreamAttribute& attribute : attributes)
        if (attribute.name() == u"id") id = attribute.value().toString();
      sheets_.append(SheetEntry{attributes.value(QLatin1String("name")).toString(), id});
    }
  }
  requireWellFormed(xml);
}

void XlsxWorkbook::readSharedStrings(const QString& path) {
  const QByteArray text = part(path);
  if (text.isEmpty()) return;
  QXmlStreamReader xml(text);
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && is(xml.name(), u"si"))
      strings_.append(itemText(xml));
  }
  requireWellFormed(xml);
}

void XlsxWorkbook::readStyles(const QString& path) {
  const QByteArray text = part(path);
  if (text.isEmpty()) return;
  QHash<int, QString> formats;
  QList<int> styleFormats;
  bool inCellStyles = false;
  QXmlStreamReader xml(text);
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::EndElement && is(xml.name(), u"cellXfs")) inCellStyles = false;
    if (token != QXmlStreamReader::StartElement) continue;
    const QXmlStreamAttributes attributes = xml.attributes();
    if (is(xml.name(), u"numFmt")) {
      formats.insert(attributes.value(QLatin1String("numFmtId")).toInt(),
                     attributes.value(QLatin1String("formatCode")).toString());
    } else if (is(xml.name(), u"cellXfs")) {
      inCellStyles = true;
    } else if (inCellStyles && is(xml.name(), u"xf")) {
      styleFormats.append(attributes.value(QLatin1String("numFmtId")).toInt());
    }
  }
  requireWellFormed(xml);
  dateStyles_.reserve(styleFormats.size());
  for (int id : styleFormats) {
    const auto custom = formats.constFind(id);
    dateStyles_.append(custom != formats.constEnd()
                           ? CellNumbers::formatShowsDate(custom.value())
                           : id >= 0 && id <= 0xFFFF && CellNumbers::isBuiltInDate(quint16(id)));
  }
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
    const QDate date = CellNumbers::serialDate(number, dates1904_);
    if (date.isValid()) return SheetCell{SheetCell::Kind::Date, dateText(date), date};
  }
  return SheetCell{SheetCell::Kind::Number, CellNumbers::decimalText(number), {}};
}

SheetStreamEnd XlsxWorkbook::streamSheet(int index, const std::function<void(SheetRow&&)>& row,
                                         const std::function<void(int)>& declaredRows) const {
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
    if (current.cells.isEmpty()) return;
    if (current.index <= lastRow) end.inOrder = false;
    lastRow = current.index;
    end.columnCount = std::max(end.columnCount, int(current.cells.size()));
    row(std::move(current));
  };
  auto cellOf = [&]() -> SheetCell {
    if (hasInline) return SheetCell{SheetCell::Kind::Text, unescaped(QString::fromUtf8(value)), {}};
    if (!hasValue) return {};
    switch (type) {
      case Type::Shared: {
        bool ok = false;
        const int at = value.trimmed().toInt(&ok);
        if (!ok || at < 0 || at >= strings_.size()) damaged("no such shared string");
        return SheetCell{SheetCell::Kind::Text, strings_.at(at), {}};
      }
      case Type::Text:
        return SheetCell{SheetCell::Kind::Text, unescaped(QString::fromUtf8(value)), {}};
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
      if (inValue || (inInlineText && phonetic == 0)) value.append(token.text);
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
      if (!cell.isEmpty()) {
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
