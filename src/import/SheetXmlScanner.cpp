#include "import/SheetXmlScanner.h"

#include <cstring>

#include "import/WorkbookError.h"

namespace {

constexpr qint64 kBlock = 1 << 20;

[[noreturn]] void damaged(const char* detail) {
  throw WorkbookError(WorkbookError::Reason::Damaged, detail);
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

QByteArrayView localName(QByteArrayView name) {
  const qsizetype colon = name.lastIndexOf(':');
  return colon < 0 ? name : name.sliced(colon + 1);
}

void appendUtf8(uint code, QByteArray* out) {
  if (code < 0x80) {
    out->append(char(code));
  } else if (code < 0x800) {
    out->append(char(0xC0 | code >> 6));
    out->append(char(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->append(char(0xE0 | code >> 12));
    out->append(char(0x80 | ((code >> 6) & 0x3F)));
    out->append(char(0x80 | (code & 0x3F)));
  } else {
    out->append(char(0xF0 | code >> 18));
    out->append(char(0x80 | ((code >> 12) & 0x3F)));
    out->append(char(0x80 | ((code >> 6) & 0x3F)));
    out->append(char(0x80 | (code & 0x3F)));
  }
}

// Text with its entity and character references resolved.
void appendResolved(QByteArrayView raw, QByteArray* out) {
  qsizetype i = 0;
  while (i < raw.size()) {
    const qsizetype amp = raw.indexOf('&', i);
    if (amp < 0) {
      out->append(raw.sliced(i));
      return;
    }
    out->append(raw.sliced(i, amp - i));
    const qsizetype semicolon = raw.indexOf(';', amp);
    if (semicolon < 0 || semicolon - amp > 12) damaged("unterminated reference");
    const QByteArrayView name = raw.sliced(amp + 1, semicolon - amp - 1);
    if (name == "lt") {
      out->append('<');
    } else if (name == "gt") {
      out->append('>');
    } else if (name == "amp") {
      out->append('&');
    } else if (name == "quot") {
      out->append('"');
    } else if (name == "apos") {
      out->append('\'');
    } else if (name.startsWith('#')) {
      bool ok = false;
      const uint code =
          name.startsWith("#x") ? name.sliced(2).toUInt(&ok, 16) : name.sliced(1).toUInt(&ok, 10);
      if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        damaged("bad character reference");
      appendUtf8(code, out);
    } else {
      damaged("unknown entity");
    }
    i = semicolon + 1;
  }
}

}  // namespace

bool SheetXmlScanner::fill() {
  if (ended_) return false;
  buffer_.remove(0, at_);
  at_ = 0;
  const qsizetype had = buffer_.size();
  buffer_.resize(had + kBlock);
  const qint64 got = source_(buffer_.data() + had, kBlock);
  if (got < 0) damaged("part does not decompress");
  buffer_.resize(had + got);
  if (got == 0) ended_ = true;
  return got > 0;
}

bool SheetXmlScanner::next(Token& token) {
  while (true) {
    const char* data = buffer_.constData();
    const qsizetype size = buffer_.size();
    if (at_ >= size) {
      if (fill()) continue;
      if (depth_ != 0) damaged("part ends inside an element");
      return false;
    }
    if (data[at_] != '<') {
      const char* lt = static_cast<const char*>(std::memchr(data + at_, '<', size_t(size - at_)));
      if (!lt && fill()) continue;
      const qsizetype end = lt ? lt - data : size;
      token = Token{Token::Kind::Text, false, {}, {}, QByteArrayView(data + at_, end - at_), false};
      at_ = end;
      return true;
    }
    // A tag, comment, CDATA section or processing instruction, whole in the buffer.
    const QByteArrayView rest(data + at_, size - at_);
    auto until = [&](QByteArrayView closing, qsizetype from) -> qsizetype {
      const qsizetype found = rest.indexOf(closing, from);
      return found < 0 ? -1 : found + closing.size();
    };
    if (rest.size() < 9 && !ended_) {
      fill();
      continue;
    }
    const char second = rest.size() > 1 ? rest[1] : 0;
    if (second == '?') {
      const qsizetype end = until("?>", 2);
      if (end < 0) {
        if (fill()) continue;
        damaged("processing instruction left open");
      }
      at_ += end;
      continue;
    }
    if (second == '!' && rest.startsWith("<!--")) {
      const qsizetype end = until("-->", 4);
      if (end < 0) {
        if (fill()) continue;
        damaged("comment left open");
      }
      at_ += end;
      continue;
    }
    if (second == '!' && rest.startsWith("<![CDATA[")) {
      const qsizetype end = until("]]>", 9);
      if (end < 0) {
        if (fill()) continue;
        damaged("CDATA left open");
      }
      token = Token{Token::Kind::Text, false, {}, {}, rest.sliced(9, end - 12), true};
      at_ += end;
      return true;
    }
    if (second == '!') damaged("declaration in a worksheet");
    // The tag's end: the first '>' outside quoted attribute values.
    qsizetype end = -1;
    char quote = 0;
    for (qsizetype i = 1; i < rest.size(); ++i) {
      const char c = rest[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        end = i;
        break;
      }
    }
    if (end < 0) {
      if (fill()) continue;
      damaged("tag left open");
    }
    const bool closing = rest[1] == '/';
    const bool selfClosing = !closing && rest[end - 1] == '/';
    qsizetype nameStart = closing ? 2 : 1;
    qsizetype nameEnd = nameStart;
    const qsizetype innerEnd = selfClosing ? end - 1 : end;
    while (nameEnd < innerEnd && !isSpace(rest[nameEnd])) ++nameEnd;
    if (nameEnd == nameStart) damaged("tag without a name");
    token = Token{closing ? Token::Kind::End : Token::Kind::Start,
                  selfClosing,
                  localName(rest.sliced(nameStart, nameEnd - nameStart)),
                  rest.sliced(nameEnd, innerEnd - nameEnd),
                  {},
                  false};
    if (closing) {
      if (--depth_ < 0) damaged("end tag without a start");
    } else if (!selfClosing) {
      ++depth_;
    }
    at_ += end + 1;
    return true;
  }
}

bool SheetXmlScanner::attribute(QByteArrayView attributes, QByteArrayView name, QByteArray* out) {
  qsizetype i = 0;
  const qsizetype size = attributes.size();
  while (i < size) {
    while (i < size && isSpace(attributes[i])) ++i;
    const qsizetype start = i;
    while (i < size && attributes[i] != '=' && !isSpace(attributes[i])) ++i;
    const QByteArrayView found = localName(attributes.sliced(start, i - start));
    while (i < size && isSpace(attributes[i])) ++i;
    if (i >= size || attributes[i] != '=') return false;
    ++i;
    while (i < size && isSpace(attributes[i])) ++i;
    if (i >= size || (attributes[i] != '"' && attributes[i] != '\'')) return false;
    const char quote = attributes[i++];
    const qsizetype valueStart = i;
    while (i < size && attributes[i] != quote) ++i;
    if (i >= size) return false;
    if (found == name) {
      out->resize(0);  // keeps the allocation for the next value
      appendResolved(attributes.sliced(valueStart, i - valueStart), out);
      return true;
    }
    ++i;
  }
  return false;
}

void SheetXmlScanner::appendText(const Token& token, QByteArray* out) {
  if (token.cdata)
    out->append(token.text);
  else
    appendResolved(token.text, out);
}
