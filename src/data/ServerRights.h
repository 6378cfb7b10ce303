#pragma once

#include <QSqlDatabase>
#include <QString>

// Who may do what on a shared PostgreSQL server. The register's tables, sequences and
// functions belong to a role of their own (the owner, which nobody logs in as); the desks log
// in as roles that are members of the desks' role, which may read and change the register as
// the program's work needs, but may only read and add to the log: no UPDATE, DELETE or
// TRUNCATE of t_log, and no changes to any table's layout. Run by a superuser (or a role that
// may create roles and owns the tables); a second run puts the same rights back.
namespace ServerRights {

struct Roles {
  QString owner = QStringLiteral("velmora_owner");
  QString desks = QStringLiteral("velmora_desks");
};

// A role name this program will put in a statement: lower-case letters, digits and '_', not
// starting with a digit, at most 63 characters.
bool isValidName(const QString& name);

// Creates the two roles when missing (NOLOGIN), gives the register to the owner and grants the
// desks' role its rights, in one transaction. Failures are DatabaseError.
void apply(const QSqlDatabase& db, const Roles& roles);

}  // namespace ServerRights
