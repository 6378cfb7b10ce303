#pragma once

#include <QByteArrayView>

// How a .csv keeps a text from being taken for a formula. Excel and LibreOffice compute a field
// that begins with =, +, - or @ (and, after a tab or a carriage return, what follows), so a name
// such as =HYPERLINK(...) would become a live link. Such a text is written after an apostrophe,
// which both show as text. So that the reader can take off exactly what the writer added, a
// text that itself begins with an apostrophe gets one too: a field that begins with an
// apostrophe followed by one of these characters loses its first apostrophe on reading, and
// every other field is read as it stands. Export and import thus give back every text exactly.
namespace CsvFormulaGuard {

inline constexpr char kMark = '\'';

// Whether a text, written as it is, would begin with one of the guarded characters.
inline bool needed(QByteArrayView text) {
  if (text.isEmpty()) return false;
  switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
    case kMark:
      return true;
    default:
      return false;
  }
}

// Whether a field read from a .csv carries the writer's apostrophe in front of its text.
inline bool guarded(QByteArrayView field) {
  return field.size() >= 2 && field.front() == kMark && needed(field.sliced(1));
}

}  // namespace CsvFormulaGuard
