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
// Whether a typed password equals one an older database kept as typed, in a time that does
// not depend on where the two first differ.
bool equalsKeptAsTyped(const QString& stored, const QString& password);
// The hash of no one's password, made with the limits every stored hash is made with:
// checking a password against it costs what checking a real account does.
const QString& decoyHash();
// How many hashes this process has checked passwords against.
quint64 verificationsRun();

}  // namespace PasswordHash
