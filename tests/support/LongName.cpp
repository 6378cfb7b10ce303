/*
 * Builds repeatable test names from a 32-bit linear congruential generator, and cuts strings by
 * code point rather than by UTF-16 unit. Each step picks one of four Unicode ranges, which need
 * one to four UTF-8 bytes. The character is then appended as one UTF-16 unit, or as a surrogate
 * pair above U+FFFF.
 */
#include "support/LongName.h"

#include <QList>

QString longName(int length, quint32 seed) {
  QString name;
  // Each character takes at most two UTF-16 units, so twice the length is always enough room.
  name.reserve(2 * length);
  quint32 state = seed;
  for (int i = 0; i < length; ++i) {
    state = state * 1664525u + 1013904223u;
    // In a generator modulo 2^32 the low bits repeat quickly; the lowest two cycle every four
    // steps. Dropping eight bits keeps pick % 4 from choosing the ranges in a fixed round.
    const quint32 pick = state >> 8;
    const quint32 offset = pick / 4;
    char32_t character = 0;
    switch (pick % 4) {
      case 0:
        character = U'a' + offset % 26;
        break;
      case 1:
        // Sixty-four letters from U+00C0 to U+00FF, each two UTF-8 bytes. The next case stays
        // within U+4E00..U+9C1F, three bytes each.
        character = U'\u00C0' + offset % 64;
        break;
      case 2:
        character = U'\u4E00' + offset % 20000;
        break;
      default:
        character = U'\U00020000' + offset % 1000;
        break;
    }
    if (QChar::requiresSurrogates(character)) {
      name += QChar(QChar::highSurrogate(character));
      name += QChar(QChar::lowSurrogate(character));
    } else {
      name += QChar(char16_t(character));
    }
  }
  return name;
}

QString characters(const QString& text, qsizetype from, qsizetype count) {
  const QList<uint> all = text.toUcs4();
  // A negative from counts back from the end: on ten characters, from -3 gives a start of 7.
  const qsizetype start = from < 0 ? all.size() + from : from;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(all.constData()) + start, count);
}
