/*
 * Tests accounts from end to end through several routes. The login, add-account, change-password,
 * user and log windows are opened through WindowRegistry; AccountStore, AccountAdministration and
 * AuditLog are called directly; and the command-line program is run through runCli. For each test
 * and data row, init() gives a fresh TestDatabase, a fresh ScriptedMessages whose texts, titles,
 * icons and buttons the tests compare, and an administrator session named admin. cleanup() closes
 * every window before dropping those. The helpers below write t_user rows with plain SQL,
 * bypassing the stores' rules, and read rows and log lines back as strings to compare.
 */
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QStyle>
#include <QTableView>
#include <QtTest>

#include "cli/CliRunner.h"
#include "data/AccountRoles.h"
#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/Schema.h"
#include "data/Session.h"
#include "data/SqlQuery.h"
#include "shell/Centring.h"
#include "shell/Frmlogin.h"
#include "shell/Frmmain.h"
#include "shell/GridView.h"
#include "shell/Messages.h"
#include "shell/OptionalDateEdit.h"
#include "shell/Program.h"
#include "shell/ShellWindows.h"
#include "shell/WindowRegistry.h"
#include "support/TestDatabase.h"
#include "support/TestPaths.h"
#include "support/WidgetFinder.h"
#include "users/AccessRules.h"
#include "users/AccountAdministration.h"
#include "users/AccountStore.h"
#include "users/FrmLog.h"
#include "users/FrmUsers.h"
#include "users/Frmadduser.h"
#include "users/Frmcheckpwd.h"
#include "users/LoginThrottle.h"
#include "users/PasswordHash.h"
#include "users/PasswordRules.h"
#include "users/UsersWindows.h"

namespace {

// An account as typed: seed() stores the password hashed, or unchanged for rows of an older
// database.
struct Account {
  QString name;
  QString password;
};

// Hashes are slow by design; each password is hashed once for the whole run.
QString hashOf(const QString& password) {
  // Lives for the whole process, across tests, with one hash per password text. Two accounts
  // seeded with the same password therefore hold the very same stored string.
  static QHash<QString, QString> cache;
  if (!cache.contains(password)) cache.insert(password, PasswordHash::hash(password));
  return cache.value(password);
}

// Seeded accounts are registered one day after another, so tests can tell them apart by
// date (a PostgreSQL row moves when it is updated).
int seededDays = 0;

// Adds accounts in order, as hashes or (an older database's rows) as typed.
void seed(const QList<Account>& accounts, bool asTyped = false) {
  // Plain INSERTs, so no name or password rule applies, and 角色 and 停用 are not set here. Each row
  // is dated one day after the previous one, starting from 2006-12-08 in every test. A second name
  // differing only in letter case throws DatabaseError unless allowSharedNames() ran first.
  for (const Account& account : accounts)
    Sql::exec(MainDatabase(),
              QStringLiteral("INSERT INTO t_user (用户名, 密码, 注册时间) VALUES (?, ?, ?)"),
              {account.name, asTyped ? account.password : hashOf(account.password),
               QDate(2006, 12, 8).addDays(seededDays++)});
}

// A database made before an account's name was its own: the same name may stand twice.
void allowSharedNames() {
  // Drops the unique index on 用户名 so that seed() can insert repeated names; if the index is
  // already gone, this does nothing.
  Sql::exec(MainDatabase(), QStringLiteral("DROP INDEX IF EXISTS t_user_用户名"));
}

// 密码 of every account, oldest first.
QStringList storedPasswords() {
  // Ordered by 注册时间, which seed() keeps distinct. Accounts added through the windows are dated
  // today, so they follow every seeded one.
  QSqlQuery query =
      Sql::exec(MainDatabase(), QStringLiteral("SELECT 密码 FROM t_user ORDER BY 注册时间"));
  QStringList result;
  while (query.next()) result << query.value(0).toString();
  return result;
}

// Checks every stored 密码; an empty table gives true.
bool allHashed() {
  for (const QString& stored : storedPasswords())
    if (!PasswordHash::isHash(stored)) return false;
  return true;
}

QLineEdit* box(const QWidget* window, const char* name) {
  return child<QLineEdit>(window, QLatin1String(name));
}

QPushButton* button(const QWidget* window, const char* name) {
  return child<QPushButton>(window, QLatin1String(name));
}

QString labelText(const QWidget* window, const char* name) {
  return child<QLabel>(window, QLatin1String(name))->text();
}

// Empty when no widget in the window has focus.
QString focusName(const QWidget* window) {
  return window->focusWidget() ? window->focusWidget()->objectName() : QString();
}

// The controls the Tab key visits from `start`, in order.
QStringList tabOrder(QWidget* start, int count) {
  // Follows the focus chain from start and keeps only controls that Tab reaches: enabled, visible
  // in the window, accepting Tab focus and named. It stops after count names or when the chain
  // returns to start; the hidden txtPwd2 of an ordinary login is skipped this way.
  QStringList names{start->objectName()};
  for (QWidget* w = start->nextInFocusChain(); w != start && names.size() < count;
       w = w->nextInFocusChain()) {
    if (w->isEnabled() && w->isVisibleTo(start->window()) && (w->focusPolicy() & Qt::TabFocus) &&
        !w->objectName().isEmpty())
      names << w->objectName();
  }
  return names;
}

// A secret box shows "*" for every character.
bool showsStars(QLineEdit* edit) {
  // Password echo mode alone is not enough, since the style chooses the character drawn.
  return edit->echoMode() == QLineEdit::Password &&
         edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit) == '*';
}

// Centred at load, by the size the window had then (the frame comes with showing it).
bool isCentred(const QWidget* window) {
  // The position is compared exactly with the centred one for the window's own screen, so any move
  // after loading fails the check.
  const QRect screen = window->screen()->geometry();
  return window->pos() ==
         screen.topLeft() + Centring::centredPosition(screen.size(), window->size());
}

void fill(QWidget* window, const QList<std::pair<const char*, QString>>& texts) {
  for (const auto& [name, text] : texts) box(window, name)->setText(text);
}

// Direct SQL, bypassing AccountAdministration's checks, so a test can set up any mix of roles,
// even one with no administrator.
void setRole(const QString& name, const QString& role) {
  Sql::exec(MainDatabase(), QStringLiteral("UPDATE t_user SET 角色 = ? WHERE 用户名 = ?"),
            {role, name});
}

// Every account as "name|role|disabled|password", to tell whether anything changed.
QStringList accountRows() {
  // One string per account, ordered by name: for example, Bob|办事员| followed by | and the stored
  // hash. Any change of role, disabled flag or password changes the list.
  QSqlQuery query =
      Sql::exec(MainDatabase(),
                QStringLiteral("SELECT 用户名, 角色, 停用, 密码 FROM t_user ORDER BY 用户名"));
  QStringList rows;
  while (query.next())
    rows << QStringList{query.value(0).toString(), query.value(1).toString(),
                        query.value(2).toBool() ? QStringLiteral("停用") : QString(),
                        query.value(3).toString()}
                .join(QLatin1Char('|'));
  return rows;
}

// The log's lines as "account|action|key|details", oldest first, but failed logins.
QStringList logLines() {
  // Failed logins are left out because every refused attempt writes one; tests that count them use
  // logCount() instead. Lines come in 编号 order.
  QSqlQuery query = Sql::exec(MainDatabase(),
                              QStringLiteral("SELECT 账号, 操作, 记录, 内容 FROM t_log WHERE 操作 "
                                             "<> ? ORDER BY 编号"),
                              {AuditLog::kLoginFailed});
  QStringList lines;
  while (query.next())
    lines << QStringList{query.value(0).toString(), query.value(1).toString(),
                         query.value(2).toString(), query.value(3).toString()}
                 .join(QLatin1Char('|'));
  return lines;
}

// Counts the lines of one action, failed logins included.
int logCount(const QString& action) {
  return Sql::scalar(MainDatabase(), QStringLiteral("SELECT COUNT(*) FROM t_log WHERE 操作 = ?"),
                     {action})
      .toInt();
}

// The throwaway PostgreSQL cluster writes its log beside its socket; from here on the main
// connection's every statement, with its values, goes into it.
class ServerLog {
 public:
  // The file is host/server.log, where host is the socket folder of a PostgreSQL location.
  explicit ServerLog(const DatabaseLocation& location)
      : file_(location.host + QStringLiteral("/server.log")) {
    // On SQLite, or when the file cannot be opened, nothing is set, and written() later reports
    // nullopt.
    if (!TestDatabase::usingPostgres() || !file_.open(QIODevice::ReadOnly)) return;
    // Reading starts at the current end, so only what the server writes from now on is returned.
    file_.seek(file_.size());
    // The SET applies to the main connection's session only.
    Sql::exec(MainDatabase(), QStringLiteral("SET log_statement = 'all'"));
  }
  // What the server logged since; nullopt when its log cannot be read.
  std::optional<QString> written() {
    if (!file_.isOpen()) return std::nullopt;
    return QString::fromUtf8(file_.readAll());
  }

 private:
  QFile file_;
};

}  // namespace

// QtTest runs initTestCase once, then init, each test slot (once per row of its _data slot) and
// cleanup, in turn.
class UsersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();

  void loginWindowHasItsControls();
  void firstLoginCreatesTheFirstAccount_data();
  void firstLoginCreatesTheFirstAccount();
  void loginChecksNameAndPassword_data();
  void loginChecksNameAndPassword();
  void decoyHashCostsWhatARealOneDoes();
  void olderPlainPasswordIsHashedOnLogin();
  void loginCancelEmptiesBothBoxes();
  void closingTheLoginWindowEndsTheProgram();

  void addUserWindowHasItsControls();
  void addUserChecksInOrder_data();
  void addUserChecksInOrder();
  void addUserStoresAHashAndStaysOpen();
  void addUserCancelKeepsTheDate();

  void changePasswordWindowHasItsControls();
  void changePasswordRefusals_data();
  void changePasswordRefusals();
  void changePasswordChangesOnlyTheOldestMatch();
  void changePasswordFromOlderPlainPassword();
  void changePasswordCancelWritesNothing();

  void menuItemsOpenTheAccountWindows();
  void logWindowListsNewestFirstAndFilters();
  void cliAddsAnAccount_data();
  void cliAddsAnAccount();
  void aNameIsOneAccountOnEveryEngine();

  void newPasswordsFollowTheRules_data();
  void newPasswordsFollowTheRules();
  void fiveWrongPasswordsLockANameForFiveMinutes_data();
  void fiveWrongPasswordsLockANameForFiveMinutes();
  void aRightPasswordClearsTheCount();
  void loginWindowSaysTheWaitInWords();
  void disabledAccountCannotLogIn();
  void lastEnabledAdministratorIsKept_data();
  void lastEnabledAdministratorIsKept();
  void clerkIsRefusedEveryAccountChange_data();
  void clerkIsRefusedEveryAccountChange();
  void mainWindowShowsOnlyWhatTheRoleMay_data();
  void mainWindowShowsOnlyWhatTheRoleMay();
  void addUserWindowGivesTheChosenRole();
  void usersWindowDisablesResetsAndChangesRoles();
  void clerkReadsOnlyHisOwnLogLines();
  void cliAccountCommandsNeedAnAdministrator_data();
  void cliAccountCommandsNeedAnAdministrator();
  void cliRestoreAndMigrateNeedAnAdministrator_data();
  void cliRestoreAndMigrateNeedAnAdministrator();

 private:
  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<ScriptedMessages> messages_;
  // How many times the end handler ran in the current test.
  int ended_ = 0;
};

void UsersTest::initTestCase() {
  // Registration lets WindowRegistry::show build each window from its name.
  registerShellWindows();
  registerUsersWindows();
  // The handler only counts, so tests compare ended_ with 0 or 1.
  Program::setEndHandler([this] { ++ended_; });
}

