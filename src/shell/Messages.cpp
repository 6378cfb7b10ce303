/*
 * Routes every message box through show(). It builds a Shown record, putting the application title
 * in place of an empty title, and hands it to the installed responder if there is one. Otherwise
 * it turns the Buttons and Icon enums into a QMessageBox, widens it for its title, sets its escape
 * button, runs it modally and maps the pressed button back to an Answer. ScriptedMessages
 * installs, for its lifetime, a responder that logs each box and answers from a queue, falling
 * back to defaultAnswer().
 */
#include "shell/Messages.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <algorithm>

#include "shell/AppInfo.h"

namespace Messages {
namespace {

// A function-local static, built on first use. While it stays an empty std::function, show() uses
// real dialogs.
Responder& responder() {
  static Responder value;
  return value;
}

QMessageBox::StandardButtons standardButtons(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
      return QMessageBox::Ok;
    case Buttons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::AbortRetryIgnore:
      return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case Buttons::RetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
    case Buttons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case Buttons::SaveDiscardCancel:
      return QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
  }
  // Reached only for a value outside the enum.
  return QMessageBox::Ok;
}

QMessageBox::Icon standardIcon(Icon icon) {
  switch (icon) {
    case Icon::None:
      return QMessageBox::NoIcon;
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::Warning:
      return QMessageBox::Warning;
    case Icon::Critical:
      return QMessageBox::Critical;
    case Icon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// A box as narrow as its text would leave its title under the window manager's buttons.
void keepTitleInView(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  // A title 400 pixels wide gives max(300, 400 + 150) = 550. Any short title gives the 300
  // minimum.
  const int width = std::max(
      kMinimumWidth, box.fontMetrics().horizontalAdvance(box.windowTitle()) + kMinimumWidth / 2);
  // A zero-height spacer in a new bottom row spanning every column keeps the grid from laying out
  // narrower than that width.
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

Answer answerOf(int button) {
  switch (button) {
    case QMessageBox::Cancel:
      return Answer::Cancel;
    case QMessageBox::Abort:
      return Answer::Abort;
    case QMessageBox::Retry:
      return Answer::Retry;
    case QMessageBox::Ignore:
      return Answer::Ignore;
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    case QMessageBox::Save:
      return Answer::Save;
    case QMessageBox::Discard:
      return Answer::Discard;
    // Ok itself, and any code not listed above, maps to Answer::Ok.
    default:
      return Answer::Ok;
  }
}

}  // namespace

Answer defaultAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel:
      return Answer::Ok;
    case Buttons::AbortRetryIgnore:
      return Answer::Abort;
    case Buttons::RetryCancel:
      return Answer::Cancel;
    case Buttons::YesNo:
      return Answer::No;
    case Buttons::SaveDiscardCancel:
      return Answer::Cancel;
  }
  return Answer::Ok;
}

Answer show(const QString& text, const QString& title, Buttons buttons, Icon icon) {
  const Shown shown{text, title.isEmpty() ? AppInfo::title() : title, buttons, icon};
  if (responder()) return responder()(shown);

  QMessageBox box(standardIcon(icon), shown.title, text, standardButtons(buttons),
                  QApplication::activeWindow());
  keepTitleInView(box);
  // Escape and closing the box pick Cancel for these sets, and No for YesNo.
  if (buttons == Buttons::OkCancel) box.setEscapeButton(QMessageBox::Cancel);
  if (buttons == Buttons::RetryCancel) box.setEscapeButton(QMessageBox::Cancel);
  if (buttons == Buttons::YesNo) box.setEscapeButton(QMessageBox::No);
  if (buttons == Buttons::SaveDiscardCancel) {
    // These buttons are relabelled in Chinese here. Save is the default, so Enter saves.
    box.button(QMessageBox::Save)->setText(QStringLiteral("保存"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("不保存"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
  }
  return answerOf(box.exec());
}

void setResponder(Responder value) {
  responder() = std::move(value);
}

}  // namespace Messages

ScriptedMessages::ScriptedMessages() {
  // The lambda captures this, and the destructor clears the responder, so no box reaches a
  // destroyed object. A second instance replaces the first one's responder.
  Messages::setResponder([this](const Messages::Shown& shown) {
    log_.append(shown);
    if (!answers_.isEmpty()) return answers_.takeFirst();
    return Messages::defaultAnswer(shown.buttons);
  });
}

ScriptedMessages::~ScriptedMessages() {
  Messages::setResponder({});
}

QStringList ScriptedMessages::texts() const {
  QStringList result;
  for (const Messages::Shown& shown : log_) result << shown.text;
  return result;
}
