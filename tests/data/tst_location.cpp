#include <QtTest>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/DatabaseLocation.h"

class LocationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void parses_data();
  void parses();
  void lockTimeoutIsGivenInSeconds_data();
  void lockTimeoutIsGivenInSeconds();
  void refusesPasswordsAndMalformedUrls_data();
  void refusesPasswordsAndMalformedUrls();
  void optionWinsOverEnvironment();
  void missingNamedFileIsAnErrorAndIsNotCreated();
  void garbageFileIsNotADatabase();
  void defaultFileIsCreatedWithTheTables();
  void installedProgramKeepsItsDatabaseInTheUsersDataFolder_data();
  void installedProgramKeepsItsDatabaseInTheUsersDataFolder();
};

void LocationTest::parses_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("postgres");
  QTest::addColumn<QString>("user");
  QTest::addColumn<QString>("host");
  QTest::addColumn<int>("port");
  QTest::addColumn<QString>("database");
  QTest::addColumn<QString>("display");
  QTest::newRow("file") << "x.db" << false << ""
                        << "" << -1 << ""
                        << "";
  QTest::newRow("url") << "postgresql://clerk@db.office:5433/velmora" << true << "clerk"
                       << "db.office" << 5433 << "velmora"
                       << "postgresql://clerk@db.office:5433/velmora";
  QTest::newRow("short scheme") << "postgres://clerk@localhost/velmora" << true << "clerk"
                                << "localhost" << -1 << "velmora"
                                << "postgresql://clerk@localhost/velmora";
  QTest::newRow("socket folder") << "postgresql://postgres@%2Ftmp%2Fpg:5432/velmora" << true
                                 << "postgres"
                                 << "/tmp/pg" << 5432 << "velmora"
                                 << "postgresql://postgres@:5432/velmora?host=/tmp/pg";
  QTest::newRow("host parameter") << "postgresql://postgres@:5440/v?host=/run/pg" << true
                                  << "postgres"
                                  << "/run/pg" << 5440 << "v"
                                  << "postgresql://postgres@:5440/v?host=/run/pg";
  QTest::newRow("encoded user, other parameters")
      << "postgresql://cl%65rk@host/v?sslmode=require&application_name=desk" << true << "clerk"
      << "host" << -1 << "v"
      << "postgresql://clerk@host/v";
}

void LocationTest::parses() {
  QFETCH(QString, text);
  QFETCH(bool, postgres);
  QString error;
  const auto location = DatabaseLocation::parse(text, &error);
  QVERIFY2(location, qPrintable(error));
  QCOMPARE(location->engine == DatabaseLocation::Engine::Postgres, postgres);
  if (!postgres) {
    QVERIFY(location->path.endsWith(text));
    return;
  }
  QTEST(location->user, "user");
  QTEST(location->host, "host");
  QTEST(location->port, "port");
  QTEST(location->databaseName, "database");
  QTEST(location->display(), "display");
}

void LocationTest::lockTimeoutIsGivenInSeconds_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("seconds");
  QTest::newRow("not given") << "postgresql://clerk@host/v" << 30;
  QTest::newRow("given") << "postgresql://clerk@host/v?sslmode=require&lock_timeout=5" << 5;
  QTest::newRow("no limit") << "postgresql://clerk@host/v?lock_timeout=0" << 0;
}

void LocationTest::lockTimeoutIsGivenInSeconds() {
  QFETCH(QString, text);
  const auto location = DatabaseLocation::parse(text);
  QVERIFY(location);
  QTEST(location->lockTimeoutSeconds, "seconds");
}

void LocationTest::refusesPasswordsAndMalformedUrls_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("password in user info") << "postgresql://clerk:secret@host/velmora";
  QTest::newRow("password parameter") << "postgresql://clerk@host/velmora?password=secret";
  QTest::newRow("encoded colon in user info") << "postgresql://clerk%3Asecret@host/velmora";
  QTest::newRow("encoded colon, lower case") << "postgresql://clerk%3asecret@host:5432/velmora";
  QTest::newRow("password parameter in capitals")
      << "postgresql://clerk@host/velmora?PASSWORD=secret";
  QTest::newRow("encoded password key") << "postgresql://clerk@host/velmora?pass%77ord=secret";
  QTest::newRow("passfile parameter")
      << "postgresql://clerk@host/velmora?host=/run/pg&PassFile=/home/clerk/secret";
  QTest::newRow("encoded passfile key") << "postgresql://clerk@host/velmora?%50assfile=secret";
  QTest::newRow("ssl key password") << "postgresql://clerk@host/velmora?sslpassword=secret";
  QTest::newRow("connection string as database name")
      << "postgresql://clerk@127.0.0.1:55442/dbname%3Dvelmora%20password%3Dsecret";
  QTest::newRow("space in database name") << "postgresql://clerk@host/velmora%20sslmode%3Ddisable";
  QTest::newRow("URL as database name")
      << "postgresql://clerk@host/postgresql%3A%2F%2Fclerk%3Asecret%40other%2Fv";
  QTest::newRow("no database") << "postgresql://clerk@host/";
  QTest::newRow("lock timeout not in seconds") << "postgresql://clerk@host/v?lock_timeout=5min";
  QTest::newRow("empty") << "  ";
}

