#pragma once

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

  // A byte that is no character of the code page becomes U+FFFD.
  QString decode(const char* bytes, qsizetype size) const;

 private:
  void* converter_;
};
