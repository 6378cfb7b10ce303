/*
 * Checks the first page of an Access file in order: signature, engine version, page size against
 * file size, then an RC4-unmasked region for an encryption key and a password. Each refusal throws
 * MigrationError with a message for the clerk; only a Jet 3 or Jet 4 file with neither returns a
 * header.
 */
#include "migrate/AccessHeader.h"

#include <QtEndian>
#include <array>
#include <cmath>

#include "migrate/MigrationError.h"

namespace {

constexpr int kVersionAt = 0x14;
constexpr int kMaskedFrom = 0x18;
constexpr int kCodePageAt = 0x3C;
constexpr int kKeyAt = 0x3E;
constexpr int kPasswordAt = 0x42;
constexpr int kCreatedAt = 0x72;  // Jet 4: the day the file was made, which masks the password

// Key schedule over 256 bytes, then each data byte XORed with the next keystream byte; the same
// call masks and unmasks.
QByteArray rc4(const QByteArray& key, QByteArray data) {
  std::array<quint8, 256> s{};
  for (int i = 0; i < 256; ++i) s[i] = quint8(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + quint8(key[i % key.size()])) & 0xFF;
    std::swap(s[i], s[j]);
  }
  for (int n = 0, i = 0, j = 0; n < data.size(); ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    data[n] = char(quint8(data[n]) ^ s[(s[i] + s[j]) & 0xFF]);
  }
  return data;
}

}  // namespace

AccessHeader AccessHeader::read(const QByteArray& page, qint64 fileSize, const QString& fileName) {
  const QByteArray jet("Standard Jet DB", 16);
  const QByteArray ace("Standard ACE DB", 16);
  // Needs at least 2048 bytes, a zero first byte and one of the two signatures at offset 4.
  if (page.size() < 2048 || page.at(0) != 0 || (page.mid(4, 16) != jet && page.mid(4, 16) != ace))
    throw MigrationError(QStringLiteral("%1 不是 Access 数据库文件").arg(fileName));
  const quint32 version = qFromLittleEndian<quint32>(page.constData() + kVersionAt);
  // Version 0 reads as Jet 3 and 1 as Jet 4; anything higher, or the ACE signature, is refused.
  if (version >= 2 || page.mid(4, 16) == ace)
    throw MigrationError(
        QStringLiteral("%1 是 Access 2007 或更新版本的数据库（.accdb）；请先在 Access 中将它另存为 "
                       "2002-2003 格式的 .mdb 文件，再导入")
            .arg(fileName));
  AccessHeader header;
  header.kind = version == 0 ? Kind::Jet3 : Kind::Jet4;
  header.pageSize = version == 0 ? 2048 : 4096;
  // A 10,000-byte Jet 4 file is refused as no whole number of 4096-byte pages, and an 8192-byte
  // one as fewer than three pages.
  if (page.size() < header.pageSize || fileSize % header.pageSize != 0 ||
      fileSize < 3 * header.pageSize)
    throw MigrationError(QStringLiteral("%1 不完整（文件被截断或已损坏），无法读取").arg(fileName));
  const int masked = header.kind == Kind::Jet3 ? 126 : 128;
  const QByteArray plain = page.left(kMaskedFrom) +
                           rc4(QByteArray("\xC7\xDA\x39\x6B", 4), page.mid(kMaskedFrom, masked));
  header.codePage = qFromLittleEndian<quint16>(plain.constData() + kCodePageAt);
  if (qFromLittleEndian<quint32>(plain.constData() + kKeyAt) != 0)
    throw MigrationError(
        QStringLiteral("%1 已加密；请先在 Access 中解密数据库，再导入").arg(fileName));
  QByteArray password = plain.mid(kPasswordAt, header.kind == Kind::Jet3 ? 20 : 40);
  if (header.kind == Kind::Jet4) {
    const double created = qFromLittleEndian<double>(plain.constData() + kCreatedAt);
    const qint32 day = std::isfinite(created) ? qint32(std::floor(created)) : 0;
    char mask[4];
    qToLittleEndian(day, mask);
    // Jet 4 masks the password further with the four bytes of the whole creation day; a non-finite
    // date gives day 0.
    for (int i = 0; i < password.size(); ++i) password[i] = char(password[i] ^ mask[i % 4]);
  }
  // Any non-zero byte left after unmasking means a password is set.
  if (password.count('\0') != password.size())
    throw MigrationError(
        QStringLiteral("%1 设有数据库密码；请先在 Access 中撤消密码，再导入").arg(fileName));
  return header;
}
