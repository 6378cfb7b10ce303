#include "import/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "import/WorkbookError.h"

QByteArray CodePage::iconvName(quint16 number) {
  switch (number) {
    case 367:
      return "ASCII";
    case 1200:  // UTF-16: the texts of Excel 97-2003 only, never 8-bit ones
      return {};
    case 1361:
      return "JOHAB";
    // Excel's Mac code pages by glibc's names (its CP100xx aliases cover only 10007).
    case 10000:
    case 32768:
      return "MACINTOSH";
    case 10017:
      return "MAC-UK";
    case 10029:
      return "MAC-CENTRALEUROPE";
    case 10079:
      return "MAC-IS";
    case 32769:
      return "CP1252";
    case 54936:
      return "GB18030";
    default:
      return "CP" + QByteArray::number(number);
  }
}

CodePage::CodePage(quint16 number) : converter_(reinterpret_cast<void*>(-1)) {
  const QByteArray name = iconvName(number);
  if (!name.isEmpty()) converter_ = iconv_open("UTF-16LE", name.constData());
  if (converter_ == reinterpret_cast<void*>(-1))
    throw WorkbookError(WorkbookError::Reason::UnknownCodePage, "code page not known");
}

CodePage::~CodePage() {
  iconv_close(static_cast<iconv_t>(converter_));
}

QString CodePage::decode(const char* bytes, qsizetype size, qsizetype* firstBad) const {
  const auto converter = static_cast<iconv_t>(converter_);
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (firstBad) *firstBad = -1;
  // No byte makes more than two UTF-16 units; a letter held back for a combining mark that
  // might follow comes out at the end.
  QString text(size * 2 + 2, Qt::Uninitialized);
  char* in = const_cast<char*>(bytes);
  size_t inLeft = size_t(size);
  char* out = reinterpret_cast<char*>(text.data());
  size_t outLeft = size_t(text.size()) * 2;
  while (inLeft > 0) {
    if (iconv(converter, &in, &inLeft, &out, &outLeft) != size_t(-1)) break;
    if (errno == E2BIG) break;  // cannot happen: room for two units a byte
    // A byte outside the code page, or a character cut off at the end: what came before it
    // is written out whole, the byte becomes U+FFFD.
    iconv(converter, nullptr, nullptr, &out, &outLeft);
    if (firstBad && *firstBad < 0) *firstBad = in - bytes;
    const char16_t replacement = 0xFFFD;
    std::memcpy(out, &replacement, 2);
    out += 2;
    outLeft -= 2;
    ++in;
    --inLeft;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  // Code pages that combine (1258, 1255) keep the last letter until told the text has ended.
  iconv(converter, nullptr, nullptr, &out, &outLeft);
  text.truncate(qsizetype(reinterpret_cast<QChar*>(out) - text.constData()));
  return text;
}
