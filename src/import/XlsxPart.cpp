#include "import/XlsxPart.h"

#include <zip.h>

#include <algorithm>

#include "import/WorkbookError.h"

namespace {

// Writers nest a part's elements a dozen deep at most; libxml2 holds worksheets to the same
// bound.
constexpr int kMaxDepth = 256;
constexpr qint64 kChunk = 1 << 16;

[[noreturn]] void damaged(const char* detail) {
  throw WorkbookError(WorkbookError::Reason::Damaged, detail);
}

}  // namespace

// The part's inflated bytes, a chunk at a time.
class XlsxPart::Device {
 public:
  explicit Device(zip_file_t* file) : file_(file) {}
  ~Device() { zip_fclose(file_); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // The next chunk; empty at the part's end.
  QByteArray read() {
    QByteArray chunk(kChunk, Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file_, chunk.data(), zip_uint64_t(chunk.size()));
    // A bad checksum or compressed data that does not decode.
    if (got < 0) damaged("part does not decompress");
    chunk.truncate(qsizetype(got));
    return chunk;
  }

 private:
  zip_file_t* file_;
};

XlsxPart::XlsxPart(zip* archive, const QString& name) {
  if (name.isEmpty()) return;
  const QByteArray utf8 = name.toUtf8();
  const zip_int64_t index = zip_name_locate(archive, utf8.constData(), ZIP_FL_NOCASE);
  if (index < 0) return;
  zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
  if (!file) damaged("part cannot be opened");
  device_ = std::make_unique<Device>(file);
}

XlsxPart::~XlsxPart() = default;

bool XlsxPart::next() {
  if (!device_) return false;
  while (true) {
    switch (xml_.readNext()) {
      case QXmlStreamReader::DTD:
        // Refusing the document type refuses its entity definitions, and with them texts
        // that grow a thousandfold at each reference.
        damaged("document type in a part");
      case QXmlStreamReader::StartElement:
        if (++depth_ > kMaxDepth) damaged("elements nested too deep");
        if (depth_ == 1) mainNamespace_ = xml_.namespaceUri().toString();
        return true;
      case QXmlStreamReader::EndElement:
        if (--depth_ == 0) closed_ = true;
        return true;
      case QXmlStreamReader::EndDocument:
        return false;
      case QXmlStreamReader::Invalid:
        if (xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError) damaged("not XML");
        if (ended_) {
          // A part without a byte reads as one without elements; after the root's end tag the
          // reader waits for more only in case a comment follows.
          if (!started_ || closed_) return false;
          damaged("part cut short");
        }
        {
          const QByteArray chunk = device_->read();
          if (chunk.isEmpty())
            ended_ = true;
          else
            started_ = true;
          xml_.addData(chunk);
        }
        continue;
      default:
        return true;
    }
  }
}

bool XlsxPart::nextElement() {
  while (next())
    if (xml_.isStartElement() || xml_.isEndElement()) return true;
  return false;
}

QString XlsxPart::itemText(qsizetype limit, qsizetype* length) {
  QString text;
  qsizetype total = 0;
  const int item = depth_;
  int phonetic = 0;    // the depth of the phonetic guide read, 0 outside one
  int characters = 0;  // the depth of the <t> read, 0 outside one
  while (next()) {
    if (xml_.isStartElement()) {
      if (phonetic == 0 && xml_.name() == u"rPh")
        phonetic = depth_;
      else if (phonetic == 0 && characters == 0 && xml_.name() == u"t")
        characters = depth_;
    } else if (xml_.isEndElement()) {
      if (depth_ < item) break;
      if (depth_ < characters) characters = 0;
      if (depth_ < phonetic) phonetic = 0;
    } else if (xml_.isCharacters() && characters > 0 && phonetic == 0) {
      const QStringView piece = xml_.text();
      total += piece.size();
      if (text.size() < limit) text += piece.first(std::min(piece.size(), limit - text.size()));
    }
  }
  *length = total;
  return text;
}
