#pragma once

#include <QByteArray>
#include <QString>

// The 8-bit texts of an Excel 5.0/95 workbook in the code page its CODEPAGE record names (936
// GBK, 950 Big5, 1252...), decoded by the system's iconv. Not for use by two threads at once.
class CodePage {
 public:
  // Throws WorkbookError (UnknownCodePage) when the system cannot decode that code page.
  explicit CodePage(quint16 number);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  // iconv's name of a Windows code page number as workbooks record it; empty for none.
  static QByteArray iconvName(quint16 number);

  // A byte that is no character of the code page becomes U+FFFD; firstBad, when given, is set
  // to the offset of the first such byte, or -1.
  QString decode(const char* bytes, qsizetype size, qsizetype* firstBad = nullptr) const;

 private:
  void* converter_;
};
