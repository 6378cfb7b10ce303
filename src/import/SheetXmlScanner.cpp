#include "import/SheetXmlScanner.h"

#include <expat.h>

#include <cstring>

#include "import/WorkbookError.h"

namespace {

constexpr int kBlock = 1 << 18;

[[noreturn]] void damaged(const char* detail) {
  throw WorkbookError(WorkbookError::Reason::Damaged, detail);
}

// A name without its namespace prefix.
const char* localName(const char* name) {
  const char* local = name;
  for (const char* at = name; *at; ++at)
    if (*at == ':') local = at + 1;
  return local;
}

bool is(const char* name, const char* wanted) {
  return std::strcmp(name, wanted) == 0;
}

using Element = SheetXmlScanner::Element;
using AttributeName = SheetXmlScanner::AttributeName;

Element elementOf(const char* name) {
  switch (name[0]) {
    case 'c':
      return name[1] == 0 ? Element::Cell : Element::Other;
    case 'v':
      return name[1] == 0 ? Element::Value : Element::Other;
    case 't':
      return name[1] == 0 ? Element::Text : Element::Other;
    case 'i':
      return is(name, "is") ? Element::InlineString : Element::Other;
    case 'r':
      return is(name, "row") ? Element::Row : is(name, "rPh") ? Element::Phonetic : Element::Other;
    case 'd':
      return is(name, "dimension") ? Element::Dimension : Element::Other;
    default:
      return Element::Other;
  }
}

// The attributes a sheet's cells need; false for any other.
bool attributeOf(const char* name, AttributeName* out) {
  if (name[0] == 0) return false;
  if (name[1] == 0) {
    switch (name[0]) {
      case 'r':
        *out = AttributeName::R;
        return true;
      case 't':
        *out = AttributeName::T;
        return true;
      case 's':
        *out = AttributeName::S;
        return true;
      default:
        return false;
    }
  }
  if (is(name, "ref")) {
    *out = AttributeName::Ref;
    return true;
  }
  return false;
}

}  // namespace

bool SheetXmlScanner::Token::attribute(AttributeName wanted, QByteArrayView* out) const {
  for (int i = 0; i < attributeCount; ++i) {
    const Attribute& a = attributes[i];
    if (a.name != wanted) continue;
    *out = QByteArrayView(base + a.value, a.valueSize);
    return true;
  }
  return false;
}

SheetXmlScanner::SheetXmlScanner(Source source)
    : source_(std::move(source)), parser_(XML_ParserCreate(nullptr)) {
  if (!parser_) throw std::bad_alloc();
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, &SheetXmlScanner::onStart, &SheetXmlScanner::onEnd);
  XML_SetCharacterDataHandler(parser_, &SheetXmlScanner::onText);
  // A worksheet has no use for a document type; refusing it refuses entity definitions too.
  XML_SetStartDoctypeDeclHandler(parser_, &SheetXmlScanner::onDoctype);
}

SheetXmlScanner::~SheetXmlScanner() {
  XML_ParserFree(parser_);
}

bool SheetXmlScanner::next(Token& token) {
  while (taken_ == pending_.size()) {
    if (ended_) return false;
    pending_.clear();
    attributes_.clear();
    text_.clear();
    taken_ = 0;
    parseBlock();
  }
  const Pending& next = pending_[taken_++];
  token.kind = next.kind;
  token.selfClosing = next.selfClosing;
  token.element = next.element;
  token.text = next.kind == Token::Kind::Text
                   ? QByteArrayView(text_.data() + next.text, next.textSize)
                   : QByteArrayView();
  token.base = text_.data();
  token.attributes = attributes_.data() + next.firstAttribute;
  token.attributeCount = next.attributeCount;
  return true;
}

void SheetXmlScanner::parseBlock() {
  void* buffer = XML_GetBuffer(parser_, kBlock);
  if (!buffer) throw std::bad_alloc();
  const qint64 got = source_(static_cast<char*>(buffer), kBlock);
  if (got < 0) damaged("part does not decompress");
  ended_ = got == 0;
  const XML_Status status = XML_ParseBuffer(parser_, int(got), ended_);
  if (refused_) damaged("document type in a worksheet");
  if (status != XML_STATUS_OK) damaged(XML_ErrorString(XML_GetErrorCode(parser_)));
}

qsizetype SheetXmlScanner::keep(const char* bytes, size_t size) {
  const auto at = static_cast<qsizetype>(text_.size());
  text_.append(bytes, size);
  return at;
}

void SheetXmlScanner::onStart(void* self, const char* name, const char** attributes) {
  auto* scanner = static_cast<SheetXmlScanner*>(self);
  Pending token{Token::Kind::Start,
                false,
                elementOf(localName(name)),
                0,
                0,
                int(scanner->attributes_.size()),
                0};
  for (const char** a = attributes; *a; a += 2) {
    AttributeName attributeName{};
    if (!attributeOf(localName(a[0]), &attributeName)) continue;
    const size_t size = std::strlen(a[1]);
    scanner->attributes_.push_back(
        {attributeName, scanner->keep(a[1], size), static_cast<qsizetype>(size)});
    ++token.attributeCount;
  }
  scanner->pending_.push_back(token);
  scanner->lastWasStart_ = true;
}

void SheetXmlScanner::onEnd(void* self, const char* name) {
  auto* scanner = static_cast<SheetXmlScanner*>(self);
  if (scanner->lastWasStart_ && scanner->pending_.size() > scanner->taken_) {
    scanner->pending_.back().selfClosing = true;
  } else {
    scanner->pending_.push_back({Token::Kind::End, false, elementOf(localName(name)), 0, 0, 0, 0});
  }
  scanner->lastWasStart_ = false;
}

void SheetXmlScanner::onText(void* self, const char* text, int size) {
  auto* scanner = static_cast<SheetXmlScanner*>(self);
  scanner->lastWasStart_ = false;
  // expat hands on a run of characters in pieces; one token holds the run.
  if (!scanner->pending_.empty() && scanner->pending_.size() > scanner->taken_ &&
      scanner->pending_.back().kind == Token::Kind::Text &&
      scanner->pending_.back().text + scanner->pending_.back().textSize ==
          static_cast<qsizetype>(scanner->text_.size())) {
    scanner->text_.append(text, static_cast<size_t>(size));
    scanner->pending_.back().textSize += size;
    return;
  }
  scanner->pending_.push_back({Token::Kind::Text, false, Element::Other,
                               scanner->keep(text, static_cast<size_t>(size)), size, 0, 0});
}

void SheetXmlScanner::onDoctype(void* self, const char*, const char*, const char*, int) {
  auto* scanner = static_cast<SheetXmlScanner*>(self);
  scanner->refused_ = true;
  XML_StopParser(scanner->parser_, XML_FALSE);
}
