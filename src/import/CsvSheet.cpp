#include "import/CsvSheet.h"

#include <algorithm>
#include <optional>

#include "data/CsvFormulaGuard.h"
#include "import/CodePage.h"
#include "import/CsvError.h"

namespace CsvSheet {
namespace {

constexpr quint16 kGb18030 = 54936;
// A field of more bytes than this holds more characters than a cell, whatever its encoding.
constexpr qsizetype kMaxFieldBytes =
    qsizetype(CsvError::kMaxCellChars) * CsvError::kMaxBytesPerChar;

// The length of the UTF-8 sequence at s[i], or 0 when it is none.
int utf8Length(const unsigned char* s, qsizetype i, qsizetype size) {
  const unsigned char c = s[i];
  if (c < 0x80) return 1;
  int more = 0;
  unsigned int code = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    more = 1;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    more = 2;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    more = 3;
    code = c & 0x07;
  } else {
    return 0;
  }
  for (int k = 1; k <= more; ++k) {
    if (i + k >= size || (s[i + k] & 0xC0) != 0x80) return 0;
    code = code << 6 | (s[i + k] & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
      (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
    return 0;
  return more + 1;
}

struct Utf8Scan {
  qsizetype firstBad = -1;  // offset of the first byte outside a UTF-8 sequence
  qsizetype sequences = 0;  // sequences of two bytes or more
  qsizetype badBytes = 0;
};

Utf8Scan scanUtf8(const char* p, qsizetype size) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  Utf8Scan scan;
  for (qsizetype i = 0; i < size;) {
    const int length = utf8Length(s, i, size);
    if (length == 0) {
      if (scan.firstBad < 0) scan.firstBad = i;
      ++scan.badBytes;
      ++i;
      continue;
    }
    if (length > 1) ++scan.sequences;
    i += length;
  }
  return scan;
}

// The line (from 1) that holds the byte at offset: lines end at \n, \r\n or \r.
int lineOf(const char* p, qsizetype offset) {
  int line = 1;
  for (qsizetype i = 0; i < offset; ++i) {
    if (p[i] == '\n' || (p[i] == '\r' && (i + 1 >= offset || p[i + 1] != '\n'))) ++line;
  }
  return line;
}

// UTF-16 after its byte order mark, as UTF-8; a lone surrogate is refused by its line.
QByteArray fromUtf16(const char* p, qsizetype size, bool bigEndian) {
  if (size % 2 != 0) {
    // A unit cut in half at the end.
    const QByteArray whole = fromUtf16(p, size - 1, bigEndian);
    throw CsvError(CsvError::Problem::Undecodable, lineOf(whole.constData(), whole.size()));
  }
  QString text(size / 2, Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  for (qsizetype i = 0; i < size / 2; ++i) {
    const auto hi = quint8(p[2 * i + (bigEndian ? 0 : 1)]);
    const auto lo = quint8(p[2 * i + (bigEndian ? 1 : 0)]);
    out[i] = char16_t(hi << 8 | lo);
  }
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const bool paired =
        c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    if (paired) {
      ++i;
    } else if (c.isSurrogate()) {
      const QByteArray before = text.left(i).toUtf8();
      throw CsvError(CsvError::Problem::Undecodable, lineOf(before.constData(), before.size()));
    }
  }
  return text.toUtf8();
}

// The offset of the first byte that is no GB18030, or -1. Checked a part at a time, each
// ending at a line break, which no GB18030 character holds.
qsizetype firstBadGb18030(const CodePage& codePage, const char* p, qsizetype size) {
  constexpr qsizetype kPart = 1 << 20;
  for (qsizetype from = 0; from < size;) {
    qsizetype to = std::min(size, from + kPart);
    while (to < size && p[to - 1] != '\n') ++to;
    qsizetype bad = -1;
    codePage.decode(p + from, to - from, &bad);
    if (bad >= 0) return from + bad;
    from = to;
  }
  return -1;
}

// Whether tabs rather than commas separate the fields of the first record.
bool tabSeparated(const char* p, qsizetype size) {
  qsizetype tabs = 0;
  qsizetype commas = 0;
  bool quoted = false;
  for (qsizetype i = 0; i < size; ++i) {
    const char c = p[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      if (c == '\n' || c == '\r') break;
      if (c == '\t') ++tabs;
      if (c == ',') ++commas;
    }
  }
  return tabs > commas;
}

// Counts lines as the reading moves forward through the file.
class LineCounter {
 public:
  explicit LineCounter(const char* p) : p_(p) {}
  int at(qsizetype offset) {
    for (; done_ < offset; ++done_) {
      const char c = p_[done_];
      if (c == '\n' || (c == '\r' && (done_ + 1 >= offset || p_[done_ + 1] != '\n'))) ++line_;
    }
    return line_;
  }

 private:
  const char* p_;
  qsizetype done_ = 0;
  int line_ = 1;
};

}  // namespace

SheetStreamEnd stream(const QByteArray& file, const std::function<void(SheetRow&&)>& row) {
  const char* p = file.constData();
  qsizetype size = file.size();
  QByteArray utf8;  // the file as UTF-8 when it is UTF-16
  std::optional<CodePage> gb18030;
  if (file.startsWith("\xFF\xFE") || file.startsWith("\xFE\xFF")) {
    utf8 = fromUtf16(p + 2, size - 2, file.startsWith("\xFE\xFF"));
    p = utf8.constData();
    size = utf8.size();
  } else {
    if (file.startsWith("\xEF\xBB\xBF")) {
      p += 3;
      size -= 3;
    }
    const Utf8Scan scan = scanUtf8(p, size);
    // A file that is UTF-8 but for a few bytes is damaged UTF-8, not GB18030: Chinese texts in
    // GB18030 make far more bytes that are no UTF-8 than sequences that happen to be.
    const bool damagedUtf8 = scan.firstBad >= 0 && (file.startsWith("\xEF\xBB\xBF") ||
                                                    scan.sequences > 2 * scan.badBytes);
    if (damagedUtf8) throw CsvError(CsvError::Problem::Undecodable, lineOf(p, scan.firstBad));
    if (scan.firstBad >= 0) {
      gb18030.emplace(kGb18030);
      const qsizetype firstBad = firstBadGb18030(*gb18030, p, size);
      if (firstBad >= 0) throw CsvError(CsvError::Problem::Undecodable, lineOf(p, firstBad));
    }
  }
  const char separator = tabSeparated(p, size) ? '\t' : ',';
  auto decode = [&](const char* text, qsizetype length) {
    return gb18030 ? gb18030->decode(text, length) : QString::fromUtf8(text, length);
  };

  SheetStreamEnd end;
  SheetRow current;
  QByteArray field;  // a quoted field's characters, its doubled quotes undone
  auto addField = [&](const char* text, qsizetype length) {
    if (length > kMaxFieldBytes) throw CsvError(CsvError::Problem::FieldTooLong, current.index + 1);
    if (current.cells.size() >= CsvError::kMaxColumns)
      throw CsvError(CsvError::Problem::TooManyColumns, current.index + 1);
    // The apostrophe an export put before a text a spreadsheet would compute.
    if (CsvFormulaGuard::guarded(QByteArrayView(text, length))) {
      ++text;
      --length;
    }
    if (length > 0)
      current.cells.append(SheetCell{SheetCell::Kind::Text, decode(text, length), {}});
    else
      current.cells.append(SheetCell{});
  };
  auto finishRow = [&] {
    while (!current.cells.isEmpty() && current.cells.last().isEmpty()) current.cells.removeLast();
    const int next = current.index + 1;
    if (!current.cells.isEmpty()) {
      end.columnCount = std::max(end.columnCount, int(current.cells.size()));
      row(std::move(current));
    }
    current = SheetRow{next, {}};
  };

  LineCounter lines(p);
  qsizetype i = 0;
  while (i < size) {
    if (p[i] == '"') {
      // A quoted field, up to its closing quote; anything between that and the separator
      // is kept as it stands. Without a closing quote it would swallow the rest of the file.
      const qsizetype opening = i;
      bool closed = false;
      field.clear();
      ++i;
      while (i < size) {
        if (p[i] == '"') {
          if (i + 1 < size && p[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        field += p[i++];
        if (field.size() > kMaxFieldBytes)
          throw CsvError(CsvError::Problem::FieldTooLong, current.index + 1);
      }
      if (!closed) throw CsvError(CsvError::Problem::UnclosedQuote, lines.at(opening));
      const qsizetype rest = i;
      while (i < size && p[i] != separator && p[i] != '\n' && p[i] != '\r') ++i;
      field.append(p + rest, i - rest);
      addField(field.constData(), field.size());
    } else {
      const qsizetype start = i;
      while (i < size && p[i] != separator && p[i] != '\n' && p[i] != '\r') ++i;
      addField(p + start, i - start);
    }
    if (i >= size) break;
    if (p[i] == separator) {
      ++i;
      if (i >= size) addField(nullptr, 0);
      continue;
    }
    // The end of a record: \n, \r\n or \r.
    if (p[i] == '\r' && i + 1 < size && p[i + 1] == '\n') ++i;
    ++i;
    finishRow();
  }
  finishRow();
  return end;
}

}  // namespace CsvSheet
