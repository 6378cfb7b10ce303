/*
 * Produces reproducible invented persons from a splitmix64 stream. next() draws every field in a
 * fixed order from the state seeded in the constructor, so equal seeds give equal sequences.
 * fill() writes count persons, with their name grams, into t_person inside one transaction.
 * Changing the order or number of draws in next() changes every later person and so every register
 * built from them.
 */
#include "RegisterGenerator.h"

#include <QSqlQuery>

#include "data/NameGramWriter.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

namespace {

const QString kSurnames = QStringLiteral(
    "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕"
    "丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃"
    "武戴莫孔向汤");
// at() takes one character at a time, so two-character entries here are split and drawn character
// by character.
const QString kGiven = QStringLiteral(
    "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华建国建华志强桂芝玉兰文斌宇浩"
    "鑫鹏飞俊波辉红梅琳海燕雪梅春梅丹玲萍颖倩婷慧晨阳旭东晓东晓明红霞凤兰淑珍秀珍淑兰"
    "德福贵荣发福成龙德华永胜立新卫东振华");
const char* const kCities[] = {"沈阳", "大连", "鞍山", "抚顺", "本溪", "丹东", "锦州", "营口"};
const char* const kDistricts[] = {"和平区", "沈河区",   "大东区", "皇姑区",
                                  "铁西区", "苏家屯区", "浑南区", "于洪区"};
const char* const kRegions[] = {"210102", "210103", "210104", "210105", "210106", "210111",
                                "210112", "210113", "210202", "210203", "210302", "210402"};
const char* const kEmployers[] = {"第一纺织厂", "重型机器厂", "第三毛纺厂", "冶炼厂",
                                  "标准件厂",   "橡胶二厂",   "变压器厂",   "自行车厂",
                                  "百货公司",   "煤矿机械厂"};
const char* const kReasons[] = {"企业改制", "企业破产", "减员增效", "合同到期", "企业停产"};
const char* const kStreets[] = {"建设路", "北陵大街", "中山路", "和平大街", "青年大街", "兴华街"};

// The size is passed by hand and must equal the array's length, or characters are picked from
// outside it; the index is reduced modulo that size.
QString pick(const char* const* list, int size, int index) {
  return QString::fromUtf8(list[index % size]);
}

}  // namespace

RegisterGenerator::RegisterGenerator(std::uint64_t seed) : state_(seed) {}

// Each call advances the state by a fixed step and mixes it; the output depends only on the seed
// and the number of calls.
std::uint64_t RegisterGenerator::random() {
  // splitmix64: fixed arithmetic, so every standard library gives the same persons.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

const QStringList& RegisterGenerator::titles() {
  static const QStringList value = {QStringLiteral("工程师"),     QStringLiteral("助理工程师"),
                                    QStringLiteral("高级工程师"), QStringLiteral("技师"),
                                    QStringLiteral("高级技师"),   QStringLiteral("会计师"),
                                    QStringLiteral("经济师"),     QStringLiteral("无")};
  return value;
}

// first17 must hold 17 ASCII digits. The weighted sum modulo 11 indexes the digits string, so a
// sum of 0 gives '1' and a sum of 2 gives 'X'.
QChar RegisterGenerator::checkDigit(const QString& first17) {
  static const int weights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static const char digits[] = "10X98765432";
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (first17.at(i).unicode() - '0') * weights[i];
  return QLatin1Char(digits[sum % 11]);
}

RegisterGenerator::Person RegisterGenerator::next() {
  Person p;
  // below(3) gives 0 to 2, so the name is a surname plus one to three given characters.
  const int length = 2 + below(3);  // 2 to 4 characters
  p.name = kSurnames.at(below(static_cast<int>(kSurnames.size())));
  for (int i = 1; i < length; ++i) p.name += kGiven.at(below(static_cast<int>(kGiven.size())));
  const bool male = below(2) == 0;
  p.sex = male ? QStringLiteral("男") : QStringLiteral("女");
  p.birthday = QDate(1950, 1, 1).addDays(below(365 * 35));
  p.registered = QDate(2006, 1, 1).addDays(below(365 * 20));
  // The lay-off date falls up to 399 days before registration.
  p.laidOff = p.registered.addDays(-below(400));
  // Whole 365-day years: 12000 days between birthday and registration give "32".
  p.age = QString::number(p.birthday.daysTo(p.registered) / 365);
  p.employer = pick(kEmployers, 10, below(10));
  p.title = titles().at(below(static_cast<int>(titles().size())));
  p.reason = pick(kReasons, 5, below(5));
  p.city = pick(kCities, 8, below(8));
  p.district = pick(kDistricts, 8, below(8));
  p.address = pick(kStreets, 6, below(6)) + QString::number(1 + below(300)) + QStringLiteral("号");
  // Padded to two digits, so a draw of 7 gives "110007".
  p.postcode = QStringLiteral("1100%1").arg(below(100), 2, 10, QLatin1Char('0'));
  p.homePhone = QStringLiteral("024-%1").arg(20000000 + below(70000000));
  p.mobile = QStringLiteral("13%1").arg(100000000 + below(900000000));
  p.idType = below(50) == 0 ? QStringLiteral("军官证") : QStringLiteral("身份证");
  // The sequence ranges from 0 to 999, odd for men and even for women, and is padded to three
  // digits.
  int sequence = below(500) * 2 + (male ? 1 : 0);
  // Region (6) plus birthday (8) plus sequence (3) makes the 17 digits that the check digit
  // completes.
  const QString first17 = QString::fromLatin1(kRegions[below(12)]) +
                          p.birthday.toString(QStringLiteral("yyyyMMdd")) +
                          QStringLiteral("%1").arg(sequence, 3, 10, QLatin1Char('0'));
  p.idNumber = first17 + checkDigit(first17);
  if (below(5) == 0) p.remarks = QStringLiteral("已参加再就业培训");
  // A few persons carry remarks of several lines, which the report prints in full.
  if (below(500) == 0)
    p.remarks = QStringLiteral(
        "已参加再就业培训\n2006年推荐至第二机床厂\n2007年自主创业\n另有家属一人待业");
  return p;
}

void RegisterGenerator::fill(const QSqlDatabase& db, int count) {
  Transaction transaction(db);
  QSqlQuery insert = Sql::prepare(
      db, QStringLiteral(
              "INSERT INTO t_person(编号, 人员姓名, 人员性别, 人员年龄, 出生年月, 前工作单位, "
              "人员职称, 下岗时间, 下岗原因, 所在城市, 所在区, 详细地址, 邮政编码, 家庭电话, 手机, "
              "登记时间, 证件类型, 证件号码, 是否办理, 备注) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
              "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  NameGramWriter grams(db);
  // Keys are given explicitly as 1 to count. Every third person (id divisible by 3) is marked as
  // issued, and the name grams use the same key as the row.
  for (int id = 1; id <= count; ++id) {
    const Person p = next();
    grams.add(id, p.name);
    Sql::run(insert,
             {id,        p.name,       p.sex,    p.age,      p.birthday,  p.employer, p.title,
              p.laidOff, p.reason,     p.city,   p.district, p.address,   p.postcode, p.homePhone,
              p.mobile,  p.registered, p.idType, p.idNumber, id % 3 == 0, p.remarks});
  }
  // The grams are finished before the commit, so they land in the same transaction as the persons.
  grams.finish();
  transaction.commit();
}
