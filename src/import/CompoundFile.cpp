#include "import/CompoundFile.h"

#include <QSet>
#include <algorithm>
#include <cstring>

#include "import/WorkbookError.h"

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kHeaderSize = 512;
constexpr int kEntrySize = 128;
const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

quint16 u16(const char* p) {
  return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

quint32 u32(const char* p) {
  return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
         quint32(quint8(p[3])) << 24;
}

[[noreturn]] void damaged(const char* detail) {
  throw WorkbookError(WorkbookError::Reason::Damaged, detail);
}

}  // namespace

bool CompoundFile::hasSignature(const QByteArray& bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.constData(), kSignature, 8) == 0;
}

CompoundFile::CompoundFile(QByteArray bytes) : bytes_(std::move(bytes)) {
  if (!hasSignature(bytes_))
    throw WorkbookError(WorkbookError::Reason::NotAWorkbook, "no compound file signature");
  if (bytes_.size() < kHeaderSize) damaged("header cut short");
  const char* header = bytes_.constData();
  const quint16 sectorShift = u16(header + 0x1E);
  const quint16 miniShift = u16(header + 0x20);
  if (sectorShift != 9 && sectorShift != 12) damaged("sector size");
  if (miniShift != 6) damaged("mini sector size");
  sectorSize_ = 1 << sectorShift;
  miniSectorSize_ = 1 << miniShift;
  miniCutoff_ = u32(header + 0x38);
  // Sectors are counted after the header, which fills the first sector-sized block. Export tools
  // often end the file with the last byte of its last stream: that sector counts, short as it is.
  const qsizetype body = bytes_.size() - sectorSize_;
  sectorCount_ = body > 0 ? quint32((body + sectorSize_ - 1) / sectorSize_) : 0;
  wholeSectors_ = body > 0 ? quint32(body / sectorSize_) : 0;

  // The allocation table's own sectors: 109 in the header, the rest in a chain of DIFAT sectors.
  const quint32 fatSectors = u32(header + 0x2C);
  if (fatSectors > sectorCount_) damaged("allocation table larger than the file");
  QList<quint32> fatList;
  for (int i = 0; i < 109 && quint32(fatList.size()) < fatSectors; ++i)
    fatList << u32(header + 0x4C + 4 * i);
  quint32 difat = u32(header + 0x44);
  QSet<quint32> seen;
  const int perDifat = sectorSize_ / 4 - 1;
  while (quint32(fatList.size()) < fatSectors) {
    if (difat >= sectorCount_ || seen.contains(difat)) damaged("DIFAT chain");
    seen.insert(difat);
    const QByteArray block = sector(difat);
    for (int i = 0; i < perDifat && quint32(fatList.size()) < fatSectors; ++i)
      fatList << u32(block.constData() + 4 * i);
    difat = u32(block.constData() + 4 * perDifat);
  }
  fat_ = readTable(fatList);

  const QByteArray directory = chain(fat_, u32(header + 0x30), 0, false);
  for (qsizetype at = 0; at + kEntrySize <= directory.size(); at += kEntrySize) {
    const char* p = directory.constData() + at;
    Entry entry;
    const int nameBytes = qBound(0, int(u16(p + 0x40)), 64);
    const int chars = nameBytes / 2 > 0 ? nameBytes / 2 - 1 : 0;  // without the terminator
    QString name(chars, Qt::Uninitialized);
    for (int i = 0; i < chars; ++i) name[i] = QChar(u16(p + 2 * i));
    entry.name = name;
    entry.type = quint8(p[0x42]);
    entry.left = u32(p + 0x44);
    entry.right = u32(p + 0x48);
    entry.child = u32(p + 0x4C);
    entry.start = u32(p + 0x74);
    // Version 3 files keep garbage in the high half of the size.
    entry.size =
        sectorShift == 9 ? u32(p + 0x78) : (quint64(u32(p + 0x7C)) << 32 | quint64(u32(p + 0x78)));
    entries_ << entry;
  }
  if (entries_.isEmpty() || entries_.first().type != 5) damaged("no root entry");

  const quint32 miniFatStart = u32(header + 0x3C);
  if (miniFatStart != kEndOfChain && miniFatStart != kNoStream)
    miniFat_ = readTable(sectorChain(miniFatStart));
  const Entry& root = entries_.first();
  // The mini stream may end in a short last sector too; a small stream past its end is refused
  // when read.
  if (root.start != kEndOfChain && root.start != kNoStream && root.size > 0)
    miniStream_ = chain(fat_, root.start, root.size, false, true);
}

