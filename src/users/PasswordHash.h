#pragma once

#include <QString>

// Stored passwords are Argon2id hashes (libsodium's string form, interactive limits).
namespace PasswordHash {

// The hash of a password as it goes into t_user.密码. Throws std::runtime_error when the
// machine cannot spare the memory the hash needs.
QString hash(const QString& password);
// Whether a stored 密码 value is a hash rather than a password kept as typed by an older
// database.
bool isHash(const QString& stored);
// Whether a typed password matches a stored hash. Letter case matters.
bool verify(const QString& storedHash, const QString& password);

}  // namespace PasswordHash
