#pragma once

#include <QByteArray>
#include <QString>

// The committed fixture workbooks (tests/fixtures).
namespace Fixtures {

QString path(const QString& name);
QByteArray bytes(const QString& name);

}  // namespace Fixtures