QByteArray CompoundFile::sector(quint32 index) const {
  // The allocation tables are read whole.
  if (index >= wholeSectors_) damaged("sector beyond the end of the file");
  return bytes_.mid(qsizetype(index + 1) * sectorSize_, sectorSize_);
}

QList<quint32> CompoundFile::readTable(const QList<quint32>& sectors) const {
  QList<quint32> table;
  table.reserve(sectors.size() * (sectorSize_ / 4));
  for (quint32 index : sectors) {
    const QByteArray block = sector(index);
    for (int i = 0; i + 4 <= block.size(); i += 4) table << u32(block.constData() + i);
  }
  return table;
}

QList<quint32> CompoundFile::sectorChain(quint32 start) const {
  QList<quint32> sectors;
  quint32 at = start;
  while (at != kEndOfChain) {
    if (at >= quint32(fat_.size()) || quint32(sectors.size()) > sectorCount_)
      damaged("broken sector chain");
    sectors << at;
    at = fat_.at(at);
  }
  return sectors;
}

QByteArray CompoundFile::chain(const QList<quint32>& table, quint32 start, quint64 size, bool mini,
                               bool partial) const {
  // size 0: the whole chain (the directory, whose size is not recorded).
  const int unit = mini ? miniSectorSize_ : sectorSize_;
  const char* base = mini ? miniStream_.constData() : bytes_.constData() + sectorSize_;
  const quint64 available =
      quint64(mini ? miniStream_.size() : std::max<qsizetype>(0, bytes_.size() - sectorSize_));
  const quint64 limit = (available + unit - 1) / unit;  // sectors that start in the file
  if (size > limit * unit && !partial) damaged("stream larger than the file");
  QList<quint32> sectors;
  quint32 at = start;
  while (at != kEndOfChain && (size == 0 || quint64(sectors.size()) * unit < size)) {
    if (at >= quint32(table.size()) || quint64(sectors.size()) >= limit)
      damaged("broken sector chain");
    if (at >= limit) damaged(mini ? "mini sector" : "sector beyond the end of the file");
    sectors << at;
    at = table.at(at);
  }
  for (qsizetype i = 0; i + 1 < sectors.size(); ++i)
    if (quint64(sectors.at(i) + 1) * unit > available) damaged("sector cut short");
  const quint64 length = quint64(sectors.size()) * unit;
  if (length < size && !partial) damaged("stream cut short");
  // What the file holds of the stream: a last sector may be short, but every byte the stream
  // says it has must be there (a chain's sectors are in the file, but not always whole).
  quint64 wanted = size > 0 ? std::min(size, length) : length;
  if (!sectors.isEmpty()) {
    const quint64 last = quint64(sectors.last()) * unit;
    const quint64 inLast = wanted - (quint64(sectors.size()) - 1) * unit;
    if (last + inLast > available) {
      if (size > 0 && !partial) damaged("stream cut short");
      wanted -= last + inLast - available;
    }
  }
  // A stream stored in one run of sectors (the usual case) is used where it lies, so a large
  // workbook is not copied once more.
  const bool oneRun =
      std::adjacent_find(sectors.cbegin(), sectors.cend(),
                         [](quint32 a, quint32 b) { return b != a + 1; }) == sectors.cend();
  if (!mini && !sectors.isEmpty() && oneRun)
    return QByteArray::fromRawData(base + qsizetype(sectors.first()) * unit, qsizetype(wanted));
  QByteArray out;
  out.reserve(qsizetype(wanted));
  for (quint32 sector : sectors) {
    const qsizetype n = qsizetype(std::min<quint64>(unit, wanted - quint64(out.size())));
    if (n <= 0) break;
    out.append(base + qsizetype(sector) * unit, n);
  }
  return out;
}

std::optional<QByteArray> CompoundFile::stream(const QString& name) const {
  // The root's children form a tree through the left and right links.
  QList<quint32> pending{entries_.first().child};
  QSet<quint32> visited;
  while (!pending.isEmpty()) {
    const quint32 index = pending.takeLast();
    if (index == kNoStream) continue;
    if (index >= quint32(entries_.size()) || visited.contains(index)) damaged("directory tree");
    visited.insert(index);
    const Entry& entry = entries_.at(index);
    if (entry.type == 2 && entry.name.compare(name, Qt::CaseInsensitive) == 0) {
      if (entry.size == 0) return QByteArray();
      const bool mini = entry.size < miniCutoff_;
      return chain(mini ? miniFat_ : fat_, entry.start, entry.size, mini);
    }
    pending << entry.left << entry.right;
  }
  return std::nullopt;
}
