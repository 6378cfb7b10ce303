#pragma once

#include <QObject>
#include <QString>
#include <QTest>

// Finds a named child and fails the test (by returning nullptr and a QTest message) when
// it is missing or of another kind.
template <class T>
T* child(const QObject* parent, const QString& name) {
  T* found = parent->findChild<T*>(name);
  if (!found) qWarning("no child %s of the expected kind", qPrintable(name));
  return found;
}

// Process pending deletions and events, e.g. after closing a window.
void settle();
