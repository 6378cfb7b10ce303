#include "import/CsvSheet.h"

#include <optional>

#include "import/CodePage.h"

namespace CsvSheet {
namespace {

constexpr quint16 kGb18030 = 54936;

bool isValidUtf8(const char* p, qsizetype size) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  qsizetype i = 0;
  while (i < size) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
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
      return false;
    }
    for (int k = 1; k <= more; ++k) {
      if (i + k >= size || (s[i + k] & 0xC0) != 0x80) return false;
      code = code << 6 | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    i += more + 1;
  }
  return true;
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

}  // namespace

SheetStreamEnd stream(const QByteArray& file, const std::function<void(SheetRow&&)>& row) {
  const char* p = file.constData();
  qsizetype size = file.size();
  std::optional<CodePage> gb18030;
  if (file.startsWith("\xEF\xBB\xBF")) {
    p += 3;
    size -= 3;
  } else if (!isValidUtf8(p, size)) {
    gb18030.emplace(kGb18030);
  }
  const char separator = tabSeparated(p, size) ? '\t' : ',';
  auto decode = [&](const char* text, qsizetype length) {
    return gb18030 ? gb18030->decode(text, length) : QString::fromUtf8(text, length);
  };

  SheetStreamEnd end;
  SheetRow current;
  QByteArray field;  // a quoted field's characters, its doubled quotes undone
  auto addField = [&](const char* text, qsizetype length) {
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

  qsizetype i = 0;
  while (i < size) {
    if (p[i] == '"') {
      // A quoted field, up to its closing quote; anything between that and the separator
      // is kept as it stands.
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
          break;
        }
        field += p[i++];
      }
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
