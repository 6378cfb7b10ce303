#pragma once

#include <QDate>
#include <QString>
#include <optional>

// What a typed 身份证 number says of its holder, put into the fields the clerk left alone.
class IdentityAutoFill {
 public:
  struct Fields {
    QDate birthday;  // 出生年月; invalid when the box is empty
    QString sex;     // 人员性别
    QString age;     // 人员年龄

    bool operator==(const Fields&) const = default;
  };

  // The fields to show once `number` is typed. A sound 15- or 18-character number fills each field
  // that is empty, still shows the entry window's default date (today), or holds what this
  // filled in before; anything else the clerk set stays. When the number stops being sound,
  // the fields that still hold what it filled in are emptied.
  Fields apply(const QString& idType, const QString& number, const Fields& shown,
               const QDate& today);
  // A person was loaded or the fields emptied: nothing on screen came from here any more.
  void forget() { filled_.reset(); }

 private:
  std::optional<Fields> filled_;
};
