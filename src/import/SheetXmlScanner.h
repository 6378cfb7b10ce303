#pragma once

#include <QByteArrayView>
#include <functional>
#include <string>
#include <vector>

struct _xmlParserCtxt;  // NOLINT(bugprone-reserved-identifier): libxml2's own name

// The elements and character data of a worksheet part, pulled one at a time from libxml2's push
// parser while the part is read a block at a time: a worksheet of a million rows holds about a
// billion bytes of XML and is never held whole. Elements and attributes are told apart by their
// local names (without a namespace prefix) as they are parsed, and only those a sheet's cells need
// are kept. A document type declaration, anything that is not well-formed XML, or a read that fails
// throws WorkbookError (Damaged).
class SheetXmlScanner {
 public:
  // read(buffer, size): the next bytes of the part, 0 at its end, -1 on damage.
  using Source = std::function<qint64(char*, qint64)>;

  enum class Element : quint8 { Other, Row, Cell, Value, InlineString, Text, Phonetic, Dimension };
  // r (a row's number, a cell's reference), t (a cell's type), s (its style), ref (a range).
  enum class AttributeName : quint8 { R, T, S, Ref };
  struct Attribute {
    AttributeName name;
    qsizetype value, valueSize;  // in the scanner's text
  };

  struct Token {
    enum class Kind { Start, End, Text };
    Kind kind = Kind::Text;
    bool selfClosing = false;  // an element without content (<c r="A1"/> or <v></v>)
    Element element = Element::Other;
    QByteArrayView text;  // Text: the characters, references resolved

    // The value of the start tag's attribute into *out; false when the tag has none.
    bool attribute(AttributeName name, QByteArrayView* out) const;

   private:
    friend class SheetXmlScanner;
    const char* base = nullptr;
    const Attribute* attributes = nullptr;
    int attributeCount = 0;
  };

  explicit SheetXmlScanner(Source source);
  ~SheetXmlScanner();
  SheetXmlScanner(const SheetXmlScanner&) = delete;
  SheetXmlScanner& operator=(const SheetXmlScanner&) = delete;

  // The next token; false at the end of the part. The views stay valid until the next call.
  bool next(Token& token);

 private:
  // A token as the parser reports it, its texts in text_.
  struct Pending {
    Token::Kind kind;
    bool selfClosing;
    Element element;
    qsizetype text, textSize;
    int firstAttribute, attributeCount;
  };

  static void onStart(void* self, const unsigned char* name, const unsigned char*,
                      const unsigned char*, int, const unsigned char**, int attributeCount, int,
                      const unsigned char** attributes);
  static void onEnd(void* self, const unsigned char* name, const unsigned char*,
                    const unsigned char*);
  static void onText(void* self, const unsigned char* text, int size);
  static void onDoctype(void* self, const unsigned char*, const unsigned char*,
                        const unsigned char*);

  qsizetype keep(const char* bytes, size_t size);
  void parseBlock();

  Source source_;
  std::vector<char> block_;
  _xmlParserCtxt* parser_ = nullptr;
  std::vector<Pending> pending_;
  std::vector<Attribute> attributes_;
  std::string text_;  // appends cost less than a QByteArray's
  size_t taken_ = 0;
  bool ended_ = false;
  bool refused_ = false;
  bool lastWasStart_ = false;
};
