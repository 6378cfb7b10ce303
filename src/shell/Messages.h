#pragma once

#include <QList>
#include <QString>
#include <functional>

// Every message box of the system goes through here, so tests can answer them.
namespace Messages {

// SaveDiscardCancel: 保存 / 不保存 / 取消, asked before typed work would be lost.
enum class Buttons { Ok, OkCancel, AbortRetryIgnore, RetryCancel, YesNo, SaveDiscardCancel };
enum class Icon { None, Information, Warning, Critical, Question };
enum class Answer { Ok, Cancel, Abort, Retry, Ignore, Yes, No, Save, Discard };

struct Shown {
  QString text;
  QString title;  // as shown: an empty title becomes the application title
  Buttons buttons = Buttons::Ok;
  Icon icon = Icon::None;
};

using Responder = std::function<Answer(const Shown&)>;

// No box is narrower than this, so the title stays in view beside the window manager's buttons.
constexpr int kMinimumWidth = 300;

// Shows a modal box and returns the button pressed.
Answer show(const QString& text, const QString& title = {}, Buttons buttons = Buttons::Ok,
            Icon icon = Icon::None);
// Replaces the real dialogs (tests); an empty responder restores them.
void setResponder(Responder responder);
// The answer a box gives when nobody picks one: its way out.
Answer defaultAnswer(Buttons buttons);

}  // namespace Messages

// Answers message boxes for its lifetime: queued answers first, then each box's default.
// Keeps a log of every box shown.
class ScriptedMessages {
 public:
  ScriptedMessages();
  ~ScriptedMessages();
  ScriptedMessages(const ScriptedMessages&) = delete;
  ScriptedMessages& operator=(const ScriptedMessages&) = delete;

  void answerNext(Messages::Answer answer) { answers_.append(answer); }
  const QList<Messages::Shown>& log() const { return log_; }
  QStringList texts() const;
  // The last box shown; an empty Shown when none was.
  Messages::Shown last() const { return log_.isEmpty() ? Messages::Shown{} : log_.last(); }
  void clear() { log_.clear(); }

 private:
  QList<Messages::Answer> answers_;
  QList<Messages::Shown> log_;
};
