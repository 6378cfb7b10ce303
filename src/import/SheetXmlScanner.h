#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <vector>

typedef struct XML_ParserStruct* XML_Parser;

// The elements and character data of a worksheet part, pulled one at a time from expat while the
// part is read a block at a time: a worksheet of a million rows holds about a billion bytes of
// XML and is never held whole. A document type declaration, anything that is not well-formed
// XML, or a read that fails throws WorkbookError (Damaged).
class SheetXmlScanner {
 public:
  // read(buffer, size): the next bytes of the part, 0 at its end, -1 on damage.
  using Source = std::function<qint64(char*, qint64)>;

  struct Attribute {
    qsizetype name, nameSize, value, valueSize;  // in the scanner's text
  };

  struct Token {
    enum class Kind { Start, End, Text };
    Kind kind = Kind::Text;
    bool selfClosing = false;  // an element without content (<c r="A1"/> or <v></v>)
    QByteArrayView name;       // local name, without a namespace prefix
    QByteArrayView text;       // Text: the characters, references resolved

    // The value of the start tag's attribute of that local name into *out; false when the tag
    // has none.
    bool attribute(QByteArrayView name, QByteArray* out) const;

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
  // A token as expat reports it, its texts in text_.
  struct Pending {
    Token::Kind kind;
    bool selfClosing;
    qsizetype name, nameSize;
    int firstAttribute, attributeCount;
  };

  static void onStart(void* self, const char* name, const char** attributes);
  static void onEnd(void* self, const char* name);
  static void onText(void* self, const char* text, int size);
  static void onDoctype(void* self, const char*, const char*, const char*, int);

  qsizetype keep(QByteArrayView bytes);
  void parseBlock();

  Source source_;
  XML_Parser parser_;
  std::vector<Pending> pending_;
  std::vector<Attribute> attributes_;
  QByteArray text_;
  size_t taken_ = 0;
  bool ended_ = false;
  bool refused_ = false;
  bool lastWasStart_ = false;
};
