/*
 * Holds the account name and role in function-local statics, each empty until its setter runs;
 * later calls overwrite them.
 */
#include "data/Session.h"

namespace Session {
namespace {

QString& current() {
  static QString name;
  return name;
}

QString& currentRole() {
  static QString role;
  return role;
}

}  // namespace

void setAccount(const QString& name) {
  current() = name;
}

QString account() {
  return current();
}

void setRole(const QString& role) {
  currentRole() = role;
}

QString role() {
  return currentRole();
}

}  // namespace Session
