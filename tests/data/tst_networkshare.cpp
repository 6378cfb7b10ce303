#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include "cli/Command.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/NetworkShare.h"
#include "data/SqlQuery.h"

namespace {

QByteArray digest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

// A SQLite register on a network file system, where SQLite's locks do not hold between desks.
// No network file system can be mounted where the tests run, so the file system the system
// reports is put in place for the register's folder; the register itself is a real file.
class NetworkShareTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup();
  void fileSystemsAreToldApart_data();
  void fileSystemsAreToldApart();
  void fuseFileSystemsAreNamedByTheMountTable_data();
  void fuseFileSystemsAreNamedByTheMountTable();
  void aLocalFolderIsNoNetworkShare();
  void aRegisterOnANetworkShareIsReadButNeverWritten_data();
  void aRegisterOnANetworkShareIsReadButNeverWritten();
};

void NetworkShareTest::cleanup() {
  NetworkShare::setProbe({});
  Database::closeMain();
}

void NetworkShareTest::fileSystemsAreToldApart_data() {
  QTest::addColumn<uint>("type");
  QTest::addColumn<QString>("fuseName");
  QTest::addColumn<QString>("network");  // empty: local
  QTest::newRow("NFS") << 0x6969u << QString() << QStringLiteral("NFS");
  QTest::newRow("SMB") << 0x517Bu << QString() << QStringLiteral("SMB");
  QTest::newRow("CIFS") << 0xFF534D42u << QString() << QStringLiteral("CIFS");
  QTest::newRow("SMB2") << 0xFE534D42u << QString() << QStringLiteral("SMB2");
  QTest::newRow("AFS") << 0x5346414Fu << QString() << QStringLiteral("AFS");
  QTest::newRow("9P") << 0x01021997u << QString() << QStringLiteral("9P");
  QTest::newRow("Ceph") << 0x00C36400u << QString() << QStringLiteral("Ceph");
  QTest::newRow("FUSE sshfs") << 0x65735546u << QStringLiteral("sshfs") << QStringLiteral("sshfs");
  QTest::newRow("FUSE rclone") << 0x65735546u << QStringLiteral("rclone")
                               << QStringLiteral("rclone");
  QTest::newRow("FUSE gvfs (a Samba share in the file manager)")
      << 0x65735546u << QStringLiteral("gvfsd-fuse") << QStringLiteral("gvfsd-fuse");
  QTest::newRow("FUSE ntfs-3g (a local disk)") << 0x65735546u << QString() << QString();
  QTest::newRow("FUSE of an unknown name") << 0x65735546u << QStringLiteral("encfs") << QString();
  QTest::newRow("ext4") << 0xEF53u << QString() << QString();
  QTest::newRow("btrfs") << 0x9123683Eu << QString() << QString();
  QTest::newRow("xfs") << 0x58465342u << QString() << QString();
  QTest::newRow("tmpfs") << 0x01021994u << QString() << QString();
  QTest::newRow("overlayfs") << 0x794C7630u << QString() << QString();
  QTest::newRow("vfat") << 0x4D44u << QString() << QString();
}

void NetworkShareTest::fileSystemsAreToldApart() {
  QFETCH(uint, type);
  QFETCH(QString, fuseName);
  QFETCH(QString, network);
  const std::optional<QString> kind = NetworkShare::kindOf({type, fuseName});
  QCOMPARE(kind.value_or(QString()), network);
}

void NetworkShareTest::fuseFileSystemsAreNamedByTheMountTable_data() {
  const QString table = QStringLiteral(
      "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
      "27 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
      "40 27 0:45 / /mnt/office rw,nosuid,nodev,relatime shared:21 - fuse.sshfs "
      "clerk@server:/srv rw,user_id=0,group_id=0\n"
      "41 27 8:17 / /media/usb\\040disk rw,relatime - fuseblk /dev/sdb1 rw\n"
      "42 40 0:46 / /mnt/office/local rw,relatime - fuse.encfs encfs rw\n");
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("name");
  QTest::newRow("under sshfs") << table << QStringLiteral("/mnt/office/Velmora.db")
                               << QStringLiteral("sshfs");
  QTest::newRow("the mount point itself")
      << table << QStringLiteral("/mnt/office") << QStringLiteral("sshfs");
  QTest::newRow("a mount inside it")
      << table << QStringLiteral("/mnt/office/local/Velmora.db") << QStringLiteral("encfs");
  QTest::newRow("a name that only begins alike")
      << table << QStringLiteral("/mnt/officex/Velmora.db") << QString();
  QTest::newRow("a mount point with a space")
      << table << QStringLiteral("/media/usb disk/Velmora.db") << QString();
  QTest::newRow("the root") << table << QStringLiteral("/home/clerk/Velmora.db") << QString();
}

