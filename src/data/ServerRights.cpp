#include "data/ServerRights.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>

#include "data/DatabaseError.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

namespace ServerRights {
namespace {

QString quoted(const QString& name) {
  return QLatin1Char('"') + name + QLatin1Char('"');
}

QStringList namesOf(const QSqlDatabase& db, const QString& sql) {
  QSqlQuery query = Sql::exec(db, sql);
  QStringList names;
  while (query.next()) names << query.value(0).toString();
  return names;
}

void createRole(const QSqlDatabase& db, const QString& name) {
  if (Sql::scalar(db, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {name}).isValid())
    return;
  Sql::exec(db, QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(quoted(name)));
}

}  // namespace

bool isValidName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
  return pattern.match(name).hasMatch();
}

void apply(const QSqlDatabase& db, const Roles& roles) {
  for (const QString& name : {roles.owner, roles.desks})
    if (!isValidName(name))
      throw DatabaseError(QStringLiteral("NAME"),
                          QStringLiteral("角色名只能由小写字母、数字和下划线组成：%1").arg(name));
  if (roles.owner == roles.desks)
    throw DatabaseError(
        QStringLiteral("NAME"),
        QStringLiteral("表的所有者与各工作站的角色不能是同一个：%1").arg(roles.owner));
  Transaction transaction(db);
  createRole(db, roles.owner);
  createRole(db, roles.desks);
  const QString owner = quoted(roles.owner);
  const QString desks = quoted(roles.desks);
  const QString schema =
      quoted(Sql::scalar(db, QStringLiteral("SELECT current_schema()")).toString());

  // The database too: its owner (with the schema, on PostgreSQL 15) could drop any table, and
  // a database was often made for the desks' own login.
  Sql::exec(db, QStringLiteral("ALTER DATABASE %1 OWNER TO %2")
                    .arg(quoted(Sql::scalar(db, QStringLiteral("SELECT current_database()"))
                                    .toString()),
                         owner));
  // The register to its owner: tables (with the sequences of their keys), the sequences of
  // their own and the trigger and index functions.
  Sql::exec(db, QStringLiteral("GRANT USAGE, CREATE ON SCHEMA %1 TO %2").arg(schema, owner));
  for (const QString& table :
       namesOf(db, QStringLiteral("SELECT quote_ident(tablename) FROM pg_tables WHERE "
                                  "schemaname = current_schema() ORDER BY 1")))
    Sql::exec(db, QStringLiteral("ALTER TABLE %1.%2 OWNER TO %3").arg(schema, table, owner));
  for (const QString& sequence :
       namesOf(db, QStringLiteral("SELECT quote_ident(c.relname) FROM pg_class c WHERE c.relkind = "
                                  "'S' AND c.relnamespace = current_schema()::regnamespace AND NOT "
                                  "EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = "
                                  "'pg_class'::regclass AND d.objid = c.oid AND d.deptype IN ('a', "
                                  "'i')) ORDER BY 1")))
    Sql::exec(db, QStringLiteral("ALTER SEQUENCE %1.%2 OWNER TO %3").arg(schema, sequence, owner));
  for (const QString& function :
       namesOf(db, QStringLiteral("SELECT p.oid::regprocedure::text FROM pg_proc p WHERE "
                                  "p.pronamespace = current_schema()::regnamespace AND p.prokind = "
                                  "'f' AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = "
                                  "p.oid AND d.deptype = 'e') ORDER BY 1")))
    Sql::exec(db, QStringLiteral("ALTER FUNCTION %1 OWNER TO %2").arg(function, owner));

  // Nobody else makes tables here; the desks use what is there.
  Sql::exec(db, QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM PUBLIC").arg(schema));
  Sql::exec(db, QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, desks));
  Sql::exec(
      db,
      QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %1 FROM PUBLIC, %2").arg(schema, desks));
  Sql::exec(db, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %1 "
                               "TO %2")
                    .arg(schema, desks));
  // The log: read and added to, never changed or removed.
  Sql::exec(db, QStringLiteral("REVOKE UPDATE, DELETE ON %1.t_log FROM %2").arg(schema, desks));
  // Keys: taken, and moved past the 编号 of imported rows.
  Sql::exec(db, QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %1 TO %2")
                    .arg(schema, desks));
  // What the owner adds later (a newer version's tables) is the desks' to use the same way.
  Sql::exec(db, QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %1 IN SCHEMA %2 GRANT SELECT, "
                               "INSERT, UPDATE, DELETE ON TABLES TO %3")
                    .arg(owner, schema, desks));
  Sql::exec(db, QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %1 IN SCHEMA %2 GRANT USAGE, "
                               "SELECT, UPDATE ON SEQUENCES TO %3")
                    .arg(owner, schema, desks));
  transaction.commit();
}

}  // namespace ServerRights
