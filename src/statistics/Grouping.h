#pragma once

#include <QList>
#include <QString>
#include <optional>

// What the statistics count by: one column of the person, or of the certificates.
enum class Grouping {
  CertificateType,
  RegistrationMonth,
  IssueMonth,
  District,
  Sex,
  AgeBand,
  Title,
  Issued,
};

namespace Groupings {

// Every grouping, in the order the window offers them.
const QList<Grouping>& all();
// The word on the command line (type, registered, issued-month, ...).
QString key(Grouping grouping);
std::optional<Grouping> fromKey(const QString& key);
// The caption in the window and above the table.
QString caption(Grouping grouping);
// Whether the groups divide the persons into parts of one whole (drawn as a pie).
bool isWhole(Grouping grouping);

}  // namespace Groupings