void UsersTest::init() {
  database_ = std::make_unique<TestDatabase>();
  messages_ = std::make_unique<ScriptedMessages>();
  ended_ = 0;
  // With the count back at 0, the first account seeded in any test is dated 2006-12-08, as
  // addUserStoresAHashAndStaysOpen expects.
  seededDays = 0;
  // An administrator is at the desk unless a test says otherwise.
  Session::setAccount(QStringLiteral("admin"));
  Session::setRole(AccountRoles::kAdministrator);
}

void UsersTest::cleanup() {
  // Windows are closed and their deferred deletions run while the recorder and database they may
  // use still exist; the database goes last.
  WindowRegistry::closeAll();
  settle();
  messages_.reset();
  database_.reset();
}

// ---- Frmlogin

void UsersTest::loginWindowHasItsControls() {
  QVERIFY(WindowRegistry::isRegistered(QStringLiteral("Frmlogin")));
  // With an account present the window shows the ordinary login. An empty t_user gives the
  // first-account form tested below.
  seed({{"Ann", "Secret1"}});
  QWidget* login = WindowRegistry::show(QStringLiteral("Frmlogin"));
  QVERIFY(qobject_cast<Frmlogin*>(login));
  QCOMPARE(login->windowTitle(), QStringLiteral("登陆"));
  QCOMPARE(labelText(login, "Label1"), QStringLiteral("用 户 名："));
  QCOMPARE(labelText(login, "Label2"), QStringLiteral("密    码："));
  QCOMPARE(labelText(login, "Label3"), QStringLiteral("请用员工账户的用户名和密码登陆。"));
  QCOMPARE(button(login, "Command1")->text(), QStringLiteral("登陆"));
  QCOMPARE(button(login, "Command2")->text(), QStringLiteral("取消"));
  QVERIFY(box(login, "txtUser")->text().isEmpty());
  QVERIFY(!showsStars(box(login, "txtUser")));
  QVERIFY(showsStars(box(login, "txtPwd")));
  // Enter presses 登陆, or 取消 when that has the focus.
  QVERIFY(button(login, "Command1")->isDefault());
  QVERIFY(!button(login, "Command2")->isDefault() && button(login, "Command2")->autoDefault());
  // With accounts there is no second password to type.
  QVERIFY(!box(login, "txtPwd2")->isVisible());
  QCOMPARE(focusName(login), QStringLiteral("txtUser"));
  // Four names are asked for, so the walk stops at the buttons.
  QCOMPARE(tabOrder(box(login, "txtUser"), 4),
           (QStringList{"txtUser", "txtPwd", "Command1", "Command2"}));
  QVERIFY(isCentred(login));
}

void UsersTest::firstLoginCreatesTheFirstAccount_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("again");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("focus");
  // Each refused row fills in what the checks before it need, so its message shows which check
  // comes next.
  QTest::newRow("no name") << ""
                           << "pw"
                           << "pw"
                           << "请输入用户名！"
                           << "txtUser";
  QTest::newRow("no password") << "Ann"
                               << ""
                               << ""
                               << "请输入密码！"
                               << "txtPwd";
  // Only letter case differs, so the two passwords are compared with their case.
  QTest::newRow("passwords differ") << "Ann"
                                    << "Secret1"
                                    << "secret1"
                                    << "两次输入的密码不同，请重新输入密码！"
                                    << "txtPwd";
  // Secret1 is also one character short of eight, yet the mismatch is reported: the typed-twice
  // check runs before the length rule.
  QTest::newRow("second password missing") << "Ann"
                                           << "Secret1"
                                           << ""
                                           << "两次输入的密码不同，请重新输入密码！"
                                           << "txtPwd";
  // Seven characters, one fewer than the message asks for.
  QTest::newRow("password too short") << "Ann"
                                      << "Secret1"
                                      << "Secret1"
                                      << "密码至少需要8个字符！"
                                      << "txtPwd";
  // Nine characters, so the length rule passes and only the equality with the name, letter case
  // aside, refuses it.
  QTest::newRow("password is the name") << "Annabelle"
                                        << "ANNABELLE"
                                        << "ANNABELLE"
                                        << "密码不能与用户名相同！"
                                        << "txtPwd";
  // Fourteen characters with quotes, a semicolon and a comment marker; the empty message marks
  // this row as accepted.
  QTest::newRow("both") << "O'Brien"
                        << "it's \"mine\";--"
                        << "it's \"mine\";--"
                        << ""
                        << "";
}

void UsersTest::firstLoginCreatesTheFirstAccount() {
  QFETCH(QString, name);
  QFETCH(QString, password);
  QFETCH(QString, again);
  QFETCH(QString, message);
  QFETCH(QString, focus);
  // No account is seeded, so the window opens in its first-account form.
  QWidget* login = WindowRegistry::show(QStringLiteral("Frmlogin"));
  QVERIFY(labelText(login, "Label3").contains(QStringLiteral("第一个账户")));
  // The first account's password is typed twice.
  QVERIFY(box(login, "txtPwd2")->isVisible());
  QVERIFY(showsStars(box(login, "txtPwd2")));
  QCOMPARE(labelText(login, "Label4"), QStringLiteral("确认密码："));
  fill(login, {{"txtUser", name}, {"txtPwd", password}, {"txtPwd2", again}});
  button(login, "Command1")->click();
  // A refusal leaves everything as it was: one message, the focus on the box to correct, the login
  // window still up, no main window and no row.
  if (!message.isEmpty()) {
    QCOMPARE(messages_->texts(), QStringList{message});
    QCOMPARE(messages_->last().title, QStringLiteral("提示"));
    QCOMPARE(focusName(login), focus);
    QCOMPARE(WindowRegistry::find(QStringLiteral("Frmlogin")), login);
    QVERIFY(!WindowRegistry::find(QStringLiteral("Frmmain")));
    QCOMPARE(database_->count(QStringLiteral("t_user")), 0);
    return;
  }
  QVERIFY(messages_->log().isEmpty());
  QVERIFY(qobject_cast<Frmmain*>(WindowRegistry::find(QStringLiteral("Frmmain"))));
  QVERIFY(!WindowRegistry::find(QStringLiteral("Frmlogin")));
  QCOMPARE(ended_, 0);
  QSqlQuery row =
      Sql::exec(MainDatabase(), QStringLiteral("SELECT 用户名, 密码, 注册时间, 角色 FROM t_user"));
  QVERIFY(row.next());
  QCOMPARE(row.value(0).toString(), name);
  QVERIFY(PasswordHash::verify(row.value(1).toString(), password));
  QCOMPARE(DateText::fromColumn(row.value(2)), QDate::currentDate());
  // The first account manages the others.
  QCOMPARE(row.value(3).toString(), AccountRoles::kAdministrator);
  QCOMPARE(Session::role(), AccountRoles::kAdministrator);
  QVERIFY(!row.next());
  // From now on the account is checked like any other.
  const AccountStore accounts(MainDatabase());
  // A name without a row is now refused, so the first-account path ends once an account exists.
  QCOMPARE(accounts.logIn(QStringLiteral("Eve"), QStringLiteral("x"), QDate::currentDate()),
           AccountStore::Login::Refused);
  QCOMPARE(accounts.logIn(name, password, QDate::currentDate()), AccountStore::Login::Accepted);
  QCOMPARE(database_->count(QStringLiteral("t_user")), 1);
}

// "checks" counts the hashes a password is checked against: a name without an account costs
// what a wrong password for a name with one account does, so the time taken tells nothing.
void UsersTest::loginChecksNameAndPassword_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("password");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<int>("checks");
  // Ann, ann, O'Brien and old are seeded in that order, and accounts of the typed name are tried
  // oldest first until one matches. Ann with Secret1 matches the first hash tried: 1 check.
  QTest::newRow("first account") << "Ann"
                                 << "Secret1" << true << 1;
  // aNN names both Ann and ann, but the older Ann matches first, so this is still 1 check.
  QTest::newRow("name in other letter case") << "aNN"
                                             << "Secret1" << true << 1;
  // Ann's hash fails and ann's matches: 2 checks.
  QTest::newRow("same name, own password") << "Ann"
                                           << "Other'1" << true << 2;
  QTest::newRow("quotes in name and password") << "O'Brien"
                                               << "a\"b';--%_" << true << 1;
  // Both Ann and ann are tried and both fail: 2 checks, since the password's letter case counts.
  QTest::newRow("password in other letter case") << "Ann"
                                                 << "secret1" << false << 2;
  QTest::newRow("wrong password") << "Ann"
                                  << "Secret2" << false << 2;
  // No account has this name: 1 check, the same cost as one account with a wrong password.
  QTest::newRow("unknown name") << "Nobody"
                                << "Secret1" << false << 1;
  QTest::newRow("another's password") << "O'Brien"
                                      << "Secret1" << false << 1;
  // old stores the plain Plain'Pw, which differs from plain'pw in letter case; the attempt still
  // costs 1 check.
  QTest::newRow("older account, wrong password") << "old"
                                                 << "plain'pw" << false << 1;
  QTest::newRow("both empty") << ""
                              << "" << false << 1;
  QTest::newRow("statement text") << "' or '1'='1"
                                  << "' or '1'='1" << false << 1;
}

void UsersTest::loginChecksNameAndPassword() {
  QFETCH(QString, name);
  QFETCH(QString, password);
  QFETCH(bool, accepted);
  QFETCH(int, checks);
  // Ann and ann differ only in letter case, which the unique index would refuse.
  allowSharedNames();
  seed({{"Ann", "Secret1"}, {"ann", "Other'1"}, {"O'Brien", "a\"b';--%_"}});
  seed({{"old", "Plain'Pw"}}, true);
  // No row here logs old in with its right password, so no stored value may change, whether the
  // login is accepted or not.
  const QStringList before = storedPasswords();
  QWidget* login = WindowRegistry::show(QStringLiteral("Frmlogin"));
  fill(login, {{"txtUser", name}, {"txtPwd", password}});
  // Read after filling and before the click, so only the click's checks are counted.
  const quint64 checked = PasswordHash::verificationsRun();
  button(login, "Command1")->click();
  QCOMPARE(PasswordHash::verificationsRun() - checked, quint64(checks));
  QCOMPARE(storedPasswords(), before);
  QCOMPARE(ended_, 0);
  if (accepted) {
    QVERIFY(messages_->log().isEmpty());
    QVERIFY(WindowRegistry::find(QStringLiteral("Frmmain")));
    QVERIFY(!WindowRegistry::find(QStringLiteral("Frmlogin")));
    return;
  }
  QCOMPARE(messages_->texts(), QStringList{QStringLiteral("用户名或密码错误！")});
  QCOMPARE(messages_->last().title, QStringLiteral("提示"));
  QCOMPARE(messages_->last().icon, Messages::Icon::None);
  // A refusal keeps the typed name, empties the password and puts the focus back on the password.
  QCOMPARE(box(login, "txtUser")->text(), name);
  QVERIFY(box(login, "txtPwd")->text().isEmpty());
  QCOMPARE(focusName(login), QStringLiteral("txtPwd"));
  QCOMPARE(WindowRegistry::find(QStringLiteral("Frmlogin")), login);
  QVERIFY(!WindowRegistry::find(QStringLiteral("Frmmain")));
}

