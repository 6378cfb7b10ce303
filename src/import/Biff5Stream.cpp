#include "import/Biff5Stream.h"

#include <QHash>
#include <QList>
#include <QtEndian>

#include "import/CodePage.h"
#include "import/WorkbookError.h"

namespace {

enum Record : quint16 {
  kEof = 0x000A,
  kFilePass = 0x002F,
  kFont = 0x0031,
  kCodePage = 0x0042,
  kBoundSheet = 0x0085,
  kRString = 0x00D6,
  kDimensions = 0x0200,
  kLabel = 0x0204,
  kString = 0x0207,
  kFormat = 0x041E,
  kBof = 0x0809,
};

constexpr quint32 kNowhere = 0xFFFFFFFF;

[[noreturn]] void damaged(const char* detail) {
  throw WorkbookError(WorkbookError::Reason::Damaged, detail);
}

quint16 u16(const char* p) {
  return qFromLittleEndian<quint16>(p);
}

void put16(QByteArray& out, quint16 value) {
  char bytes[2];
  qToLittleEndian(value, bytes);
  out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

class Writer {
 public:
  Writer(const QByteArray& in, const CodePage& codePage) : in_(in), codePage_(codePage) {}

  QByteArray run() {
    out_.reserve(in_.size() * 2);
    qsizetype at = 0;
    while (at + 4 <= in_.size()) {
      const quint16 type = u16(in_.constData() + at);
      const int size = u16(in_.constData() + at + 2);
      if (at + 4 + size > in_.size()) break;  // left as it is, for the reader to refuse
      moved_.insert(quint32(at), quint32(out_.size()));
      rewrite(type, in_.constData() + at + 4, size);
      at += 4 + size;
    }
    out_.append(in_.constData() + at, in_.size() - at);
    for (const auto& [field, offset] : sheetOffsets_)
      qToLittleEndian(moved_.value(offset, kNowhere), out_.data() + field);
    return out_;
  }

 private:
  void rewrite(quint16 type, const char* p, int size) {
    switch (type) {
      case kBof:
        if (size >= 2 && u16(p) == 0x0500) {
          begin(kBof);
          put16(out_, 0x0600);
          out_.append(p + 2, size - 2);
          return end();
        }
        break;
      case kLabel:
      case kRString:
        // Rich texts lose their font runs: a LABEL keeps what the import reads.
        if (size >= 8) {
          begin(kLabel);
          out_.append(p, 6);
          text(p + 6, size - 6, 2);
          return end();
        }
        break;
      case kString:
        if (size >= 2) {
          begin(kString);
          text(p, size, 2);
          return end();
        }
        break;
      case kFormat:
        if (size >= 3) {
          begin(kFormat);
          out_.append(p, 2);
          text(p + 2, size - 2, 1, 2);
          return end();
        }
        break;
      case kBoundSheet:
        if (size >= 7) {
          begin(kBoundSheet);
          sheetOffsets_.append({out_.size(), qFromLittleEndian<quint32>(p)});
          out_.append(p, 6);
          text(p + 6, size - 6, 1);
          return end();
        }
        break;
      case kDimensions:
        if (size >= 8) {
          begin(kDimensions);
          put32(out_, u16(p));
          put32(out_, u16(p + 2));
          put16(out_, u16(p + 4));
          put16(out_, u16(p + 6));
          put16(out_, 0);
          return end();
        }
        break;
      default:
        break;
    }
    begin(type);
    out_.append(p, size);
    end();
  }

  void begin(quint16 type) {
    start_ = out_.size();
    put16(out_, type);
    put16(out_, 0);
  }
  void end() {
    const qsizetype size = out_.size() - start_ - 4;
    if (size > 0xFFFF) damaged("record too long");
    qToLittleEndian(quint16(size), out_.data() + start_ + 2);
  }

  // An 8-bit text after its length of lengthBytes, written as the same length (in UTF-16
  // units, written in outLengthBytes, by default as wide) followed by the UTF-16 flag.
  void text(const char* p, int size, int lengthBytes, int outLengthBytes = 0) {
    if (outLengthBytes == 0) outLengthBytes = lengthBytes;
    if (size < lengthBytes) damaged("string cut short");
    const int count = lengthBytes == 1 ? quint8(p[0]) : u16(p);
    if (lengthBytes + count > size) damaged("string cut short");
    const QString decoded = codePage_.decode(p + lengthBytes, count);
    if (decoded.size() > (outLengthBytes == 1 ? 0xFF : 0xFFFF)) damaged("string too long");
    if (outLengthBytes == 1)
      out_.append(char(decoded.size()));
    else
      put16(out_, quint16(decoded.size()));
    out_.append(char(1));
    for (QChar c : decoded) put16(out_, c.unicode());
  }

  const QByteArray& in_;
  const CodePage& codePage_;
  QByteArray out_;
  qsizetype start_ = 0;
  QHash<quint32, quint32> moved_;  // where each record now starts
  QList<std::pair<qsizetype, quint32>> sheetOffsets_;
};

// The Windows code page of a font's character set (the byte Windows' LOGFONT calls lfCharSet);
// 0 for the sets that say nothing about the texts (ANSI, default, symbol, OEM, Mac).
quint16 charsetCodePage(quint8 charset) {
  switch (charset) {
    case 128:
      return 932;  // Shift JIS
    case 129:
      return 949;  // Hangul
    case 130:
      return 1361;  // Johab
    case 134:
      return 936;  // GB2312
    case 136:
      return 950;  // Big5
    case 161:
      return 1253;  // Greek
    case 162:
      return 1254;  // Turkish
    case 163:
      return 1258;  // Vietnamese
    case 177:
      return 1255;  // Hebrew
    case 178:
      return 1256;  // Arabic
    case 186:
      return 1257;  // Baltic
    case 204:
      return 1251;  // Cyrillic
    case 222:
      return 874;  // Thai
    case 238:
      return 1250;  // Central European
    default:
      return 0;
  }
}

// The code page of the workbook globals (the records before the first EOF): its CODEPAGE, or
// where a writer left that out, the character set of its fonts (the first one that names a
// script), else 1252. A password hides the records after FILEPASS, CODEPAGE among them.
quint16 codePageOf(const QByteArray& stream) {
  quint16 fromFonts = 0;
  for (qsizetype at = 0; at + 4 <= stream.size();) {
    const quint16 type = u16(stream.constData() + at);
    const int size = u16(stream.constData() + at + 2);
    const char* p = stream.constData() + at + 4;
    if (at + 4 + size > stream.size() || type == kEof) break;
    if (type == kFilePass)
      throw WorkbookError(WorkbookError::Reason::Encrypted, "password protected");
    if (type == kCodePage && size >= 2) return u16(p);
    if (type == kFont && size >= 13 && fromFonts == 0) fromFonts = charsetCodePage(quint8(p[12]));
    at += 4 + size;
  }
  return fromFonts != 0 ? fromFonts : 1252;
}

}  // namespace

QByteArray Biff5Stream::toBiff8(const QByteArray& stream) {
  const CodePage codePage(codePageOf(stream));
  return Writer(stream, codePage).run();
}
