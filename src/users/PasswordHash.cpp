#include "users/PasswordHash.h"

#include <sodium.h>

#include <QByteArray>
#include <algorithm>
#include <stdexcept>

namespace PasswordHash {
namespace {

void ensureSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("无法初始化密码库");
}

// Wipes the password's bytes once they are no longer needed.
class SecretBytes {
 public:
  explicit SecretBytes(const QString& text) : bytes_(text.toUtf8()) {}
  ~SecretBytes() { sodium_memzero(bytes_.data(), static_cast<size_t>(bytes_.size())); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  const char* data() const { return bytes_.constData(); }
  unsigned long long size() const { return static_cast<unsigned long long>(bytes_.size()); }

 private:
  QByteArray bytes_;
};

}  // namespace

QString hash(const QString& password) {
  ensureSodium();
  const SecretBytes secret(password);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("内存不足，无法保存密码");
  return QString::fromLatin1(out);
}

bool isHash(const QString& stored) {
  return stored.startsWith(QLatin1String("$argon2id$")) ||
         stored.startsWith(QLatin1String("$argon2i$"));
}

bool verify(const QString& storedHash, const QString& password) {
  ensureSodium();
  const QByteArray stored = storedHash.toLatin1();
  if (stored.size() >= crypto_pwhash_STRBYTES) return false;
  char buffer[crypto_pwhash_STRBYTES] = {};
  std::copy(stored.cbegin(), stored.cend(), buffer);
  const SecretBytes secret(password);
  return crypto_pwhash_str_verify(buffer, secret.data(), secret.size()) == 0;
}

}  // namespace PasswordHash