void UsersTest::decoyHashCostsWhatARealOneDoes() {
  // Algorithm, version, memory, passes and lanes: everything before the salt.
  const QString decoy = PasswordHash::decoyHash();
  QVERIFY(decoy.startsWith(QLatin1String("$argon2id$")));
  // For a hash shaped $argon2id$V$P$salt$hash, section(0, 3) gives $argon2id$V$P, with the empty
  // text before the first $ as field 0.
  QCOMPARE(decoy.section(QLatin1Char('$'), 0, 3),
           hashOf(QStringLiteral("x")).section(QLatin1Char('$'), 0, 3));
  // No password, the empty one included, matches the decoy.
  QVERIFY(!PasswordHash::verify(decoy, QString()));
}

void UsersTest::olderPlainPasswordIsHashedOnLogin() {
  // Both are stored as typed, with the same plain password.
  seed({{"old", "Plain'Pw"}, {"other", "Plain'Pw"}}, true);
  // Made before the logins, so the server log read at the end holds only their statements.
  ServerLog serverLog(database_->location());
  const AccountStore accounts(MainDatabase());
  const QDate today = QDate::currentDate();
  // The plain comparison heeds letter case, and a refused login rewrites nothing.
  QCOMPARE(accounts.logIn(QStringLiteral("old"), QStringLiteral("plain'pw"), today),
           AccountStore::Login::Refused);
  QCOMPARE(storedPasswords(), (QStringList{"Plain'Pw", "Plain'Pw"}));

  QWidget* login = WindowRegistry::show(QStringLiteral("Frmlogin"));
  // OLD in capitals still finds old, since names are matched letter case aside.
  fill(login, {{"txtUser", "OLD"}, {"txtPwd", "Plain'Pw"}});
  button(login, "Command1")->click();
  QVERIFY(messages_->log().isEmpty());
  QVERIFY(WindowRegistry::find(QStringLiteral("Frmmain")));
  const QStringList stored = storedPasswords();
  // old's row, the first by date, now holds a hash of the password as typed.
  QVERIFY(PasswordHash::isHash(stored.at(0)));
  QVERIFY(PasswordHash::verify(stored.at(0), QStringLiteral("Plain'Pw")));
  QCOMPARE(stored.at(1), QStringLiteral("Plain'Pw"));  // not logged in yet: left as it was
  QCOMPARE(accounts.logIn(QStringLiteral("old"), QStringLiteral("Plain'Pw"), today),
           AccountStore::Login::Accepted);

  // What a server logging every statement kept: the upgrade, but never the password.
  if (!TestDatabase::usingPostgres()) return;
  const std::optional<QString> logged = serverLog.written();
  if (!logged) QSKIP("the PostgreSQL server's log is not readable here");
  // The upgrading UPDATE must reach the server; on failure the whole log is printed.
  QVERIFY2(logged->contains(QLatin1String("UPDATE t_user")), qPrintable(*logged));
  // Quoted in a statement or as a bound value; no hash holds a quote.
  QVERIFY(!logged->contains(
      QRegularExpression(QStringLiteral("plain'"), QRegularExpression::CaseInsensitiveOption)));
}

void UsersTest::loginCancelEmptiesBothBoxes() {
  QWidget* login = WindowRegistry::show(QStringLiteral("Frmlogin"));
  fill(login, {{"txtUser", "Ann"}, {"txtPwd", "Secret1"}});
  // With no account this is the first-account form. Cancelling only empties the boxes: it neither
  // ends the program nor stores anything.
  button(login, "Command2")->click();
  QVERIFY(box(login, "txtUser")->text().isEmpty());
  QVERIFY(box(login, "txtPwd")->text().isEmpty());
  QCOMPARE(WindowRegistry::find(QStringLiteral("Frmlogin")), login);
  QCOMPARE(ended_, 0);
  QVERIFY(messages_->log().isEmpty());
  QCOMPARE(database_->count(QStringLiteral("t_user")), 0);
}

void UsersTest::closingTheLoginWindowEndsTheProgram() {
  QWidget* login = WindowRegistry::show(QStringLiteral("Frmlogin"));
  fill(login, {{"txtUser", "Ann"}, {"txtPwd", "Secret1"}});
  // Closing, unlike cancelling, runs the end handler exactly once.
  login->close();
  QCOMPARE(ended_, 1);
  QVERIFY(!WindowRegistry::find(QStringLiteral("Frmmain")));
  QCOMPARE(database_->count(QStringLiteral("t_user")), 0);
}

// ---- Frmadduser

void UsersTest::addUserWindowHasItsControls() {
  QWidget* window = WindowRegistry::show(QStringLiteral("Frmadduser"));
  QVERIFY(qobject_cast<Frmadduser*>(window));
  QCOMPARE(window->windowTitle(), QStringLiteral("用户添加"));
  QVERIFY(child<QGroupBox>(window, QStringLiteral("Frame1"))->title().isEmpty());
  QCOMPARE(labelText(window, "Label1"), QStringLiteral("用户名："));
  QCOMPARE(labelText(window, "Label2"), QStringLiteral("密码："));
  QCOMPARE(labelText(window, "Label3"), QStringLiteral("确认密码："));
  QCOMPARE(labelText(window, "Label6"), QStringLiteral("注册时间："));
  QCOMPARE(button(window, "Command1")->text(), QStringLiteral("注册"));
  QCOMPARE(button(window, "Command2")->text(), QStringLiteral("取消"));
  QVERIFY(!showsStars(box(window, "txtUser")));
  QVERIFY(showsStars(box(window, "txtPwd")));
  QVERIFY(showsStars(box(window, "txtPwd2")));
  // Today's date is shown in a disabled box, so the registration date cannot be typed.
  QCOMPARE(box(window, "txtTime")->text(), DateText::shortDate(QDate::currentDate()));
  QVERIFY(!box(window, "txtTime")->isEnabled());
  // Typing starts in the name and Tab goes down the boxes before the buttons, so a typed
  // password never lands on a button.
  QCOMPARE(focusName(window), QStringLiteral("txtUser"));
  QCOMPARE(labelText(window, "Label7"), QStringLiteral("角色："));
  // A new account is a clerk unless an administrator is chosen.
  auto* role = child<QComboBox>(window, QStringLiteral("cboRole"));
  // Clerk first and administrator second, and only those two.
  QCOMPARE(role->currentText(), AccountRoles::kClerk);
  QCOMPARE(role->count(), 2);
  QCOMPARE(role->itemText(1), AccountRoles::kAdministrator);
  QCOMPARE(tabOrder(box(window, "txtUser"), 6),
           (QStringList{"txtUser", "txtPwd", "txtPwd2", "cboRole", "Command1", "Command2"}));
  QVERIFY(isCentred(window));
}

void UsersTest::addUserChecksInOrder_data() {
  QTest::addColumn<QString>("user");
  QTest::addColumn<QString>("pwd");
  QTest::addColumn<QString>("pwd2");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("focus");
  QTest::addColumn<bool>("passwordsEmptied");
  // Each row gets one check further; an empty name is reported first.
  QTest::newRow("all empty") << ""
                             << ""
                             << ""
                             << "请输入用户名！"
                             << "txtUser" << false;
  // The second box holds x, so the missing first password is reported rather than a mismatch.
  QTest::newRow("no password") << "Ann"
                               << ""
                               << "x"
                               << "请输入密码！"
                               << "txtPwd" << false;
  // An empty second box has its own message here, unlike the first-account form, which calls it a
  // mismatch.
  QTest::newRow("no second password") << "Ann"
                                      << "x"
                                      << ""
                                      << "请再次输入密码！"
                                      << "txtPwd2" << false;
  // Three characters, yet the mismatch is reported, because it comes before the length rule; both
  // password boxes are then emptied.
  QTest::newRow("passwords differ") << "Ann"
                                    << "abc"
                                    << "abd"
                                    << "两次输入的密码不同，请重新输入密码！"
                                    << "txtPwd" << true;
  QTest::newRow("passwords differ in letter case") << "Ann"
                                                   << "Abc"
                                                   << "abc"
                                                   << "两次输入的密码不同，请重新输入密码！"
                                                   << "txtPwd" << true;
}

void UsersTest::addUserChecksInOrder() {
  QFETCH(QString, user);
  QFETCH(QString, pwd);
  QFETCH(QString, pwd2);
  QFETCH(QString, message);
  QFETCH(QString, focus);
  QFETCH(bool, passwordsEmptied);
  QWidget* window = WindowRegistry::show(QStringLiteral("Frmadduser"));
  fill(window, {{"txtUser", user}, {"txtPwd", pwd}, {"txtPwd2", pwd2}});
  button(window, "Command1")->click();
  // Exactly one message per click, titled 注意, with an information icon and only an OK button.
  QCOMPARE(messages_->texts(), QStringList{message});
  QCOMPARE(messages_->last().title, QStringLiteral("注意"));
  QCOMPARE(messages_->last().icon, Messages::Icon::Information);
  QCOMPARE(messages_->last().buttons, Messages::Buttons::Ok);
  QCOMPARE(focusName(window), focus);
  QCOMPARE(box(window, "txtUser")->text(), user);
  // Only a mismatch empties the password boxes; earlier refusals keep what was typed.
  QCOMPARE(box(window, "txtPwd")->text(), passwordsEmptied ? QString() : pwd);
  QCOMPARE(box(window, "txtPwd2")->text(), passwordsEmptied ? QString() : pwd2);
  QCOMPARE(WindowRegistry::find(QStringLiteral("Frmadduser")), window);
  QCOMPARE(database_->count(QStringLiteral("t_user")), 0);
}

void UsersTest::addUserStoresAHashAndStaysOpen() {
  // Seeded first, so Ann holds the 2006-12-08 date checked below.
  seed({{"Ann", "first"}});
  QWidget* window = WindowRegistry::show(QStringLiteral("Frmadduser"));
  // Nine characters: a trailing space, quotes, a semicolon and a comment marker, all stored only
  // through the hash.
  const QString password = QStringLiteral("p'w\"d;-- ");
  fill(window, {{"txtUser", "O'Brien"}, {"txtPwd", password}, {"txtPwd2", password}});
  button(window, "Command1")->click();
  // Success is announced and the window stays open with its boxes filled, so the same account
  // could be sent again at once.
  QCOMPARE(messages_->texts(), QStringList{QStringLiteral("添加完毕")});
  QCOMPARE(messages_->last().title, QStringLiteral("提示"));
  QCOMPARE(messages_->last().icon, Messages::Icon::None);
  QCOMPARE(WindowRegistry::find(QStringLiteral("Frmadduser")), window);
  QCOMPARE(box(window, "txtUser")->text(), QStringLiteral("O'Brien"));
  QCOMPARE(box(window, "txtPwd")->text(), password);
  QCOMPARE(box(window, "txtPwd2")->text(), password);
  // 注册 again, or the name in other letter case, is refused in words: a name is one account.
  button(window, "Command1")->click();
  // The same click again is refused, quoting the name as typed, with the focus back on the name.
  QCOMPARE(messages_->texts().last(), QStringLiteral("用户名“O'Brien”已经存在，请换一个用户名！"));
  QCOMPARE(messages_->last().title, QStringLiteral("注意"));
  QCOMPARE(focusName(window), QStringLiteral("txtUser"));
  // Letter case aside, the name is taken, so o'brien is refused too.
  box(window, "txtUser")->setText(QStringLiteral("o'brien"));
  button(window, "Command1")->click();
  QCOMPARE(messages_->texts().last(), QStringLiteral("用户名“o'brien”已经存在，请换一个用户名！"));
  // Blanks are a name and a password too.
  fill(window, {{"txtUser", " "}, {"txtPwd", "        "}, {"txtPwd2", "        "}});
  // One space as the name and eight spaces as the password are accepted: eight is the shortest
  // length allowed, and blanks are kept.
  button(window, "Command1")->click();
  // Four texts: 添加完毕, the two refusals, then 添加完毕 again.
  QCOMPARE(messages_->texts().size(), 4);
  // Ann, O'Brien and the blank name.
  QCOMPARE(database_->count(QStringLiteral("t_user")), 3);
  // The doubled quote is SQL's escape, since count() pastes the clause as it stands.
  QCOMPARE(database_->count(QStringLiteral("t_user where 用户名 = 'O''Brien'")), 1);
  // Only the first two dates are read: the seeded one, then an added one dated today.
  QSqlQuery dates =
      Sql::exec(MainDatabase(), QStringLiteral("SELECT 注册时间 FROM t_user ORDER BY 注册时间"));
  QVERIFY(dates.next());
  QCOMPARE(DateText::fromColumn(dates.value(0)), QDate(2006, 12, 8));
  QVERIFY(dates.next());
  QCOMPARE(DateText::fromColumn(dates.value(0)), QDate::currentDate());
  QVERIFY(allHashed());
  // The typed password appears nowhere among the stored values.
  QVERIFY(!storedPasswords().contains(password));
  // Each account logs in with its own password.
  const AccountStore accounts(MainDatabase());
  const QDate today = QDate::currentDate();
  // Logs in with the name in other letter case and the exact password.
  QCOMPARE(accounts.logIn(QStringLiteral("o'brien"), password, today),
           AccountStore::Login::Accepted);
  QCOMPARE(accounts.logIn(QStringLiteral("ann"), QStringLiteral("first"), today),
           AccountStore::Login::Accepted);
  QCOMPARE(accounts.logIn(QStringLiteral(" "), QStringLiteral("        "), today),
           AccountStore::Login::Accepted);
}

