#pragma once

#include <QDate>
#include <QString>

// One person of the register as the windows show and write it. A Null text column reads as
// an empty string; a Null date as an invalid QDate.
struct PersonRecord {
  qint64 id = 0;           // 编号; 0 for a person not stored yet
  QString name;            // 人员姓名
  QString sex;             // 人员性别
  QString age;             // 人员年龄, as typed
  QDate birthday;          // 出生年月
  QString formerEmployer;  // 前工作单位
  QString title;           // 人员职称
  QDate laidOff;           // 下岗时间
  QString reason;          // 下岗原因
  QString city;            // 所在城市
  QString district;        // 所在区
  QString address;         // 详细地址
  QString postcode;        // 邮政编码
  QString homePhone;       // 家庭电话
  QString mobile;          // 手机
  QDate registered;        // 登记时间
  QString idType;          // 证件类型
  QString idNumber;        // 证件号码
  bool issued = false;     // 是否办理
  QString remarks;         // 备注

  bool operator==(const PersonRecord&) const = default;
};
