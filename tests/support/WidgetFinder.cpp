/*
 * Runs pending deferred deletions, then posted events, then the deletions those events posted.
 */
#include "support/WidgetFinder.h"

#include <QCoreApplication>
#include <QEvent>

void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