void UsersTest::addUserCancelKeepsTheDate() {
  QWidget* window = WindowRegistry::show(QStringLiteral("Frmadduser"));
  fill(window, {{"txtUser", "Ann"}, {"txtPwd", "a"}, {"txtPwd2", "b"}});
  // Cancel checks nothing: the mismatched passwords raise no message, and only the three boxes are
  // emptied.
  button(window, "Command2")->click();
  for (const char* name : {"txtUser", "txtPwd", "txtPwd2"})
    QVERIFY(box(window, name)->text().isEmpty());
  QCOMPARE(box(window, "txtTime")->text(), DateText::shortDate(QDate::currentDate()));
  QCOMPARE(WindowRegistry::find(QStringLiteral("Frmadduser")), window);
  QVERIFY(messages_->log().isEmpty());
  QCOMPARE(database_->count(QStringLiteral("t_user")), 0);
}

// ---- Frmcheckpwd

void UsersTest::changePasswordWindowHasItsControls() {
  QWidget* window = WindowRegistry::show(QStringLiteral("Frmcheckpwd"));
  QVERIFY(qobject_cast<Frmcheckpwd*>(window));
  QCOMPARE(window->windowTitle(), QStringLiteral("密码管理"));
  QVERIFY(child<QGroupBox>(window, QStringLiteral("fraChPwd"))->title().isEmpty());
  QCOMPARE(labelText(window, "lblChUser"), QStringLiteral("用户名："));
  QCOMPARE(labelText(window, "lblOldPwd"), QStringLiteral("原密码："));
  QCOMPARE(labelText(window, "lblNewPwd"), QStringLiteral("新密码："));
  QCOMPARE(labelText(window, "lblPwdagain"), QStringLiteral("确认新密码："));
  QCOMPARE(button(window, "cmdChPwdOk")->text(), QStringLiteral("确定"));
  QCOMPARE(button(window, "cmdChPwdCancel")->text(), QStringLiteral("取消"));
  QVERIFY(!showsStars(box(window, "txtChUser")));
  for (const char* name : {"txtOldPwd", "txtNewPwd", "txtNewPwdagain"}) {
    QVERIFY(showsStars(box(window, name)));
    QVERIFY(box(window, name)->text().isEmpty());
  }
  QCOMPARE(focusName(window), QStringLiteral("txtChUser"));
  // Four boxes, then the two buttons; typing starts in the name.
  QCOMPARE(tabOrder(box(window, "txtChUser"), 6),
           (QStringList{"txtChUser", "txtOldPwd", "txtNewPwd", "txtNewPwdagain", "cmdChPwdOk",
                        "cmdChPwdCancel"}));
  QVERIFY(isCentred(window));
}

void UsersTest::changePasswordRefusals_data() {
  QTest::addColumn<QString>("user");
  QTest::addColumn<QString>("oldPwd");
  QTest::addColumn<QString>("newPwd");
  QTest::addColumn<QString>("again");
  QTest::addColumn<QString>("message");
  const QString differ = QStringLiteral("两次输入的密码不同！请重新输入");
  const QString wrong = QStringLiteral("老用户名或密码错误！");
  // The account and old password are right, but the new passwords differ only in letter case, and
  // that mismatch is reported.
  QTest::newRow("new differ in letter case") << "Ann"
                                             << "Secret1"
                                             << "NewPass-1"
                                             << "newpass-1" << differ;
  // Nobody has no account, and still the mismatch is what is reported.
  QTest::newRow("new differ, account not looked at") << "Nobody"
                                                     << "x"
                                                     << "a"
                                                     << "b" << differ;
  // The new password's rules come before the account is looked at: they tell nothing of it.
  QTest::newRow("new too short") << "Ann"
                                 << "Secret1"
                                 << "Short-1"
                                 << "Short-1"
                                 << "密码至少需要8个字符！";
  // Both new boxes are empty and therefore equal, so the length rule refuses rather than the
  // mismatch check.
  QTest::newRow("new empty") << "Nobody"
                             << "Secret1"
                             << ""
                             << ""
                             << "密码至少需要8个字符！";
  // aNNABELLE equals the name Annabelle, letter case aside, and at nine characters it passes the
  // length rule.
  QTest::newRow("new is the name") << "Annabelle"
                                   << "x"
                                   << "aNNABELLE"
                                   << "aNNABELLE"
                                   << "密码不能与用户名相同！";
  // From here on every row passes the new-password rules, so the account check decides, and all of
  // these get the same words.
  QTest::newRow("wrong password") << "Ann"
                                  << "Secret2"
                                  << "NewPass-1"
                                  << "NewPass-1" << wrong;
  // Old passwords are compared with their letter case.
  QTest::newRow("password in other letter case") << "Ann"
                                                 << "SECRET1"
                                                 << "NewPass-1"
                                                 << "NewPass-1" << wrong;
  QTest::newRow("unknown name") << "Nobody"
                                << "Secret1"
                                << "NewPass-1"
                                << "NewPass-1" << wrong;
  QTest::newRow("statement text") << "' or ''='"
                                  << "' or ''='"
                                  << "NewPass-1"
                                  << "NewPass-1" << wrong;
}

void UsersTest::changePasswordRefusals() {
  QFETCH(QString, user);
  QFETCH(QString, oldPwd);
  QFETCH(QString, newPwd);
  QFETCH(QString, again);
  QFETCH(QString, message);
  seed({{"Ann", "Secret1"}});
  const QStringList before = storedPasswords();
  QWidget* window = WindowRegistry::show(QStringLiteral("Frmcheckpwd"));
  fill(window, {{"txtChUser", user},
                {"txtOldPwd", oldPwd},
                {"txtNewPwd", newPwd},
                {"txtNewPwdagain", again}});
  button(window, "cmdChPwdOk")->click();
  QCOMPARE(messages_->texts(), QStringList{message});
  QCOMPARE(messages_->last().title, QStringLiteral("Velmora管理"));
  QCOMPARE(messages_->last().buttons, Messages::Buttons::Ok);
  // There are two kinds of refusal. A rule on the new password keeps the name and old password and
  // moves the focus to the new one. A wrong account or old password empties both, shows a warning,
  // and moves the focus to the name.
  if (message != QStringLiteral("老用户名或密码错误！")) {
    QCOMPARE(messages_->last().icon, Messages::Icon::Information);
    QCOMPARE(focusName(window), QStringLiteral("txtNewPwd"));
    QCOMPARE(box(window, "txtChUser")->text(), user);
    QCOMPARE(box(window, "txtOldPwd")->text(), oldPwd);
  } else {
    QCOMPARE(messages_->last().icon, Messages::Icon::Warning);
    QCOMPARE(focusName(window), QStringLiteral("txtChUser"));
    QVERIFY(box(window, "txtChUser")->text().isEmpty());
    QVERIFY(box(window, "txtOldPwd")->text().isEmpty());
  }
  // In both cases the new passwords stay as typed.
  QCOMPARE(box(window, "txtNewPwd")->text(), newPwd);
  QCOMPARE(box(window, "txtNewPwdagain")->text(), again);
  QCOMPARE(WindowRegistry::find(QStringLiteral("Frmcheckpwd")), window);
  // Any refusal leaves every stored password unchanged.
  QCOMPARE(storedPasswords(), before);
}

void UsersTest::changePasswordChangesOnlyTheOldestMatch() {
  allowSharedNames();
  // Ann, Bob and ann share one cached hash of Secret1, and the later Ann has Other. ANN with
  // Secret1 thus matches both Ann of 2006-12-08 and ann of 2006-12-10, yet only the oldest may
  // change.
  seed({{"Ann", "Secret1"}, {"Bob", "Secret1"}, {"ann", "Secret1"}, {"Ann", "Other"}});
  const QStringList before = storedPasswords();
  QWidget* window = WindowRegistry::show(QStringLiteral("Frmcheckpwd"));
  // QPointer becomes null when the window is deleted, which the check after settle() relies on.
  QPointer<QWidget> watched = window;
  const QString newPassword = QStringLiteral("N'ew\"; drop table t_user;--");
  fill(window, {{"txtChUser", "ANN"},
                {"txtOldPwd", "Secret1"},
                {"txtNewPwd", newPassword},
                {"txtNewPwdagain", newPassword}});
  button(window, "cmdChPwdOk")->click();
  QCOMPARE(messages_->texts(), QStringList{QStringLiteral("修改密码成功！")});
  QCOMPARE(messages_->last().title, QStringLiteral("Velmora管理"));
  QCOMPARE(messages_->last().icon, Messages::Icon::Information);
  // The window leaves the registry at once, but it is deleted only when settle() runs the deferred
  // deletion.
  QVERIFY(!WindowRegistry::find(QStringLiteral("Frmcheckpwd")));
  settle();
  QVERIFY(watched.isNull());

  const QStringList after = storedPasswords();
  QCOMPARE(after.size(), 4);
  QVERIFY(PasswordHash::verify(after.at(0), newPassword));
  // Bob, ann and the later Ann keep their values, even ann, which had the same hash of the same
  // old password.
  QCOMPARE(after.mid(1), before.mid(1));
  QVERIFY(allHashed());
}

void UsersTest::changePasswordFromOlderPlainPassword() {
  seed({{"Ann", "Secret1"}});
  seed({{"old", "Plain'Pw"}}, true);
  // One window per account: each success closes the window, so a new one is shown each time round.
  for (const char* name : {"Ann", "old"}) {
    QWidget* window = WindowRegistry::show(QStringLiteral("Frmcheckpwd"));
    const bool older = QLatin1String(name) == QLatin1String("old");
    fill(window, {{"txtChUser", name},
                  {"txtOldPwd", older ? "Plain'Pw" : "Secret1"},
                  {"txtNewPwd", older ? "fresh-pw" : "Secret1-new"},
                  {"txtNewPwdagain", older ? "fresh-pw" : "Secret1-new"}});
    button(window, "cmdChPwdOk")->click();
    QCOMPARE(messages_->last().text, QStringLiteral("修改密码成功！"));
    // Lets the closed window be deleted before the next show.
    settle();
  }
  const QStringList stored = storedPasswords();
  QVERIFY(allHashed());
  QVERIFY(PasswordHash::verify(stored.at(0), QStringLiteral("Secret1-new")));
  // old's plain password was accepted as the current one and replaced by a hash of fresh-pw, which
  // is exactly eight characters.
  QVERIFY(PasswordHash::verify(stored.at(1), QStringLiteral("fresh-pw")));
}

