/*
 * Turns the --database option, the VELMORA_DATABASE variable or neither into a DatabaseLocation,
 * and a location back into text for messages. fromArguments picks the source. parse splits a
 * PostgreSQL URL into its parts or treats any other text as a SQLite file path. defaultLocation
 * puts Velmora.db in the folder defaultFolder chooses. A PostgreSQL location is refused when a
 * password appears in the user part or as a query option, so display has none to show.
 */
#include "data/DatabaseLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Percent-decoding works on the UTF-8 bytes, so an encoded non-ASCII name or a socket folder given
// as %2F… comes back whole.
QString decoded(const QString& part) {
  return QUrl::fromPercentEncoding(part.toUtf8());
}

// libpq options that carry a secret or point at one; keys are matched decoded, in any case.
bool namesASecret(const QString& key) {
  for (const char* secret : {"password", "passfile", "sslpassword"})
    if (key.compare(QLatin1String(secret), Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool isPlainDatabaseName(const QString& name) {
  for (const QChar c : name)
    if (c == QLatin1Char('=') || c.isSpace()) return false;
  return !name.contains(QLatin1String("://"));
}

const QString& passwordRefusal() {
  static const QString text =
      QStringLiteral("a password does not belong in the database URL; use ~/.pgpass or PGPASSWORD");
  return text;
}

}  // namespace

std::optional<DatabaseLocation> DatabaseLocation::parse(const QString& text, QString* error) {
  auto fail = [error](const QString& why) -> std::optional<DatabaseLocation> {
    if (error) *error = why;
    return std::nullopt;
  };
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return fail(QStringLiteral("empty database location"));

  static const QRegularExpression url(QStringLiteral(
      "^postgres(?:ql)?://(?:([^@/]*)@)?([^/:?]*)(?::(\\d+))?/([^?]*)(?:\\?(.*))?$"));
  // Text is read as a URL only when it begins with postgres, in any case, and holds ://. Anything
  // else, even a bare name, is a SQLite file path.
  if (trimmed.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive) &&
      trimmed.contains(QLatin1String("://"))) {
    const auto match = url.match(trimmed);
    if (!match.hasMatch())
      return fail(QStringLiteral("malformed PostgreSQL URL (postgresql://user@host:port/dbname)"));
    DatabaseLocation location;
    location.engine = Engine::Postgres;
    // Checked after decoding: "clerk%3Asecret" is a password as much as "clerk:secret".
    location.user = decoded(match.captured(1));
    if (location.user.contains(QLatin1Char(':'))) return fail(passwordRefusal());
    location.host = decoded(match.captured(2));
    if (!match.captured(3).isEmpty()) location.port = match.captured(3).toInt();
    location.databaseName = decoded(match.captured(4));
    // Every query key is checked for a secret before the host item is read. A ?host= value
    // replaces the host from the authority part; this is how a socket folder is given.
    const QUrlQuery query(match.captured(5));
    for (const auto& item : query.queryItems(QUrl::FullyDecoded))
      if (namesASecret(item.first)) return fail(passwordRefusal());
    if (query.hasQueryItem(QStringLiteral("host")))
      location.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    if (location.databaseName.isEmpty())
      return fail(QStringLiteral("the PostgreSQL URL names no database"));
    // libpq reads a database name holding "=" (or a URL) as a whole connection string, which
    // could carry a password past the checks above.
    if (!isPlainDatabaseName(location.databaseName))
      return fail(QStringLiteral(
          "the database name in the PostgreSQL URL may not hold \"=\", spaces or a URL"));
    if (query.hasQueryItem(QStringLiteral("lock_timeout"))) {
      bool ok = false;
      // Any whole number from 0 up is kept. Text such as 5s fails toInt and is refused rather than
      // left at the default.
      location.lockTimeoutSeconds = query.queryItemValue(QStringLiteral("lock_timeout")).toInt(&ok);
      if (!ok || location.lockTimeoutSeconds < 0)
        return fail(QStringLiteral("lock_timeout in the PostgreSQL URL is a number of seconds"));
    }
    return location;
  }

  DatabaseLocation location;
  location.engine = Engine::Sqlite;
  // A relative path is resolved against the current folder and cleaned: run from /home/a,
  // data/../reg.db becomes /home/a/reg.db.
  location.path = QDir::cleanPath(QDir::current().absoluteFilePath(trimmed));
  return location;
}

DatabaseLocation DatabaseLocation::defaultLocation() {
  DatabaseLocation location;
  location.engine = Engine::Sqlite;
  location.path = QDir(defaultFolder(QCoreApplication::applicationDirPath()))
                      .filePath(QStringLiteral("Velmora.db"));
  location.isDefault = true;
  return location;
}

QString DatabaseLocation::defaultFolder(const QString& programFolder) {
  const QString folder = QDir::cleanPath(programFolder);
  // Installed means a folder this user cannot write to, or a system bin folder. endsWith also
  // catches such a layout unpacked below another folder, e.g. /opt/pkg/usr/bin. A writable build
  // folder such as /home/a/build is returned as it is.
  bool installed = !QFileInfo(folder).isWritable();
  for (const char* systemBin : {"/usr/bin", "/usr/local/bin"})
    installed = installed || folder.endsWith(QLatin1String(systemBin));
  installed = installed || folder == QLatin1String("/bin");
  if (!installed) return folder;
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath(QStringLiteral("Velmora"));
}

std::optional<DatabaseLocation> DatabaseLocation::fromArguments(QStringList& args, QString* error) {
  for (int i = 0; i < args.size(); ++i) {
    const QString& arg = args.at(i);
    if (arg == QLatin1String("--database")) {
      if (i + 1 >= args.size()) {
        if (error) *error = QStringLiteral("--database needs a location");
        return std::nullopt;
      }
      const QString value = args.at(i + 1);
      // Only the first --database is taken. It and its value are removed before parsing, so they
      // are gone from args even when the value is malformed. An empty --database= value reaches
      // parse and fails as an empty location.
      args.remove(i, 2);
      return parse(value, error);
    }
    if (arg.startsWith(QLatin1String("--database="))) {
      const QString value = arg.mid(11);
      args.remove(i);
      return parse(value, error);
    }
  }
  const QString fromEnvironment = qEnvironmentVariable("VELMORA_DATABASE");
  // A variable that holds only spaces counts as unset.
  if (!fromEnvironment.trimmed().isEmpty()) return parse(fromEnvironment, error);
  return defaultLocation();
}

QString DatabaseLocation::display() const {
  if (engine == Engine::Sqlite) return path;
  QString text = QStringLiteral("postgresql://");
  if (!user.isEmpty()) text += user + QLatin1Char('@');
  text += host.startsWith(QLatin1Char('/')) ? QString() : host;
  if (port > 0) text += QLatin1Char(':') + QString::number(port);
  text += QLatin1Char('/') + databaseName;
  if (host.startsWith(QLatin1Char('/'))) text += QStringLiteral("?host=") + host;
  return text;
}
