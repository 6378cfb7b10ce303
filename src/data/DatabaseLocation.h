#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Where the database lives: a SQLite file, or a PostgreSQL server named by a URL
// postgresql://user@host:port/dbname (host may be a percent-encoded socket folder, or be
// given as ?host=/socket/dir). The password is never part of it: libpq reads ~/.pgpass
// or PGPASSWORD itself.
struct DatabaseLocation {
  enum class Engine { Sqlite, Postgres };

  Engine engine = Engine::Sqlite;
  QString path;  // SQLite file
  QString user;  // PostgreSQL
  QString host;
  int port = -1;
  QString databaseName;
  // How long a statement waits for a row or table another desk holds before it gives up
  // (?lock_timeout=SECONDS in the URL; 0 waits for ever).
  int lockTimeoutSeconds = 30;
  bool isDefault = false;  // Velmora.db in the default folder, created when missing

  // Parses a --database argument or VELMORA_DATABASE value; nullopt and an error text
  // when it is malformed (a URL with a password in it counts as malformed).
  static std::optional<DatabaseLocation> parse(const QString& text, QString* error = nullptr);
  static DatabaseLocation defaultLocation();
  // Where the default database lives for a program in `programFolder`: beside it when it runs
  // from a build or a folder of its own; the user's data folder (XDG_DATA_HOME/Velmora, normally
  // ~/.local/share/Velmora) when it is installed, that is in a system layout's bin folder
  // (/usr/bin, /usr/local/bin, /bin, also inside an unpacked package) or in a folder this user
  // cannot write to.
  static QString defaultFolder(const QString& programFolder);
  // --database VALUE (or --database=VALUE) from the arguments, then VELMORA_DATABASE, then
  // the default. The option is removed from args.
  static std::optional<DatabaseLocation> fromArguments(QStringList& args, QString* error);

  // For messages: the file path, or the URL without any secret.
  QString display() const;
};