void UsersTest::changePasswordCancelWritesNothing() {
  seed({{"Ann", "Secret1"}});
  const QStringList before = storedPasswords();
  QWidget* window = WindowRegistry::show(QStringLiteral("Frmcheckpwd"));
  fill(window, {{"txtChUser", "Ann"},
                {"txtOldPwd", "Secret1"},
                {"txtNewPwd", "n"},
                {"txtNewPwdagain", "n"}});
  // Cancel skips the checks: n is far too short, yet nothing is said and the window closes.
  button(window, "cmdChPwdCancel")->click();
  QVERIFY(!WindowRegistry::find(QStringLiteral("Frmcheckpwd")));
  QVERIFY(messages_->log().isEmpty());
  QCOMPARE(storedPasswords(), before);
}

// ---- wiring and velmora-cli

// The log window: the newest line first, and each filter narrowing the lines.
void UsersTest::logWindowListsNewestFirstAndFilters() {
  const AuditLog log(database_->db());
  // Lines are recorded under explicit account names, not the session's. Column 3 of the grid's
  // source model holds the record key given here.
  log.recordFor(QStringLiteral("amy"), AuditLog::kPersonAdded, QStringLiteral("1"));
  log.recordFor(QStringLiteral("bob"), AuditLog::kIssued, QStringLiteral("2"));
  log.recordFor(QStringLiteral("amy"), AuditLog::kPersonDeleted, QStringLiteral("3"));
  auto* window = WindowRegistry::show<FrmLog>();
  const QAbstractItemModel* rows =
      child<GridView>(window, QStringLiteral("DataGrid1"))->sourceModel();
  const auto records = [&] {
    QStringList found;
    for (int row = 0; row < rows->rowCount(); ++row) found << rows->index(row, 3).data().toString();
    return found;
  };
  // Newest first: the line recorded last comes at the top.
  QCOMPARE(records(), (QStringList{"3", "2", "1"}));

  auto* account = child<QLineEdit>(window, QStringLiteral("txtAccount"));
  // AMY typed in capitals still finds amy's lines, because the account filter ignores letter case.
  QTest::keyClicks(account, QStringLiteral("AMY"));
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdFind")), Qt::LeftButton);
  QCOMPARE(records(), (QStringList{"3", "1"}));

  // Every kind of line can be chosen, those of exports, backups and logins included.
  auto* kinds = child<QComboBox>(window, QStringLiteral("cboAction"));
  for (const QString& kind : AuditLog::actions())
    QVERIFY2(kinds->findText(kind) > 0, qPrintable(kind));
  // The kind and account filters combine: amy's kPersonAdded lines leave only record 1.
  kinds->setCurrentText(AuditLog::kPersonAdded);
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdFind")), Qt::LeftButton);
  QCOMPARE(records(), QStringList{"1"});

  auto* from = child<OptionalDateEdit>(window, QStringLiteral("dtFrom"));
  // Every line was recorded today, so a start date of tomorrow leaves none.
  from->setOptionalDate(QDate::currentDate().addDays(1));
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdFind")), Qt::LeftButton);
  QCOMPARE(records(), QStringList{});

  // Clear undoes every filter, account, kind and date alike, and all three lines return.
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdClear")), Qt::LeftButton);
  QCOMPARE(records(), (QStringList{"3", "2", "1"}));
}

void UsersTest::menuItemsOpenTheAccountWindows() {
  auto* main = qobject_cast<Frmmain*>(WindowRegistry::show(QStringLiteral("Frmmain")));
  // The session is init()'s administrator, so both items are available.
  main->findChild<QAction*>(QStringLiteral("mnuadduser"))->trigger();
  QVERIFY(qobject_cast<Frmadduser*>(WindowRegistry::find(QStringLiteral("Frmadduser"))));
  main->findChild<QAction*>(QStringLiteral("mnuuserpwd"))->trigger();
  QVERIFY(qobject_cast<Frmcheckpwd*>(WindowRegistry::find(QStringLiteral("Frmcheckpwd"))));
}

void UsersTest::cliAddsAnAccount_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("output");
  // pa'ss wörd has ten characters, with ö taking two UTF-8 bytes and a quote and a space inside.
  QTest::newRow("added") << QStringList{"O'Brien"} << QByteArray("pa'ss wörd\n") << 0
                         << "added user O'Brien";
  QTest::newRow("no line end") << QStringList{"O'Brien"} << QByteArray("pa'ss wörd") << 0
                               << "added user O'Brien";
  // With LF, CR LF or no line end, the same password is stored; the final login check uses it
  // without either.
  QTest::newRow("Windows line end")
      << QStringList{"O'Brien"} << QByteArray("pa'ss wörd\r\n") << 0 << "added user O'Brien";
  // Anything after the first line end fails the command, even an empty second line.
  QTest::newRow("second line") << QStringList{"O'Brien"} << QByteArray("pa'ss wörd\nignored\n") << 1
                               << "error: the input holds more than one line";
  QTest::newRow("empty second line") << QStringList{"O'Brien"} << QByteArray("pa'ss wörd\n\n") << 1
                                     << "error: the input holds more than one line";
  // Bytes that are not valid UTF-8 fail the command rather than being stored as some other text.
  QTest::newRow("Latin-1 byte") << QStringList{"O'Brien"} << QByteArray("pa'ss w\xf6rd\n") << 1
                                << "error: the password is not valid UTF-8 text";
  QTest::newRow("cut UTF-8 sequence") << QStringList{"O'Brien"} << QByteArray("pa'ss w\xc3") << 1
                                      << "error: the password is not valid UTF-8 text";
  QTest::newRow("no password") << QStringList{"Ann"} << QByteArray() << 1
                               << "error: no password given";
  // A lone line end counts as no password, the same as no input at all.
  QTest::newRow("empty password") << QStringList{"Ann"} << QByteArray("\n") << 1
                                  << "error: no password given";
  // Exit code 2 marks a wrong command line; 1 marks refused input.
  QTest::newRow("no name") << QStringList{} << QByteArray("pw\n") << 2
                           << "usage: velmora-cli adduser NAME";
}

void UsersTest::cliAddsAnAccount() {
  QFETCH(QStringList, args);
  QFETCH(QByteArray, input);
  QFETCH(int, exitCode);
  QFETCH(QString, output);
  // The database starts without accounts, so adduser needs no --user here.
  const CliResult result =
      runCli(QStringList{QStringLiteral("--database"), database_->location().display(),
                         QStringLiteral("adduser")} +
                 args,
             input);
  QCOMPARE(result.exitCode, exitCode);
  // Success is judged on standard output and failure on standard error, each trimmed of its line
  // end.
  const QString printed = (exitCode == 0 ? result.out : result.err).trimmed();
  QVERIFY2(printed.startsWith(output), qPrintable(printed));
  QCOMPARE(printed.count(QLatin1Char('\n')), 0);
  // Neither stream shows the password, or even its first part.
  QVERIFY(!result.out.contains(QStringLiteral("pa'ss")) &&
          !result.err.contains(QStringLiteral("pa'ss")));
  if (exitCode != 0) {
    QCOMPARE(database_->count(QStringLiteral("t_user")), 0);
    return;
  }
  QCOMPARE(database_->count(QStringLiteral("t_user")), 1);
  QVERIFY(allHashed());
  // The stored account logs in under its name in lower case, with the password as typed.
  QCOMPARE(
      AccountStore(MainDatabase())
          .logIn(QStringLiteral("o'brien"), QStringLiteral("pa'ss wörd"), QDate::currentDate()),
      AccountStore::Login::Accepted);
}

// ---- roles, locks and password rules

// Every way a password is made new follows the same rules.
void UsersTest::newPasswordsFollowTheRules_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("message");
  // Length counts characters, not bytes: seven Chinese characters are 21 UTF-8 bytes and still too
  // short, while eight are enough. Only the exact name, letter case aside, is refused, so
  // Zhang-San1 passes.
  const QString tooShort = QStringLiteral("密码至少需要8个字符！");
  for (const char* way : {"first login", "add", "change", "reset"}) {
    // Starts a row named way: case and puts the way in its first column. It returns the row so
    // that each line below can add the password and the message.
    const auto row = [&](const char* name) {
      QTestData& data = QTest::newRow(
          qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(way), QLatin1String(name))));
      return &(data << QString::fromLatin1(way));
    };
    *row("seven characters") << "Abcde-1" << tooShort;
    *row("eight characters") << "Abcde-12"
                             << "";
    *row("seven Chinese characters") << "一二三四五六七" << tooShort;
    *row("eight Chinese characters") << "一二三四五六七八"
                                     << "";
    *row("the name") << "Zhang-San"
                     << "密码不能与用户名相同！";
    *row("the name in other letter case") << "zHANG-sAN"
                                          << "密码不能与用户名相同！";
    *row("the name and more") << "Zhang-San1"
                              << "";
  }
}

void UsersTest::newPasswordsFollowTheRules() {
  QFETCH(QString, way);
  QFETCH(QString, password);
  QFETCH(QString, message);
  const QString name = QStringLiteral("Zhang-San");
  const QDate today(2026, 12, 14);
  // The rule itself is checked first, so a row with the wrong message fails before any store is
  // used.
  QCOMPARE(PasswordRules::problem(name, password), message);
  const AccountStore accounts(MainDatabase());
  const AccountAdministration administration(MainDatabase());
  // With an account already present, the other ways are ordinary ones rather than the first
  // account of an empty table.
  if (way != QLatin1String("first login")) seed({{"boss", "Boss-pass-1"}});
  // change and reset need Zhang-San to exist with a valid old password.
  if (way == QLatin1String("change") || way == QLatin1String("reset")) seed({{name, "Old-pass-1"}});
  QString said;
  // On an empty table the first login creates the account, or refuses a weak password with its own
  // result.
  if (way == QLatin1String("first login")) {
    QCOMPARE(accounts.logIn(name, password, today),
             message.isEmpty() ? AccountStore::Login::Accepted : AccountStore::Login::WeakPassword);
  } else if (way == QLatin1String("add")) {
    said = administration.add(name, password, AccountRoles::kClerk, today).message;
  } else if (way == QLatin1String("change")) {
    QCOMPARE(accounts.changePassword(name, QStringLiteral("Old-pass-1"), password),
             message.isEmpty() ? AccountStore::PasswordChange::Changed
                               : AccountStore::PasswordChange::WeakPassword);
  } else {
    said = administration.resetPassword(name, password).message;
  }
  // Only add and reset return words to compare; change and first login give none here. The check
  // after this line proves a refused password was never stored; for change and reset, the old
  // password stays.
  if (!message.isEmpty() && !said.isEmpty()) QCOMPARE(said, message);
  // The password works only when it was allowed.
  QCOMPARE(accounts.logIn(name, password, today) == AccountStore::Login::Accepted,
           message.isEmpty());
}

// The lock holds a name with an account and a name without one alike, the right password
// waits too, and the lock ends by itself: all on a clock the test moves.
void UsersTest::fiveWrongPasswordsLockANameForFiveMinutes_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("isAccount");
  QTest::newRow("an account") << "ann" << true;
  QTest::newRow("no account") << "Nobody" << false;
}

