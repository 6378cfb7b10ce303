/*
 * Builds the account windows' labels and line edits, each with the object name it is given and
 * under the given parent, which takes ownership as Qt parents do.
 */
#include "users/UserFields.h"

#include <QLabel>
#include <QLineEdit>

namespace UserFields {

QLabel* label(QWidget* parent, const QString& name, const QString& caption) {
  auto* result = new QLabel(caption, parent);
  result->setObjectName(name);
  return result;
}

QLineEdit* box(QWidget* parent, const QString& name, bool secret) {
  auto* result = new QLineEdit(parent);
  result->setObjectName(name);
  if (secret) {
    result->setEchoMode(QLineEdit::Password);
    result->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
  }
  return result;
}

}  // namespace UserFields
