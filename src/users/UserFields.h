#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

// The named labels and boxes of the account windows.
namespace UserFields {

QLabel* label(QWidget* parent, const QString& name, const QString& caption);
// A text box; a secret one shows every typed character as "*".
QLineEdit* box(QWidget* parent, const QString& name, bool secret = false);

}  // namespace UserFields
