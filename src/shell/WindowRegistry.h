#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// One instance per window class for the process. Showing a window creates it on first use,
// brings an open one to the front unchanged, and loads a closed one afresh (windows delete
// themselves when closed). A window that must react to being shown again while open (e.g.
// to re-read its data) declares a slot `void reshown()`, which the registry then calls. Windows are
// known by their class name, so the main window can open windows of subsystems it does not link
// against.
namespace WindowRegistry {

using Factory = std::function<QWidget*()>;
// Whether the window may be shown now: empty, or the refusal to tell the user instead.
using Admission = std::function<QString()>;

// A window with an admission is shown only when it admits; every way of opening it (menu,
// toolbar, another window) goes through show(), so none gets past it.
void registerWindow(const QString& name, Factory factory, Admission admission = {});
bool isRegistered(const QString& name);
// Shows the named window; nullptr when no such window is registered, or when its admission
// refuses (which is then said in a message box). Without activation the
// window comes to the front but the focus stays where it is (e.g. in an open menu).
QWidget* show(const QString& name, bool activate = true);
// The open instance, or nullptr.
QWidget* find(const QString& name);
// Closes every open window (without asking them), e.g. when the program ends.
void closeAll();
// Whether closeAll() is closing the windows: a window then asks nothing before it goes.
bool closingAll();

// Takes a freshly created window under the registry's care and shows it.
QWidget* adopt(const QString& name, QWidget* window, bool activate = true);

template <class W>
W* show() {
  const QString name = QString::fromLatin1(W::staticMetaObject.className());
  if (!isRegistered(name)) registerWindow(name, [] { return new W; });
  return qobject_cast<W*>(show(name));
}

template <class W>
W* find() {
  return qobject_cast<W*>(find(QString::fromLatin1(W::staticMetaObject.className())));
}

}  // namespace WindowRegistry
