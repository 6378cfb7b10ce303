/*
 * Stores and checks passwords with libsodium's Argon2 string form. hash makes a new string with
 * the interactive limits, verify checks a typed password against a stored string, and
 * equalsKeptAsTyped compares a typed password with one stored as plain text by comparing
 * fixed-length digests. Each function that calls into libsodium calls ensureSodium first. Each of
 * these functions keeps the password's UTF-8 bytes in a SecretBytes, which zeroes them when it
 * goes out of scope. verify adds to a process-wide atomic counter that verificationsRun reads, and
 * decoyHash builds its value once on first use.
 */
#include "users/PasswordHash.h"

#include <sodium.h>

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace PasswordHash {
namespace {

// The function-local static runs sodium_init only once. A result of 0 (first start) or 1 (already
// started) counts as ready. After a failure the static stays false, so every later call throws
// without trying again.
void ensureSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("无法初始化密码库");
}

// Wipes the password's bytes once they are no longer needed.
class SecretBytes {
 public:
  // libsodium works on bytes, so the password is hashed as its UTF-8 encoding.
  explicit SecretBytes(const QString& text) : bytes_(text.toUtf8()) {}
  ~SecretBytes() { sodium_memzero(bytes_.data(), static_cast<size_t>(bytes_.size())); }
  // Without copies, the bytes live in one object and are wiped once, by its destructor.
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  const char* data() const { return bytes_.constData(); }
  unsigned long long size() const { return static_cast<unsigned long long>(bytes_.size()); }

 private:
  QByteArray bytes_;
};

// Atomic so that verify calls on several threads each add one.
std::atomic<quint64> verifications{0};

// Made once with the interactive limits of this libsodium; a library with other limits gets
// a decoy made at first use instead.
constexpr char kFixedDecoy[] =
    "$argon2id$v=19$m=65536,t=2,p=1$9qi+BHKxJ9w9mip7swxcMQ$"
    "JvpfhuIZky5qdcbQganfqLb/T55w6XmltwzBIllYtdM";

}  // namespace

QString hash(const QString& password) {
  ensureSodium();
  const SecretBytes secret(password);
  char out[crypto_pwhash_STRBYTES];
  // A nonzero result means libsodium could not finish the hash, which the message reports as lack
  // of memory.
  if (crypto_pwhash_str(out, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("内存不足，无法保存密码");
  return QString::fromLatin1(out);
}

// Both prefixes are needed: "$argon2id$..." does not start with "$argon2i$", because 'd' stands
// where the second '$' would be.
bool isHash(const QString& stored) {
  return stored.startsWith(QLatin1String("$argon2id$")) ||
         stored.startsWith(QLatin1String("$argon2i$"));
}

bool verify(const QString& storedHash, const QString& password) {
  ensureSodium();
  const QByteArray stored = storedHash.toLatin1();
  // crypto_pwhash_str_verify reads a NUL-terminated string. A stored value of STRBYTES characters
  // or more cannot fit with its terminator, so it is refused before copying, and the zeroed buffer
  // terminates any shorter one.
  if (stored.size() >= crypto_pwhash_STRBYTES) return false;
  char buffer[crypto_pwhash_STRBYTES] = {};
  std::copy(stored.cbegin(), stored.cend(), buffer);
  const SecretBytes secret(password);
  // Counted before the check, so matches and mismatches both count. Values refused above for
  // length are not counted.
  ++verifications;
  return crypto_pwhash_str_verify(buffer, secret.data(), secret.size()) == 0;
}

bool equalsKeptAsTyped(const QString& stored, const QString& password) {
  ensureSodium();
  // Digests of equal length are compared, so neither the content nor the length of the
  // stored password shows in the time taken.
  auto digest = [](const QString& text) {
    const SecretBytes bytes(text);
    QByteArray out(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), crypto_generichash_BYTES,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr,
                       0);
    return out;
  };
  // Both sides become crypto_generichash_BYTES (32) bytes whatever their lengths, so sodium_memcmp
  // always compares the same amount.
  const QByteArray a = digest(stored);
  const QByteArray b = digest(password);
  return sodium_memcmp(a.constData(), b.constData(), crypto_generichash_BYTES) == 0;
}

const QString& decoyHash() {
  static const QString value = [] {
    ensureSodium();
    // A result of 0 means the fixed string already uses this library's algorithm and limits.
    // Otherwise a hash of 44 base64 characters, made from 32 random bytes, takes its place. If
    // hash throws, the static is not set and the next call tries again.
    if (crypto_pwhash_str_needs_rehash(kFixedDecoy, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                       crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0)
      return QString::fromLatin1(kFixedDecoy);
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    return hash(QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(random), sizeof random).toBase64()));
  }();
  return value;
}

quint64 verificationsRun() {
  return verifications.load();
}

}  // namespace PasswordHash