void LocationTest::refusesPasswordsAndMalformedUrls() {
  QFETCH(QString, text);
  QString error;
  QVERIFY(!DatabaseLocation::parse(text, &error));
  QVERIFY(!error.isEmpty());
  QVERIFY(!error.contains(QLatin1String("secret")));
}

void LocationTest::optionWinsOverEnvironment() {
  qputenv("VELMORA_DATABASE", "/tmp/from-environment.db");
  QStringList args{QStringLiteral("velmora"), QStringLiteral("--database"),
                   QStringLiteral("/tmp/a.db")};
  QString error;
  auto location = DatabaseLocation::fromArguments(args, &error);
  QVERIFY(location);
  QCOMPARE(location->path, QStringLiteral("/tmp/a.db"));
  QCOMPARE(args, QStringList{QStringLiteral("velmora")});
  location = DatabaseLocation::fromArguments(args, &error);
  QCOMPARE(location->path, QStringLiteral("/tmp/from-environment.db"));
  qunsetenv("VELMORA_DATABASE");
  location = DatabaseLocation::fromArguments(args, &error);
  QVERIFY(location->isDefault);
  QVERIFY(location->path.endsWith(QLatin1String("/Velmora.db")));
}

void LocationTest::missingNamedFileIsAnErrorAndIsNotCreated() {
  QTemporaryDir dir;
  const auto location = DatabaseLocation::parse(dir.filePath(QStringLiteral("missing.db")));
  QVERIFY_THROWS_EXCEPTION(DatabaseError, Database::openMain(*location));
  QVERIFY(!QFile::exists(location->path));
  QVERIFY(!Database::isMainOpen());
}

void LocationTest::garbageFileIsNotADatabase() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("notes.db"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(4096, 'x'));
  file.close();
  try {
    Database::openMain(*DatabaseLocation::parse(path));
    QFAIL("a text file opened as a database");
  } catch (const DatabaseError& error) {
    QCOMPARE(error.kind(), DatabaseError::Kind::NotADatabase);
  }
  QCOMPARE(QFileInfo(path).size(), 4096);
}

void LocationTest::defaultFileIsCreatedWithTheTables() {
  QTemporaryDir dir;
  DatabaseLocation location;
  location.path = dir.filePath(QStringLiteral("Velmora.db"));
  location.isDefault = true;
  Database::openMain(location);
  QVERIFY(Database::isMainOpen());
  QVERIFY(QFile::exists(location.path));
  Database::closeMain();
  // Opening it again keeps what it has.
  Database::openMain(location);
  Database::closeMain();
}

void LocationTest::installedProgramKeepsItsDatabaseInTheUsersDataFolder_data() {
  QTest::addColumn<QString>("programFolder");  // inside the temporary folder when relative
  QTest::addColumn<bool>("installed");
  QTest::newRow("/usr/bin") << "/usr/bin" << true;
  QTest::newRow("/usr/local/bin") << "/usr/local/bin" << true;
  QTest::newRow("an unpacked package") << "root/usr/bin" << true;
  QTest::newRow("a build folder") << "build" << false;
  QTest::newRow("a folder of its own") << "Velmora" << false;
}

// The data folder is made when the database is first created there, not before.
void LocationTest::installedProgramKeepsItsDatabaseInTheUsersDataFolder() {
  QFETCH(QString, programFolder);
  QFETCH(bool, installed);
  QTemporaryDir dir;
  if (!programFolder.startsWith(QLatin1Char('/'))) {
    programFolder = dir.filePath(programFolder);
    QVERIFY(QDir().mkpath(programFolder));
  }
  const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("home/.local/share")).toUtf8());
  const QString folder = DatabaseLocation::defaultFolder(programFolder);
  const QString data = dir.filePath(QStringLiteral("home/.local/share/Velmora"));
  QCOMPARE(folder, installed ? data : programFolder);
  DatabaseLocation location;
  location.path = QDir(folder).filePath(QStringLiteral("Velmora.db"));
  location.isDefault = true;
  QCOMPARE(QFileInfo::exists(data), false);
  Database::openMain(location);
  Database::closeMain();
  QVERIFY(QFileInfo::exists(location.path));
  if (dataHome.isNull())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", dataHome);
}

QTEST_GUILESS_MAIN(LocationTest)
#include "tst_location.moc"
