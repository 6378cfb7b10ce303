/*
 * Maps each grouping to its command-line key and its caption through the one table kEntries, whose
 * order is also the order all() returns. Every lookup scans that table.
 */
#include "statistics/Grouping.h"

namespace Groupings {
namespace {

struct Entry {
  Grouping grouping;
  const char* key;
  const char* caption;
};

const Entry kEntries[] = {
    {Grouping::CertificateType, "type", "证件类型"},
    {Grouping::RegistrationMonth, "registered", "登记月份"},
    {Grouping::IssueMonth, "issued-month", "办证月份"},
    {Grouping::District, "district", "所在区"},
    {Grouping::Sex, "sex", "人员性别"},
    {Grouping::AgeBand, "age", "年龄段"},
    {Grouping::Title, "title", "人员职称"},
    {Grouping::Issued, "issued", "是否办理"},
};

// A grouping absent from the table falls back to the first entry, so key() and caption() always
// return text.
const Entry& entry(Grouping grouping) {
  for (const Entry& e : kEntries)
    if (e.grouping == grouping) return e;
  return kEntries[0];
}

}  // namespace

const QList<Grouping>& all() {
  // Built once, on the first call.
  static const QList<Grouping> value = [] {
    QList<Grouping> list;
    for (const Entry& e : kEntries) list << e.grouping;
    return list;
  }();
  return value;
}

QString key(Grouping grouping) {
  return QString::fromLatin1(entry(grouping).key);
}

// Matching is exact and case-sensitive, so "Type" gives nullopt.
std::optional<Grouping> fromKey(const QString& key) {
  for (const Entry& e : kEntries)
    if (key == QLatin1String(e.key)) return e.grouping;
  return std::nullopt;
}

QString caption(Grouping grouping) {
  return QString::fromUtf8(entry(grouping).caption);
}

bool isWhole(Grouping grouping) {
  return grouping == Grouping::Sex || grouping == Grouping::Issued;
}

}  // namespace Groupings
