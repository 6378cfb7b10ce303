#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>

// The tokens of a worksheet part read from a source a block at a time: start and end tags with
// their local names and raw attributes, and character data with its references resolved. A
// worksheet of a million rows holds about a billion bytes of XML, which a general reader takes
// well over the time an import may; this one does no more than the sheet needs. Anything that
// is no XML (a tag left open, a DOCTYPE, an unknown reference) throws WorkbookError (Damaged).
class SheetXmlScanner {
 public:
  // read(buffer, size): the next bytes of the part, 0 at its end, -1 on damage.
  using Source = std::function<qint64(char*, qint64)>;

  struct Token {
    enum class Kind { Start, End, Text };
    Kind kind = Kind::Text;
    bool selfClosing = false;   // a start tag that is also its end (<c r="A1"/>)
    QByteArrayView name;        // local name, without a namespace prefix
    QByteArrayView attributes;  // the raw text between the name and the tag's end
    QByteArrayView text;        // Text: raw, see appendText
    bool cdata = false;
  };

  explicit SheetXmlScanner(Source source) : source_(std::move(source)) {}

  // The next token; false at the end of the part. The views stay valid until the next call.
  bool next(Token& token);

  // The value of the attribute of that local name in a tag's raw attributes, references
  // resolved into *out; false when the tag has none.
  static bool attribute(QByteArrayView attributes, QByteArrayView name, QByteArray* out);
  // A text token's characters appended to out, references resolved.
  static void appendText(const Token& token, QByteArray* out);

 private:
  bool fill();

  Source source_;
  QByteArray buffer_;
  qsizetype at_ = 0;
  bool ended_ = false;
  int depth_ = 0;
};
