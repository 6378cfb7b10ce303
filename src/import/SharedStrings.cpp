/*
 * Reads a BIFF shared string table whose data is split over the SST record and its CONTINUE
 * records. append places each record in one running offset space, and open reads the header.
 * findNext then parses one string header at a time and records where its characters begin, so that
 * at() can decode them later through walk. read and skip move the cursor (at_, segment_) across
 * record borders. walk also has to handle the width byte that opens each continuation record. The
 * calls go in this order: every append, then open, then at or readAll.
 */
#include "import/SharedStrings.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "import/WorkbookError.h"

namespace {

[[noreturn]] void damaged(const char* detail) {
  throw WorkbookError(WorkbookError::Reason::Damaged, detail);
}

}  // namespace

void SharedStrings::append(const char* data, int size) {
  // Each segment starts at the sum of the earlier sizes: records of 8224 and 100 bytes start at 0
  // and 8224, and size_ becomes 8324.
  segments_.push_back(Segment{data, size_});
  size_ += size;
}

qsizetype SharedStrings::segmentEnd(int segment) const {
  return segment + 1 < int(segments_.size()) ? segments_[segment + 1].start : size_;
}

// Raw reads run across record borders.
void SharedStrings::read(char* out, qsizetype count) {
  // Checking the whole count first keeps the loop below from stepping past the last segment.
  if (count < 0 || at_ + count > size_) damaged("string table cut short");
  while (count > 0) {
    while (at_ >= segmentEnd(segment_)) ++segment_;
    const qsizetype n = std::min(count, segmentEnd(segment_) - at_);
    std::memcpy(out, segments_[segment_].data + (at_ - segments_[segment_].start), n);
    out += n;
    at_ += n;
    count -= n;
  }
}

void SharedStrings::skip(qsizetype count) {
  if (count < 0 || at_ + count > size_) damaged("string table cut short");
  at_ += count;
}

quint8 SharedStrings::byte() {
  char value;
  read(&value, 1);
  return quint8(value);
}

quint16 SharedStrings::word() {
  char value[2];
  read(value, 2);
  return qFromLittleEndian<quint16>(value);
}

quint32 SharedStrings::dword() {
  char value[4];
  read(value, 4);
  return qFromLittleEndian<quint32>(value);
}

template <typename Run>
std::pair<qsizetype, int> SharedStrings::walk(const Entry& entry, Run&& run) const {
  qsizetype at = entry.at;
  int segment = entry.segment;
  bool wide = entry.wide;
  int count = entry.count;
  while (count > 0) {
    while (segment + 1 < int(segments_.size()) && at >= segmentEnd(segment)) ++segment;
    const qsizetype end = segmentEnd(segment);
    if (at >= end) damaged("string cut short");
    const char* p = segments_[segment].data + (at - segments_[segment].start);
    // At the start of any record but the first, the first byte is not a character. Its low bit
    // sets 8- or 16-bit width for the characters after it, and it is not counted.
    if (at == segments_[segment].start && segment > 0) {
      wide = quint8(*p) & 1;
      ++at;
      continue;
    }
    const int unit = wide ? 2 : 1;
    // With 5 bytes left in a record and wide characters, n is 2. The next pass then finds 1 byte,
    // so n is 0 and the string is refused.
    const qsizetype n = std::min<qsizetype>(count, (end - at) / unit);
    if (n == 0) damaged("character split by a record border");
    run(p, n, wide);
    at += n * unit;
    count -= int(n);
  }
  return {at, segment};
}

void SharedStrings::open() {
  at_ = 0;
  segment_ = 0;
  skip(4);  // the number of cells using the table
  unique_ = dword();
}

// False at the end of the table.
bool SharedStrings::findNext() {
  if (broken_) damaged("string table damaged");
  // The search stops once the declared number of strings is found or the data ends, so a header
  // claiming more strings than the data holds simply ends the search.
  if (quint32(entries_.size()) >= unique_ || at_ >= size_) return false;
  // Damage leaves the position inside a string: every later search must fail as well.
  broken_ = true;
  Entry entry;
  entry.count = word();
  const quint8 flags = byte();
  entry.wide = flags & 0x01;
  // Flag 0x08 adds a count of 4-byte entries, and 0x04 a byte length of further data. Both follow
  // the characters and are skipped.
  const int runs = flags & 0x08 ? word() : 0;
  const qint64 extra = flags & 0x04 ? qint64(dword()) : 0;
  while (segment_ + 1 < int(segments_.size()) && at_ >= segmentEnd(segment_)) ++segment_;
  entry.at = at_;
  entry.segment = segment_;
  // A run that does nothing makes walk only measure the string, which finds where the next header
  // begins.
  const auto [after, segment] = walk(entry, [](const char*, qsizetype, bool) {});
  at_ = after;
  segment_ = segment;
  skip(qsizetype(4) * runs);
  skip(extra);
  entries_.push_back(entry);
  broken_ = false;
  return true;
}

void SharedStrings::readAll() {
  while (findNext()) {
  }
}

QString SharedStrings::at(quint32 index) {
  // Strings are found lazily, only up to the index asked for. An index past the table's end
  // throws.
  while (index >= entries_.size())
    if (!findNext()) damaged("shared string out of range");
  const Entry& entry = entries_[index];
  if (entry.count == 0) return QString(QLatin1String(""));
  QString text(entry.count, Qt::Uninitialized);
  QChar* out = text.data();
  walk(entry, [&](const char* p, qsizetype n, bool wide) {
    if (wide) {
      // 16-bit characters are converted from little-endian straight into the QString's buffer, and
      // each 8-bit byte becomes the code point of the same value.
      qFromLittleEndian<quint16>(p, n, out);
    } else {
      for (qsizetype i = 0; i < n; ++i) out[i] = QChar(quint8(p[i]));
    }
    out += n;
  });
  return text;
}