void NetworkShareTest::fuseFileSystemsAreNamedByTheMountTable() {
  QFETCH(QString, table);
  QFETCH(QString, path);
  QFETCH(QString, name);
  QCOMPARE(NetworkShare::fuseNameAt(table, path), name);
}

void NetworkShareTest::aLocalFolderIsNoNetworkShare() {
  QTemporaryDir dir;
  QVERIFY(!NetworkShare::holding(dir.filePath(QStringLiteral("Velmora.db"))).has_value());
  QVERIFY(!NetworkShare::holding(dir.path()).has_value());
}

void NetworkShareTest::aRegisterOnANetworkShareIsReadButNeverWritten_data() {
  QTest::addColumn<uint>("type");
  QTest::addColumn<QString>("fuseName");
  QTest::newRow("NFS") << 0x6969u << QString();
  QTest::newRow("SMB2") << 0xFE534D42u << QString();
  QTest::newRow("sshfs") << 0x65735546u << QStringLiteral("sshfs");
}

void NetworkShareTest::aRegisterOnANetworkShareIsReadButNeverWritten() {
  QFETCH(uint, type);
  QFETCH(QString, fuseName);
  QTemporaryDir share;
  DatabaseLocation location;
  location.path = share.filePath(QStringLiteral("Velmora.db"));
  {
    Database::open(location, QStringLiteral("made"), Database::Missing::Create);
    Sql::exec(QSqlDatabase::database(QStringLiteral("made")),
              QStringLiteral("INSERT INTO t_person(编号, 人员姓名) VALUES(1, '张三')"));
    Database::close(QStringLiteral("made"));
  }
  const QByteArray before = digest(location.path);
  const QString folder = QFileInfo(share.path()).canonicalFilePath();
  NetworkShare::setProbe([&](const QString& path) -> std::optional<NetworkShare::FileSystem> {
    if (QFileInfo(path).canonicalFilePath().startsWith(folder))
      return NetworkShare::FileSystem{type, fuseName};
    return NetworkShare::FileSystem{0xEF53, {}};
  });

  // The desks' program opens it for writing: refused, with the way to share a register.
  try {
    Database::openMain(location);
    QFAIL("a register on a network share was opened for writing");
  } catch (const DatabaseError& error) {
    QVERIFY2(error.message().contains(QStringLiteral("网络共享")), qPrintable(error.message()));
    QVERIFY(error.message().contains(QStringLiteral("PostgreSQL")));
    QVERIFY(error.message().contains(QStringLiteral("A shared database for an office")));
  }
  QVERIFY(!Database::isMainOpen());
  QCOMPARE(digest(location.path), before);
  QVERIFY(!QFileInfo::exists(location.path + QStringLiteral("-wal")));

  // Nor is a new one made there.
  DatabaseLocation fresh;
  fresh.path = share.filePath(QStringLiteral("New.db"));
  QVERIFY_THROWS_EXCEPTION(
      DatabaseError, Database::open(fresh, QStringLiteral("fresh"), Database::Missing::Create));
  QVERIFY(!QFileInfo::exists(fresh.path));

  // A report or an export reads it.
  {
    const QSqlDatabase db = Database::open(location, QStringLiteral("reading"),
                                           Database::Missing::Refuse, Database::Access::ReadOnly);
    QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM t_person")).toInt(), 1);
  }
  Database::close(QStringLiteral("reading"));
  QCOMPARE(digest(location.path), before);

  // check says so.
  QString out;
  QString err;
  QTextStream outStream(&out);
  QTextStream errStream(&err);
  CommandContext context{{}, location, outStream, errStream};
  QCOMPARE(runCheck(context), 1);
  outStream.flush();
  QVERIFY2(out.startsWith(QStringLiteral("problem: ")), qPrintable(out));
  QVERIFY(out.contains(QStringLiteral("PostgreSQL")));
  QCOMPARE(out.count(QStringLiteral("problem: ")), 1);
}

QTEST_GUILESS_MAIN(NetworkShareTest)
#include "tst_networkshare.moc"