void UsersTest::fiveWrongPasswordsLockANameForFiveMinutes() {
  QFETCH(QString, name);
  QFETCH(bool, isAccount);
  seed({{"Ann", "Secret-1"}});
  QDateTime now(QDate(2026, 12, 14), QTime(9, 0));
  // The store reads the time through this lambda, which captures now by reference, so moving now
  // moves the store's clock.
  const AccountStore accounts(MainDatabase(), [&now] { return now; });
  const QDate today = now.date();
  // kAttempts - 1 wrong passwords, 20 seconds apart, are refused plainly and log no lock.
  for (int attempt = 1; attempt < LoginThrottle::kAttempts; ++attempt) {
    QCOMPARE(accounts.logIn(name, QStringLiteral("wrong-pw"), today), AccountStore::Login::Refused);
    now = now.addSecs(20);
  }
  QCOMPARE(logCount(AuditLog::kLoginLocked), 0);
  // The kAttempts-th wrong password locks at once and is logged as a failure too.
  QCOMPARE(accounts.logIn(name, QStringLiteral("wrong-pw"), today), AccountStore::Login::Locked);
  // 300 seconds counted from the locking attempt, since the clock has not moved since then.
  QCOMPARE(accounts.secondsLocked(name), 300);
  QCOMPARE(LoginThrottle::waitMessage(300), QStringLiteral("登录失败次数过多，请在5分钟后再试"));
  QCOMPARE(logCount(AuditLog::kLoginLocked), 1);
  QCOMPARE(logCount(AuditLog::kLoginFailed), 5);
  // The right password waits as well, whatever the letter case of the name; no hash is checked.
  const quint64 checked = PasswordHash::verificationsRun();
  // The same name in capitals with the right password is still Locked. No hash is checked, but the
  // failure is logged, making six.
  QCOMPARE(accounts.logIn(name.toUpper(), QStringLiteral("Secret-1"), today),
           AccountStore::Login::Locked);
  QCOMPARE(PasswordHash::verificationsRun(), checked);
  QCOMPARE(logCount(AuditLog::kLoginFailed), 6);
  // Other names are not held up.
  QCOMPARE(accounts.logIn(QStringLiteral("Someone"), QStringLiteral("wrong-pw"), today),
           AccountStore::Login::Refused);
  // 270 seconds later, 30 remain.
  now = now.addSecs(270);
  QCOMPARE(accounts.secondsLocked(name), 30);
  QCOMPARE(LoginThrottle::waitMessage(accounts.secondsLocked(name)),
           QStringLiteral("登录失败次数过多，请在30秒后再试"));
  // Longer waits are given in minutes and seconds: 270 gives 4分30秒, while 300 gives 5分钟 with no
  // seconds.
  QCOMPARE(LoginThrottle::waitMessage(270), QStringLiteral("登录失败次数过多，请在4分30秒后再试"));
  now = now.addSecs(30);
  // The lock ends by itself 300 seconds after it began.
  QCOMPARE(accounts.secondsLocked(name), 0);
  // The right password now logs ann in; a name without an account is still refused.
  QCOMPARE(accounts.logIn(name, QStringLiteral("Secret-1"), today),
           isAccount ? AccountStore::Login::Accepted : AccountStore::Login::Refused);
  // The attempt made while locked added a failure but no second lock.
  QCOMPARE(logCount(AuditLog::kLoginLocked), 1);
  // The table keeps no name, only a hash of it.
  QSqlQuery keys =
      Sql::exec(MainDatabase(), QStringLiteral("SELECT 名称散列 FROM t_login_failure"));
  // Every row, for the name tested and for Someone, holds a 64-character key that contains the
  // name in no letter case.
  while (keys.next()) {
    QVERIFY(!keys.value(0).toString().contains(name, Qt::CaseInsensitive));
    QCOMPARE(keys.value(0).toString().size(), 64);
  }
}

void UsersTest::aRightPasswordClearsTheCount() {
  seed({{"Ann", "Secret-1"}});
  const AccountStore accounts(MainDatabase());
  const QDate today = QDate::currentDate();
  // Each call asserts a plain refusal, so a lock arriving early fails inside it.
  const auto wrong = [&](int times) {
    for (int i = 0; i < times; ++i)
      QCOMPARE(accounts.logIn(QStringLiteral("Ann"), QStringLiteral("wrong-pw"), today),
               AccountStore::Login::Refused);
  };
  // One short of the lock, then the right password, which is accepted and starts the count again.
  wrong(LoginThrottle::kAttempts - 1);
  QCOMPARE(accounts.logIn(QStringLiteral("Ann"), QStringLiteral("Secret-1"), today),
           AccountStore::Login::Accepted);
  // Had the count not been cleared, the first of these would already have locked the name.
  wrong(LoginThrottle::kAttempts - 1);
  QCOMPARE(accounts.logIn(QStringLiteral("Ann"), QStringLiteral("wrong-pw"), today),
           AccountStore::Login::Locked);
  // A wrong current password in the change password window counts as well.
  QCOMPARE(accounts.changePassword(QStringLiteral("Ann"), QStringLiteral("Secret-1"),
                                   QStringLiteral("Secret-2")),
           AccountStore::PasswordChange::Locked);
}

void UsersTest::loginWindowSaysTheWaitInWords() {
  seed({{"Ann", "Secret-1"}});
  QWidget* login = WindowRegistry::show(QStringLiteral("Frmlogin"));
  // kAttempts wrong logins through the window, refilled each time because every refusal empties
  // the password box.
  for (int attempt = 0; attempt < LoginThrottle::kAttempts; ++attempt) {
    fill(login, {{"txtUser", "Ann"}, {"txtPwd", "wrong-pw"}});
    button(login, "Command1")->click();
  }
  // The four attempts before the lock get the plain refusal.
  QCOMPARE(messages_->texts().mid(0, 4), QStringList(4, QStringLiteral("用户名或密码错误！")));
  // Said in minutes and seconds left; the clock runs on while the test does.
  const QRegularExpression wait(
      QStringLiteral("^登录失败次数过多，请在(5分钟|4分[1-5]?[0-9]秒)后再试$"));
  // The real clock runs here, so the pattern accepts 5分钟, or 4分 with 0 to 59 seconds; a few
  // seconds lost shows as, for example, 4分58秒.
  QVERIFY2(wait.match(messages_->last().text).hasMatch(), qPrintable(messages_->last().text));
  fill(login, {{"txtUser", "Ann"}, {"txtPwd", "Secret-1"}});
  button(login, "Command1")->click();
  // The right password during the lock gets the wait again, and no main window opens.
  QVERIFY2(wait.match(messages_->last().text).hasMatch(), qPrintable(messages_->last().text));
  QVERIFY(!WindowRegistry::find(QStringLiteral("Frmmain")));
  QCOMPARE(WindowRegistry::find(QStringLiteral("Frmlogin")), login);
}

// A disabled account is refused in the same words as a wrong password, at the same cost.
void UsersTest::disabledAccountCannotLogIn() {
  seed({{"Ann", "Secret-1"}, {"Bob", "Secret-2"}});
  const AccountAdministration administration(MainDatabase());
  // ann in lower case finds Ann.
  QVERIFY(administration.setDisabled(QStringLiteral("ann"), true).done());
  // The line names the session's account, admin, and the account as stored, Ann, with no details.
  QCOMPARE(logLines(), QStringList{QStringLiteral("admin|停用用户|Ann|")});
  QWidget* login = WindowRegistry::show(QStringLiteral("Frmlogin"));
  fill(login, {{"txtUser", "Ann"}, {"txtPwd", "Secret-1"}});
  // One hash is checked, as for a wrong password to a single account, so the time taken does not
  // tell a disabled account from a wrong password.
  const quint64 checked = PasswordHash::verificationsRun();
  button(login, "Command1")->click();
  QCOMPARE(PasswordHash::verificationsRun() - checked, quint64(1));
  QCOMPARE(messages_->texts(), QStringList{QStringLiteral("用户名或密码错误！")});
  QVERIFY(!WindowRegistry::find(QStringLiteral("Frmmain")));
  const AccountStore accounts(MainDatabase());
  // A disabled account cannot change its password either, and is refused like a wrong one.
  QCOMPARE(accounts.changePassword(QStringLiteral("Ann"), QStringLiteral("Secret-1"),
                                   QStringLiteral("Secret-3")),
           AccountStore::PasswordChange::Refused);
  // Disabled, not deleted: the name stays taken.
  QCOMPARE(accounts.add(QStringLiteral("ANN"), QStringLiteral("Secret-4"), QDate::currentDate()),
           AccountStore::Added::NameTaken);
  // Enabled again, the old password works as before.
  QVERIFY(administration.setDisabled(QStringLiteral("Ann"), false).done());
  QCOMPARE(accounts.logIn(QStringLiteral("Ann"), QStringLiteral("Secret-1"), QDate::currentDate()),
           AccountStore::Login::Accepted);
  QCOMPARE(database_->count(QStringLiteral("t_user")), 2);
}

void UsersTest::lastEnabledAdministratorIsKept_data() {
  QTest::addColumn<QString>("change");     // disable or demote Ann, an administrator
  QTest::addColumn<QString>("otherRole");  // Bob's
  QTest::addColumn<bool>("otherDisabled");
  QTest::addColumn<QString>("message");  // empty: done
  // With Bob a clerk, Ann is the only administrator.
  QTest::newRow("disable the only administrator")
      << "disable" << AccountRoles::kClerk << false << "“Ann”是最后一个启用的管理员，不能停用！";
  QTest::newRow("demote the only administrator") << "demote" << AccountRoles::kClerk << false
                                                 << "“Ann”是最后一个启用的管理员，不能改为办事员！";
  // Bob is an administrator but disabled, so Ann is still the last enabled one.
  QTest::newRow("a disabled administrator does not count")
      << "disable" << AccountRoles::kAdministrator << true
      << "“Ann”是最后一个启用的管理员，不能停用！";
  // With Bob an enabled administrator, the change goes through.
  QTest::newRow("demote beside another administrator")
      << "demote" << AccountRoles::kAdministrator << false << "";
  QTest::newRow("disable beside another administrator")
      << "disable" << AccountRoles::kAdministrator << false << "";
}

void UsersTest::lastEnabledAdministratorIsKept() {
  QFETCH(QString, change);
  QFETCH(QString, otherRole);
  QFETCH(bool, otherDisabled);
  QFETCH(QString, message);
  seed({{"Ann", "Secret-1"}, {"Bob", "Secret-2"}});
  // Roles are set by SQL, so there is no log line and no last-administrator check.
  setRole(QStringLiteral("Ann"), AccountRoles::kAdministrator);
  setRole(QStringLiteral("Bob"), otherRole);
  // Bob is disabled by plain SQL, which writes no log line either.
  if (otherDisabled)
    Sql::exec(MainDatabase(), QStringLiteral("UPDATE t_user SET 停用 = ? WHERE 用户名 = 'Bob'"),
              {true});
  const QStringList before = accountRows();
  const AccountAdministration administration(MainDatabase());
  const AccountAdministration::Result result =
      change == QLatin1String("disable")
          ? administration.setDisabled(QStringLiteral("Ann"), true)
          : administration.setRole(QStringLiteral("Ann"), AccountRoles::kClerk);
  // A refusal changes no row and writes no log line.
  if (!message.isEmpty()) {
    QCOMPARE(result.outcome, AccountAdministration::Outcome::LastAdministrator);
    QCOMPARE(result.message, message);
    QCOMPARE(accountRows(), before);
    QCOMPARE(logLines(), QStringList{});
    return;
  }
  // In both successful rows Bob is then the only enabled administrator, so demoting him is
  // refused.
  QVERIFY(result.done());
  QVERIFY(accountRows() != before);
  QCOMPARE(logLines().size(), 1);
  // Now Bob is the last one.
  QCOMPARE(administration.setRole(QStringLiteral("Bob"), AccountRoles::kClerk).outcome,
           AccountAdministration::Outcome::LastAdministrator);
}

