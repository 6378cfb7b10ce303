#include "data/Session.h"

namespace Session {
namespace {

QString& current() {
  static QString name;
  return name;
}

}  // namespace

void setAccount(const QString& name) {
  current() = name;
}

QString account() {
  return current();
}

}  // namespace Session
