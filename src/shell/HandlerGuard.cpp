#include "shell/HandlerGuard.h"

#include <QString>
#include <exception>

#include "data/DatabaseError.h"
#include "shell/Messages.h"

namespace {

QString describe(const DatabaseError& error) {
  if (error.kind() == DatabaseError::Kind::ConnectionLost)
    return QStringLiteral("无法连接数据库，请稍后重试。已经保存的数据不受影响。\n\n错误号: %1\n%2")
        .arg(error.code(), error.message());
  return QStringLiteral("错误号: %1\n%2").arg(error.code(), error.message());
}

}  // namespace

bool runGuarded(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const DatabaseError& error) {
    // Another desk held the database longer than this one waits: nothing went wrong here and
    // the clerk only has to try again, so it reads as a notice, what to do first.
    if (error.isBusy())
      Messages::show(QStringLiteral("%1\n\n错误号: %2").arg(error.message(), error.code()),
                     QStringLiteral("提示"), Messages::Buttons::Ok, Messages::Icon::Warning);
    else
      Messages::show(describe(error), QStringLiteral("错误"), Messages::Buttons::Ok,
                     Messages::Icon::Critical);
  } catch (const std::exception& error) {
    Messages::show(QString::fromUtf8(error.what()), QStringLiteral("错误"), Messages::Buttons::Ok,
                   Messages::Icon::Critical);
  }
  return false;
}
