#include "import/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "import/WorkbookError.h"

namespace {

// iconv's name of a Windows code page number as workbooks record it.
QByteArray iconvName(quint16 number) {
  switch (number) {
    case 367:
      return "ASCII";
    case 1200:  // UTF-16: the texts of Excel 97-2003 only, never 8-bit ones
      return {};
    case 1361:
      return "JOHAB";
    case 10000:
    case 32768:
      return "MACINTOSH";
    case 32769:
      return "CP1252";
    case 54936:
      return "GB18030";
    default:
      return "CP" + QByteArray::number(number);
  }
}

}  // namespace

CodePage::CodePage(quint16 number) : converter_(reinterpret_cast<void*>(-1)) {
  const QByteArray name = iconvName(number);
  if (!name.isEmpty()) converter_ = iconv_open("UTF-16LE", name.constData());
  if (converter_ == reinterpret_cast<void*>(-1))
    throw WorkbookError(WorkbookError::Reason::UnknownCodePage, "code page not known");
}

CodePage::~CodePage() {
  iconv_close(static_cast<iconv_t>(converter_));
}

QString CodePage::decode(const char* bytes, qsizetype size) const {
  const auto converter = static_cast<iconv_t>(converter_);
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  // No byte makes more than two UTF-16 units.
  QString text(size * 2, Qt::Uninitialized);
  char* in = const_cast<char*>(bytes);
  size_t inLeft = size_t(size);
  char* out = reinterpret_cast<char*>(text.data());
  size_t outLeft = size_t(text.size()) * 2;
  while (inLeft > 0) {
    if (iconv(converter, &in, &inLeft, &out, &outLeft) != size_t(-1)) break;
    if (errno == E2BIG) break;  // cannot happen: room for two units a byte
    // A byte outside the code page, or a character cut off at the end.
    const char16_t replacement = 0xFFFD;
    std::memcpy(out, &replacement, 2);
    out += 2;
    outLeft -= 2;
    ++in;
    --inLeft;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  text.truncate(qsizetype(reinterpret_cast<QChar*>(out) - text.constData()));
  return text;
}
