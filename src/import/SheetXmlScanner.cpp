#include "import/SheetXmlScanner.h"

#include <expat.h>

#include <climits>

#include "import/WorkbookError.h"

namespace {

constexpr int kBlock = 1 << 18;

[[noreturn]] void damaged(const char* detail) {
  throw WorkbookError(WorkbookError::Reason::Damaged, detail);
}

QByteArrayView localName(QByteArrayView name) {
  const qsizetype colon = name.lastIndexOf(':');
  return colon < 0 ? name : name.sliced(colon + 1);
}

}  // namespace

bool SheetXmlScanner::Token::attribute(QByteArrayView wanted, QByteArray* out) const {
  for (int i = 0; i < attributeCount; ++i) {
    const Attribute& a = attributes[i];
    if (QByteArrayView(base + a.name, a.nameSize) != wanted) continue;
    out->resize(0);
    out->append(base + a.value, a.valueSize);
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
    text_.resize(0);
    taken_ = 0;
    parseBlock();
  }
  const Pending& next = pending_[taken_++];
  token.kind = next.kind;
  token.selfClosing = next.selfClosing;
  const QByteArrayView name(text_.constData() + next.name, next.nameSize);
  token.name = next.kind == Token::Kind::Text ? QByteArrayView() : name;
  token.text = next.kind == Token::Kind::Text ? name : QByteArrayView();
  token.base = text_.constData();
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

qsizetype SheetXmlScanner::keep(QByteArrayView bytes) {
  const qsizetype at = text_.size();
  text_.append(bytes);
  return at;
}

void SheetXmlScanner::onStart(void* self, const char* name, const char** attributes) {
  auto* scanner = static_cast<SheetXmlScanner*>(self);
  const QByteArrayView local = localName(name);
  Pending token{Token::Kind::Start,
                false,
                scanner->keep(local),
                local.size(),
                int(scanner->attributes_.size()),
                0};
  for (const char** a = attributes; *a; a += 2) {
    const QByteArrayView attributeName = localName(a[0]);
    const QByteArrayView value(a[1]);
    const qsizetype nameAt = scanner->keep(attributeName);
    const qsizetype valueAt = scanner->keep(value);
    scanner->attributes_.push_back({nameAt, attributeName.size(), valueAt, value.size()});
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
    const QByteArrayView local = localName(name);
    scanner->pending_.push_back(
        {Token::Kind::End, false, scanner->keep(local), local.size(), 0, 0});
  }
  scanner->lastWasStart_ = false;
}

void SheetXmlScanner::onText(void* self, const char* text, int size) {
  auto* scanner = static_cast<SheetXmlScanner*>(self);
  scanner->lastWasStart_ = false;
  // expat hands on a run of characters in pieces; one token holds the run.
  if (!scanner->pending_.empty() && scanner->pending_.size() > scanner->taken_ &&
      scanner->pending_.back().kind == Token::Kind::Text &&
      scanner->pending_.back().name + scanner->pending_.back().nameSize == scanner->text_.size()) {
    scanner->text_.append(text, size);
    scanner->pending_.back().nameSize += size;
    return;
  }
  scanner->pending_.push_back(
      {Token::Kind::Text, false, scanner->keep(QByteArrayView(text, size)), size, 0, 0});
}

void SheetXmlScanner::onDoctype(void* self, const char*, const char*, const char*, int) {
  auto* scanner = static_cast<SheetXmlScanner*>(self);
  scanner->refused_ = true;
  XML_StopParser(scanner->parser_, XML_FALSE);
}
