#pragma once

#include <QString>

// A name of `length` characters, of every UTF-8 width from one byte to four, varied enough
// that few of its runs of three characters repeat. The same seed gives the same name.
QString longName(int length, quint32 seed);
// `count` characters of `text` from character `from` (counted from the end when negative); a
// character outside the basic plane counts once, as the name index counts it.
QString characters(const QString& text, qsizetype from, qsizetype count);