// A clerk's session is refused every change to accounts, and leaves no trace.
void UsersTest::clerkIsRefusedEveryAccountChange_data() {
  QTest::addColumn<QString>("change");
  // Five rows, one per kind of change, each with a fresh database.
  for (const char* change : {"add", "disable", "enable", "reset", "role"})
    QTest::newRow(change) << QString::fromLatin1(change);
}

void UsersTest::clerkIsRefusedEveryAccountChange() {
  QFETCH(QString, change);
  seed({{"Ann", "Secret-1"}, {"Bob", "Secret-2"}});
  setRole(QStringLiteral("Ann"), AccountRoles::kAdministrator);
  setRole(QStringLiteral("Bob"), AccountRoles::kClerk);
  // Ann is disabled only in the enable row, so that enabling her would change something.
  Sql::exec(MainDatabase(), QStringLiteral("UPDATE t_user SET 停用 = ? WHERE 用户名 = 'Ann'"),
            {change == QLatin1String("enable")});
  // Bob, a clerk, is at the desk, and the role change is aimed at himself.
  Session::setAccount(QStringLiteral("Bob"));
  Session::setRole(AccountRoles::kClerk);
  const QStringList before = accountRows();
  const AccountAdministration administration(MainDatabase());
  AccountAdministration::Result result;
  if (change == QLatin1String("add"))
    result = administration.add(QStringLiteral("Cat"), QStringLiteral("Secret-3"),
                                AccountRoles::kAdministrator, QDate::currentDate());
  else if (change == QLatin1String("disable"))
    result = administration.setDisabled(QStringLiteral("Ann"), true);
  else if (change == QLatin1String("enable"))
    result = administration.setDisabled(QStringLiteral("Ann"), false);
  else if (change == QLatin1String("reset"))
    result = administration.resetPassword(QStringLiteral("Ann"), QStringLiteral("Secret-3"));
  else
    result = administration.setRole(QStringLiteral("Bob"), AccountRoles::kAdministrator);
  // The same outcome and words, whatever the change.
  QCOMPARE(result.outcome, AccountAdministration::Outcome::NotAllowed);
  QCOMPARE(result.message, QStringLiteral("仅管理员可用"));
  QCOMPARE(accountRows(), before);
  QCOMPARE(logLines(), QStringList{});
  // Nor do the account windows open for him, however they are asked for.
  for (const char* window : {"Frmadduser", "FrmUsers"}) {
    // Cleared so that each window's message is compared on its own.
    messages_->clear();
    // Showing returns no window and says why.
    QVERIFY(!WindowRegistry::show(QLatin1String(window)));
    QCOMPARE(messages_->texts(), QStringList{QStringLiteral("仅管理员可用")});
  }
}

void UsersTest::mainWindowShowsOnlyWhatTheRoleMay_data() {
  QTest::addColumn<QString>("role");
  QTest::newRow("administrator") << AccountRoles::kAdministrator;
  QTest::newRow("clerk") << AccountRoles::kClerk;
  // An empty role, as accounts from before roles have, gets what a clerk gets.
  QTest::newRow("an account from before roles") << QString();
}

void UsersTest::mainWindowShowsOnlyWhatTheRoleMay() {
  QFETCH(QString, role);
  Session::setRole(role);
  const bool administrator = role == AccountRoles::kAdministrator;
  auto* main = qobject_cast<Frmmain*>(WindowRegistry::show(QStringLiteral("Frmmain")));
  // The account, migration and settings items are shown only to an administrator, and the settings
  // menu is hidden as a whole.
  for (const char* item : {"mnuadduser", "mnuusers", "mnumigrate", "mnuSetBasic", "mnuSetBook"})
    QCOMPARE(main->findChild<QAction*>(QLatin1String(item))->isVisible(), administrator);
  QCOMPARE(main->findChild<QMenu*>(QStringLiteral("mnuSetSys"))->menuAction()->isVisible(),
           administrator);
  // The daily work, the own password and the own log lines stay.
  for (const char* item :
       {"mnuuserpwd", "mnubackup", "mnulog", "mnuexit", "mnubookmanag", "mnuaddbook",
        "mnubookreturn", "mnuBookQuery", "mnuLendQuery", "mnuusermanage", "mnuStatistics"})
    QVERIFY2(main->findChild<QAction*>(QLatin1String(item))->isVisible(), item);
  // The six actions named one to six stay visible for every role.
  for (const char* button : {"one", "two", "three", "four", "five", "six"})
    QVERIFY(main->findChild<QAction*>(QLatin1String(button))->isVisible());
  // Even when asked for directly, FrmUsers opens only for an administrator.
  main->findChild<QAction*>(QStringLiteral("mnuusers"))->trigger();
  QCOMPARE(qobject_cast<FrmUsers*>(WindowRegistry::find(QStringLiteral("FrmUsers"))) != nullptr,
           administrator);
}

void UsersTest::addUserWindowGivesTheChosenRole() {
  seed({{"Ann", "Secret-1"}});
  QWidget* window = WindowRegistry::show(QStringLiteral("Frmadduser"));
  fill(window, {{"txtUser", "Bob"}, {"txtPwd", "Secret-2"}, {"txtPwd2", "Secret-2"}});
  // Bob is added with the role box as the window opened it: clerk.
  button(window, "Command1")->click();
  // The choice stays for the next add, so Cat becomes an administrator.
  child<QComboBox>(window, QStringLiteral("cboRole"))->setCurrentText(AccountRoles::kAdministrator);
  fill(window, {{"txtUser", "Cat"}, {"txtPwd", "Secret-3"}, {"txtPwd2", "Secret-3"}});
  button(window, "Command1")->click();
  QCOMPARE(messages_->texts(), (QStringList{"添加完毕", "添加完毕"}));
  const AccountStore accounts(MainDatabase());
  QCOMPARE(accounts.roleOf(QStringLiteral("bob")), AccountRoles::kClerk);
  QCOMPARE(accounts.roleOf(QStringLiteral("cat")), AccountRoles::kAdministrator);
  // Each add is logged under admin with the role given.
  QCOMPARE(logLines(),
           (QStringList{"admin|添加用户|Bob|角色=办事员", "admin|添加用户|Cat|角色=管理员"}));
  // A password against the rules: said, both boxes emptied, nothing added.
  fill(window, {{"txtUser", "Dora"}, {"txtPwd", "short"}, {"txtPwd2", "short"}});
  button(window, "Command1")->click();
  QCOMPARE(messages_->last().text, QStringLiteral("密码至少需要8个字符！"));
  QCOMPARE(messages_->last().title, QStringLiteral("注意"));
  // A refused password empties both password boxes, and the count stays at three: Ann, Bob and
  // Cat.
  QVERIFY(box(window, "txtPwd")->text().isEmpty() && box(window, "txtPwd2")->text().isEmpty());
  QCOMPARE(focusName(window), QStringLiteral("txtPwd"));
  QCOMPARE(database_->count(QStringLiteral("t_user")), 3);
}

void UsersTest::usersWindowDisablesResetsAndChangesRoles() {
  seed({{"Ann", "Secret-1"}, {"Bob", "Secret-2"}});
  setRole(QStringLiteral("Ann"), AccountRoles::kAdministrator);
  setRole(QStringLiteral("Bob"), AccountRoles::kClerk);
  auto* window = qobject_cast<FrmUsers*>(WindowRegistry::show(QStringLiteral("FrmUsers")));
  QVERIFY(window);
  QCOMPARE(window->windowTitle(), QStringLiteral("用户管理"));
  auto* grid = child<QTableView>(window, QStringLiteral("DataGrid1"));
  const QAbstractItemModel* rows = grid->model();
  // Name, role and state of one row, joined with |.
  const auto shown = [&](int row) {
    QStringList cells;
    for (int column = 0; column < 3; ++column) cells << rows->index(row, column).data().toString();
    return cells.join(QLatin1Char('|'));
  };
  // Ann and Bob, with Bob in row 1.
  QCOMPARE(rows->rowCount(), 2);
  QCOMPARE(shown(1), QStringLiteral("Bob|办事员|启用"));
  // Nothing chosen: said, nothing done.
  grid->setCurrentIndex(QModelIndex());
  // With no row current, each action says so and changes nothing.
  button(window, "cmdDisable")->click();
  QCOMPARE(messages_->texts(), QStringList{QStringLiteral("请先选择一个用户！")});
  // The actions below all apply to the current row, which is Bob's.
  grid->setCurrentIndex(rows->index(1, 0));
  button(window, "cmdDisable")->click();
  QCOMPARE(messages_->last().text, QStringLiteral("已停用用户“Bob”"));
  QCOMPARE(shown(1), QStringLiteral("Bob|办事员|停用"));
  button(window, "cmdEnable")->click();
  QCOMPARE(shown(1), QStringLiteral("Bob|办事员|启用"));
  // cmdSetRole gives the role chosen in this box.
  child<QComboBox>(window, QStringLiteral("cboRole"))->setCurrentText(AccountRoles::kAdministrator);
  button(window, "cmdSetRole")->click();
  QCOMPARE(shown(1), QStringLiteral("Bob|管理员|启用"));
  // Reset takes the new password twice and empties the boxes on success.
  fill(window, {{"txtNewPwd", "Fresh-pw-1"}, {"txtNewPwdagain", "Fresh-pw-1"}});
  button(window, "cmdResetPwd")->click();
  QCOMPARE(messages_->last().text, QStringLiteral("已重置用户“Bob”的密码"));
  QVERIFY(box(window, "txtNewPwd")->text().isEmpty());
  QCOMPARE(AccountStore(MainDatabase())
               .logIn(QStringLiteral("Bob"), QStringLiteral("Fresh-pw-1"), QDate::currentDate()),
           AccountStore::Login::Accepted);
  // Four lines in order; the role change records old → new.
  QCOMPARE(logLines(), (QStringList{"admin|停用用户|Bob|", "admin|启用用户|Bob|",
                                    "admin|修改角色|Bob|办事员 → 管理员", "admin|重置密码|Bob|"}));
  // The last administrator, in words.
  Sql::exec(MainDatabase(), QStringLiteral("UPDATE t_user SET 角色 = ? WHERE 用户名 = 'Bob'"),
            {AccountRoles::kClerk});
  // With Bob made a clerk by SQL, Ann in row 0 is the last enabled administrator and is refused in
  // words.
  grid->setCurrentIndex(rows->index(0, 0));
  button(window, "cmdDisable")->click();
  QCOMPARE(messages_->last().text, QStringLiteral("“Ann”是最后一个启用的管理员，不能停用！"));
}

void UsersTest::clerkReadsOnlyHisOwnLogLines() {
  const AuditLog log(database_->db());
  log.recordFor(QStringLiteral("amy"), AuditLog::kPersonAdded, QStringLiteral("1"));
  log.recordFor(QStringLiteral("bob"), AuditLog::kIssued, QStringLiteral("2"));
  // amy and Amy differ only in letter case; both lines are AMY's.
  log.recordFor(QStringLiteral("Amy"), AuditLog::kPersonDeleted, QStringLiteral("3"));
  Session::setAccount(QStringLiteral("AMY"));
  Session::setRole(AccountRoles::kClerk);
  auto* window = WindowRegistry::show<FrmLog>();
  const QAbstractItemModel* rows =
      child<GridView>(window, QStringLiteral("DataGrid1"))->sourceModel();
  const auto records = [&] {
    QStringList found;
    for (int row = 0; row < rows->rowCount(); ++row) found << rows->index(row, 3).data().toString();
    return found;
  };
  // A clerk sees only his own account's lines, letter case aside: records 3 and 1.
  QCOMPARE(records(), (QStringList{"3", "1"}));
  auto* account = child<QLineEdit>(window, QStringLiteral("txtAccount"));
  // The account box is disabled for a clerk.
  QVERIFY(!account->isEnabled());
  // Not even a name put in the box by other means widens it.
  account->setText(QStringLiteral("bob"));
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdFind")), Qt::LeftButton);
  QCOMPARE(records(), (QStringList{"3", "1"}));
  // Clearing the filters keeps the restriction as well.
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdClear")), Qt::LeftButton);
  QCOMPARE(records(), (QStringList{"3", "1"}));
}

