/*
 * Turns a worksheet part into a stream of tokens by driving libxml2's SAX push parser. next has
 * parseBlock feed one block of up to 262144 bytes from the source to the parser. The callbacks
 * onStart, onEnd and onText queue Pending tokens and copy kept attribute values and character data
 * into text_, and next then hands the tokens out one at a time. The queue, attributes and text are
 * cleared only after every queued token was taken, which is why a token's views last until the
 * next call. Names are matched by local name, and attributes other than r, t, s and ref are
 * dropped.
 */
#include "import/SheetXmlScanner.h"

#include <libxml/parser.h>

#include <cstring>

#include "import/WorkbookError.h"

namespace {

constexpr int kBlock = 1 << 18;

void ignoreWarning(void*, const char*, ...) {}
// libxml2 has passed the error as const and as not.
template <typename Error>
void ignoreError(void*, Error*) {}

[[noreturn]] void damaged(const char* detail) {
  throw WorkbookError(WorkbookError::Reason::Damaged, detail);
}

bool is(const char* name, const char* wanted) {
  return std::strcmp(name, wanted) == 0;
}

using Element = SheetXmlScanner::Element;
using AttributeName = SheetXmlScanner::AttributeName;

Element elementOf(const char* name) {
  // Switching on the first character saves most string compares: "c" alone is a Cell, while "cols"
  // is Other.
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
  // Single-letter names can only be r, t or s; of the longer names, only "ref" is kept.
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

// Only kept attributes are searched, and the first with the wanted name wins.
bool SheetXmlScanner::Token::attribute(AttributeName wanted, QByteArrayView* out) const {
  for (int i = 0; i < attributeCount; ++i) {
    const Attribute& a = attributes[i];
    if (a.name != wanted) continue;
    *out = QByteArrayView(base + a.value, a.valueSize);
    return true;
  }
  return false;
}

SheetXmlScanner::SheetXmlScanner(Source source) : source_(std::move(source)), block_(kBlock) {
  // The parser's globals are set up once, before any thread parses.
  static const bool initialised = [] {
    xmlInitParser();
    return true;
  }();
  Q_UNUSED(initialised);
  xmlSAXHandler handler{};
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = &SheetXmlScanner::onStart;
  handler.endElementNs = &SheetXmlScanner::onEnd;
  handler.characters = &SheetXmlScanner::onText;
  handler.ignorableWhitespace = &SheetXmlScanner::onText;
  handler.cdataBlock = &SheetXmlScanner::onText;
  // A worksheet has no use for a document type; refusing it refuses entity definitions too.
  handler.internalSubset = &SheetXmlScanner::onDoctype;
  // Errors are reported through the parser's state, never printed.
  handler.serror = &ignoreError;
  handler.warning = &ignoreWarning;
  // The scanner itself is the user data that each callback receives as self.
  parser_ = xmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr);
  if (!parser_) throw std::bad_alloc();
  xmlCtxtUseOptions(parser_, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
}

SheetXmlScanner::~SheetXmlScanner() {
  xmlFreeParserCtxt(parser_);
}

bool SheetXmlScanner::next(Token& token) {
  // One block may queue no token, for example one that ends inside a tag, so blocks are parsed
  // until a token is queued or the part ends.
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
  // Text is stored as offsets into text_ and made into views only here, because appending to text_
  // during parsing may move its buffer.
  token.text = next.kind == Token::Kind::Text
                   ? QByteArrayView(text_.data() + next.text, next.textSize)
                   : QByteArrayView();
  token.base = text_.data();
  token.attributes = attributes_.data() + next.firstAttribute;
  token.attributeCount = next.attributeCount;
  return true;
}

void SheetXmlScanner::parseBlock() {
  const qint64 got = source_(block_.data(), kBlock);
  if (got < 0) damaged("part does not decompress");
  // A read of 0 bytes is passed on as the final chunk, so the parser also reports elements left
  // unclosed.
  ended_ = got == 0;
  xmlParseChunk(parser_, block_.data(), int(got), ended_);
  if (refused_) damaged("document type in a worksheet");
  // Only what is not well-formed XML refuses the part: a prefix without its namespace
  // declaration is a namespace error the names' local parts get past.
  if (!parser_->wellFormed) {
    const xmlError* error = xmlCtxtGetLastError(parser_);
    damaged(error && error->message ? error->message : "not well-formed");
  }
}

qsizetype SheetXmlScanner::keep(const char* bytes, size_t size) {
  // An offset is returned rather than a pointer, because later appends may reallocate text_.
  const auto at = static_cast<qsizetype>(text_.size());
  text_.append(bytes, size);
  return at;
}

void SheetXmlScanner::onStart(void* self, const xmlChar* name, const xmlChar*, const xmlChar*, int,
                              const xmlChar**, int attributeCount, int,
                              const xmlChar** attributes) {
  auto* scanner = static_cast<SheetXmlScanner*>(self);
  // firstAttribute is the current count of attributes_, so this tag's kept attributes come right
  // after it.
  Pending token{Token::Kind::Start,
                false,
                elementOf(reinterpret_cast<const char*>(name)),
                0,
                0,
                int(scanner->attributes_.size()),
                0};
  // Five pointers an attribute: local name, prefix, namespace, value and the value's end.
  const xmlChar** const end = attributes + ptrdiff_t(5) * attributeCount;
  for (const xmlChar** a = attributes; a != end; a += 5) {
    AttributeName attributeName{};
    if (!attributeOf(reinterpret_cast<const char*>(a[0]), &attributeName)) continue;
    // libxml2 hands values as start and end pointers, not NUL-terminated, so the length is their
    // difference.
    const auto size = static_cast<size_t>(a[4] - a[3]);
    scanner->attributes_.push_back({attributeName,
                                    scanner->keep(reinterpret_cast<const char*>(a[3]), size),
                                    static_cast<qsizetype>(size)});
    ++token.attributeCount;
  }
  scanner->pending_.push_back(token);
  scanner->lastWasStart_ = true;
}

void SheetXmlScanner::onEnd(void* self, const xmlChar* name, const xmlChar*, const xmlChar*) {
  auto* scanner = static_cast<SheetXmlScanner*>(self);
  // An end right after its own start marks that queued start as self-closing, so <v></v> and <v/>
  // both yield one Start. If the start was queued in an earlier block, it has been cleared and an
  // End is queued instead.
  if (scanner->lastWasStart_ && scanner->pending_.size() > scanner->taken_) {
    scanner->pending_.back().selfClosing = true;
  } else {
    scanner->pending_.push_back(
        {Token::Kind::End, false, elementOf(reinterpret_cast<const char*>(name)), 0, 0, 0, 0});
  }
  scanner->lastWasStart_ = false;
}

void SheetXmlScanner::onText(void* self, const xmlChar* characters, int size) {
  auto* scanner = static_cast<SheetXmlScanner*>(self);
  const auto* text = reinterpret_cast<const char*>(characters);
  scanner->lastWasStart_ = false;
  // The parser hands on a run of characters in pieces; one token holds the run.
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

void SheetXmlScanner::onDoctype(void* self, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* scanner = static_cast<SheetXmlScanner*>(self);
  scanner->refused_ = true;
  // Stopping the parser ends this chunk, and parseBlock then throws on refused_.
  xmlStopParser(scanner->parser_);
}