// velmora-cli's account commands, as an administrator, as a clerk, and with a wrong or no
// password. The administrator's password comes first on standard input, a new one after it.
void UsersTest::cliAccountCommandsNeedAnAdministrator_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("said");  // the start of the output (exit 0) or error line
  // The first input line is the --user's password; reset and adduser read the new password from
  // the second line.
  const QByteArray boss("Boss-pass-1\n");
  const QByteArray clerk("Clerk-pass-1\n");
  const QString refused = QStringLiteral("error: 仅管理员可用");
  const QStringList asBoss{"--user", "boss"};
  const QStringList asClerk{"--user", "clerk"};
  QTest::newRow("disable") << (QStringList{"disable-user", "carl"} + asBoss) << boss << 0
                           << "已停用用户“carl”";
  QTest::newRow("disable, clerk") << (QStringList{"disable-user", "carl"} + asClerk) << clerk << 1
                                  << refused;
  QTest::newRow("disable, no --user") << QStringList{"disable-user", "carl"} << QByteArray() << 1
                                      << "error: this command needs --user NAME";
  QTest::newRow("disable, wrong password")
      << (QStringList{"disable-user", "carl"} + asBoss) << QByteArray("Boss-pass-2\n") << 1
      << "error: wrong user name or password";
  // disable reads only one line, so a second line fails the command.
  QTest::newRow("disable, one line too many")
      << (QStringList{"disable-user", "carl"} + asBoss) << boss + "more\n"
      << 1 << "error: the input holds more than one line";
  QTest::newRow("enable, clerk") << (QStringList{"enable-user", "dan"} + asClerk) << clerk << 1
                                 << refused;
  QTest::newRow("enable") << (QStringList{"enable-user", "dan"} + asBoss) << boss << 0
                          << "已启用用户“dan”";
  QTest::newRow("reset") << (QStringList{"reset-password", "carl"} + asBoss)
                         << boss + "Carl-new-1\n"
                         << 0 << "已重置用户“carl”的密码";
  QTest::newRow("reset, clerk") << (QStringList{"reset-password", "carl"} + asClerk)
                                << clerk + "Carl-new-1\n"
                                << 1 << refused;
  // The rules for new passwords apply on the command line too.
  QTest::newRow("reset, too short")
      << (QStringList{"reset-password", "carl"} + asBoss) << boss + "short\n"
      << 1 << "error: 密码至少需要8个字符！";
  QTest::newRow("set-role") << (QStringList{"set-role", "carl", "管理员"} + asBoss) << boss << 0
                            << "已将用户“carl”设为管理员";
  // A clerk cannot make himself an administrator.
  QTest::newRow("set-role, clerk")
      << (QStringList{"set-role", "clerk", "管理员"} + asClerk) << clerk << 1 << refused;
  QTest::newRow("set-role, unknown role") << (QStringList{"set-role", "carl", "老板"} + asBoss)
                                          << boss << 1 << "error: 角色只能是管理员或办事员！";
  // boss cannot demote himself, since no other enabled administrator exists.
  QTest::newRow("set-role, last administrator")
      << (QStringList{"set-role", "boss", "办事员"} + asBoss) << boss << 1
      << "error: “boss”是最后一个启用的管理员，不能改为办事员！";
  // Added as a clerk unless --admin is given.
  QTest::newRow("adduser") << (QStringList{"adduser", "ella"} + asBoss) << boss + "Ella-pass-1\n"
                           << 0 << "added user ella (办事员)";
  QTest::newRow("adduser --admin")
      << (QStringList{"adduser", "ella", "--admin"} + asBoss) << boss + "Ella-pass-1\n"
      << 0 << "added user ella (管理员)";
  QTest::newRow("adduser, clerk") << (QStringList{"adduser", "ella"} + asClerk)
                                  << clerk + "Ella-pass-1\n"
                                  << 1 << refused;
  QTest::newRow("adduser, no --user")
      << QStringList{"adduser", "ella"} << QByteArray("Ella-pass-1\n") << 1
      << "error: this command needs --user NAME";
}

void UsersTest::cliAccountCommandsNeedAnAdministrator() {
  QFETCH(QStringList, args);
  QFETCH(QByteArray, input);
  QFETCH(int, exitCode);
  QFETCH(QString, said);
  const AccountStore accounts(MainDatabase());
  const QDate today = QDate::currentDate();
  // Added first. The last-administrator row expects boss to be the only administrator, with clerk,
  // carl and dan as clerks.
  QCOMPARE(accounts.add(QStringLiteral("boss"), QStringLiteral("Boss-pass-1"), today),
           AccountStore::Added::Added);
  for (const char* name : {"clerk", "carl", "dan"})
    QCOMPARE(accounts.add(QLatin1String(name), QStringLiteral("Clerk-pass-1"), today),
             AccountStore::Added::Added);
  // dan is disabled so that enable-user has something to change.
  Sql::exec(MainDatabase(), QStringLiteral("UPDATE t_user SET 停用 = ? WHERE 用户名 = 'dan'"),
            {true});
  // Emptied so that the only line left afterwards is the command's own.
  Sql::exec(MainDatabase(), QStringLiteral("DELETE FROM t_log"));
  const QStringList before = accountRows();
  const CliResult result = runCli(
      QStringList{QStringLiteral("--database"), database_->location().display()} + args, input);
  QCOMPARE(result.exitCode, exitCode);
  const QString printed = (exitCode == 0 ? result.out : result.err).trimmed();
  QVERIFY2(printed.startsWith(said), qPrintable(printed));
  // Every password given holds -pass-, except the new ones in the reset rows, so none of those is
  // shown on either stream.
  QVERIFY(!result.out.contains(QStringLiteral("-pass-")) &&
          !result.err.contains(QStringLiteral("-pass-")));
  if (exitCode != 0) {
    QCOMPARE(accountRows(), before);
    QCOMPARE(logLines(), QStringList{});
    return;
  }
  QVERIFY(accountRows() != before);
  // The change is the administrator's, in the log.
  const QStringList lines = logLines();
  QCOMPARE(lines.size(), 1);
  // The line's account is the --user, boss, not the session's admin.
  QVERIFY2(lines.first().startsWith(QLatin1String("boss|")), qPrintable(lines.first()));
}

// restore and migrate replace the register: an administrator's, once it has accounts.
void UsersTest::cliRestoreAndMigrateNeedAnAdministrator_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("user");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("said");
  // Three rows per command: as boss, as clerk, and without --user.
  for (const char* command : {"restore", "migrate"}) {
    const QString name = QString::fromLatin1(command);
    QTest::newRow(command) << name << "boss" << 0 << "";
    QTest::newRow(qPrintable(name + QStringLiteral(", clerk")))
        << name << "clerk" << 1 << "error: 仅管理员可用";
    QTest::newRow(qPrintable(name + QStringLiteral(", no --user")))
        << name << "" << 1 << "error: this command needs --user NAME";
  }
}

void UsersTest::cliRestoreAndMigrateNeedAnAdministrator() {
  QFETCH(QString, command);
  QFETCH(QString, user);
  QFETCH(int, exitCode);
  QFETCH(QString, said);
  // The restore source and the register fixture are SQLite files, so the test is skipped on
  // PostgreSQL.
  if (TestDatabase::usingPostgres()) QSKIP("restore and these files are SQLite's");
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("target.db"));
  const QString backup = dir.filePath(QStringLiteral("backup.db"));
  // Every call names target, a file in this test's own folder, not the TestDatabase.
  const auto cli = [&](const QStringList& args, const QByteArray& input = {}) {
    return runCli(QStringList{QStringLiteral("--database"), target} + args, input);
  };
  QCOMPARE(cli({QStringLiteral("init")}).exitCode, 0);
  // The backup is taken before any account exists, so it has none.
  QCOMPARE(cli({QStringLiteral("backup"), backup}).exitCode, 0);
  // The first account needs no one's leave and is an administrator.
  const CliResult first = cli({QStringLiteral("adduser"), QStringLiteral("boss")}, "Boss-pass-1\n");
  QVERIFY2(first.out.startsWith(QStringLiteral("added user boss (管理员)")), qPrintable(first.err));
  // boss adds clerk with two input lines: boss's password, then the new one.
  QCOMPARE(cli({QStringLiteral("adduser"), QStringLiteral("clerk"), QStringLiteral("--user"),
                QStringLiteral("boss")},
               "Boss-pass-1\nClerk-pass-1\n")
               .exitCode,
           0);
  // --force and the source: the account-less backup for restore, the fixture register for migrate.
  QStringList args = {command, QStringLiteral("--force")};
  args << (command == QLatin1String("restore")
               ? backup
               : TestPaths::sourceDir() + QStringLiteral("/tests/fixtures/register-jet4.mdb"));
  // The rows without --user send no flag and no input.
  if (!user.isEmpty()) args << QStringLiteral("--user") << user;
  const QByteArray input = user == QLatin1String("boss")    ? "Boss-pass-1\n"
                           : user == QLatin1String("clerk") ? "Clerk-pass-1\n"
                                                            : "";
  const CliResult result = cli(args, input);
  QCOMPARE(result.exitCode, exitCode);
  if (exitCode != 0) {
    QVERIFY2(result.err.startsWith(said), qPrintable(result.err));
    // The register is as it was: its two accounts, no person.
    const CliResult log = cli({QStringLiteral("log")});
    // A migration that ran would have logged kMigrated; none did.
    QVERIFY(!log.out.contains(AuditLog::kMigrated));
    // boss can still add an account, so the accounts were kept; a restore would have brought back
    // the backup that has none.
    QCOMPARE(cli({QStringLiteral("adduser"), QStringLiteral("third"), QStringLiteral("--user"),
                  QStringLiteral("boss")},
                 "Boss-pass-1\nThird-pass-1\n")
                 .exitCode,
             0);
    return;
  }
  // Success writes nothing to standard error.
  QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
}

// QTEST_MAIN defines main(), which runs every private slot declared in UsersTest, including the
// one defined below.
QTEST_MAIN(UsersTest)
#include "tst_users.moc"

// The engine itself refuses a second account of a name, letter case aside, as the store does.
void UsersTest::aNameIsOneAccountOnEveryEngine() {
  // allowSharedNames() is not called here, so the unique index on the name is in place.
  const AccountStore accounts(MainDatabase());
  QCOMPARE(accounts.add(QStringLiteral("Ann"), QStringLiteral("Secret-1"), QDate(2007, 1, 1)),
           AccountStore::Added::Added);
  // The store refuses a name that differs only in letter case.
  QCOMPARE(accounts.add(QStringLiteral("ANN"), QStringLiteral("Secret-2"), QDate(2007, 1, 1)),
           AccountStore::Added::NameTaken);
  QCOMPARE(accounts.add(QStringLiteral("Bob"), QStringLiteral("Secret-2"), QDate(2007, 1, 1)),
           AccountStore::Added::Added);
  // A raw INSERT of ann is refused by the database itself, so the rule holds below the store on
  // SQLite and PostgreSQL alike.
  QVERIFY_THROWS_EXCEPTION(DatabaseError, seed({{"ann", "Secret3"}}));
  QCOMPARE(database_->count(QStringLiteral("t_user")), 2);
  // After these refusals Schema::check reports no difference from the expected schema.
  QVERIFY(Schema::check(MainDatabase()).isEmpty());
}
