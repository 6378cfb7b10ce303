#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QStyle>
#include <QTableView>
#include <QtTest>

#include "cli/CliRunner.h"
#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/Schema.h"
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
#include "support/WidgetFinder.h"
#include "users/AccountStore.h"
#include "users/FrmLog.h"
#include "users/Frmadduser.h"
#include "users/Frmcheckpwd.h"
#include "users/PasswordHash.h"
#include "users/UsersWindows.h"

namespace {

struct Account {
  QString name;
  QString password;
};

// Hashes are slow by design; each password is hashed once for the whole run.
QString hashOf(const QString& password) {
  static QHash<QString, QString> cache;
  if (!cache.contains(password)) cache.insert(password, PasswordHash::hash(password));
  return cache.value(password);
}

// Seeded accounts are registered one day after another, so tests can tell them apart by
// date (a PostgreSQL row moves when it is updated).
int seededDays = 0;

// Adds accounts in order, as hashes or (an older database's rows) as typed.
void seed(const QList<Account>& accounts, bool asTyped = false) {
  for (const Account& account : accounts)
    Sql::exec(MainDatabase(),
              QStringLiteral("INSERT INTO t_user (用户名, 密码, 注册时间) VALUES (?, ?, ?)"),
              {account.name, asTyped ? account.password : hashOf(account.password),
               QDate(2006, 12, 8).addDays(seededDays++)});
}

// A database made before an account's name was its own: the same name may stand twice.
void allowSharedNames() {
  Sql::exec(MainDatabase(), QStringLiteral("DROP INDEX IF EXISTS t_user_用户名"));
}

// 密码 of every account, oldest first.
QStringList storedPasswords() {
  QSqlQuery query =
      Sql::exec(MainDatabase(), QStringLiteral("SELECT 密码 FROM t_user ORDER BY 注册时间"));
  QStringList result;
  while (query.next()) result << query.value(0).toString();
  return result;
}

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

QString focusName(const QWidget* window) {
  return window->focusWidget() ? window->focusWidget()->objectName() : QString();
}

// The controls the Tab key visits from `start`, in order.
QStringList tabOrder(QWidget* start, int count) {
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
  return edit->echoMode() == QLineEdit::Password &&
         edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit) == '*';
}

// Centred at load, by the size the window had then (the frame comes with showing it).
bool isCentred(const QWidget* window) {
  const QRect screen = window->screen()->geometry();
  return window->pos() ==
         screen.topLeft() + Centring::centredPosition(screen.size(), window->size());
}

void fill(QWidget* window, const QList<std::pair<const char*, QString>>& texts) {
  for (const auto& [name, text] : texts) box(window, name)->setText(text);
}

// The throwaway PostgreSQL cluster writes its log beside its socket; from here on the main
// connection's every statement, with its values, goes into it.
class ServerLog {
 public:
  explicit ServerLog(const DatabaseLocation& location)
      : file_(location.host + QStringLiteral("/server.log")) {
    if (!TestDatabase::usingPostgres() || !file_.open(QIODevice::ReadOnly)) return;
    file_.seek(file_.size());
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
  void changePasswordToEmptyAndFromOlderPlainPassword();
  void changePasswordCancelWritesNothing();

  void menuItemsOpenTheAccountWindows();
  void logWindowListsNewestFirstAndFilters();
  void cliAddsAnAccount_data();
  void cliAddsAnAccount();
  void aNameIsOneAccountOnEveryEngine();

 private:
  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<ScriptedMessages> messages_;
  int ended_ = 0;
};

void UsersTest::initTestCase() {
  registerShellWindows();
  registerUsersWindows();
  Program::setEndHandler([this] { ++ended_; });
}

void UsersTest::init() {
  database_ = std::make_unique<TestDatabase>();
  messages_ = std::make_unique<ScriptedMessages>();
  ended_ = 0;
  seededDays = 0;
}

void UsersTest::cleanup() {
  WindowRegistry::closeAll();
  settle();
  messages_.reset();
  database_.reset();
}

// ---- Frmlogin

void UsersTest::loginWindowHasItsControls() {
  QVERIFY(WindowRegistry::isRegistered(QStringLiteral("Frmlogin")));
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
  QTest::newRow("passwords differ") << "Ann"
                                    << "Secret1"
                                    << "secret1"
                                    << "两次输入的密码不同，请重新输入密码！"
                                    << "txtPwd";
  QTest::newRow("second password missing") << "Ann"
                                           << "Secret1"
                                           << ""
                                           << "两次输入的密码不同，请重新输入密码！"
                                           << "txtPwd";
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
  QWidget* login = WindowRegistry::show(QStringLiteral("Frmlogin"));
  QVERIFY(labelText(login, "Label3").contains(QStringLiteral("第一个账户")));
  // The first account's password is typed twice.
  QVERIFY(box(login, "txtPwd2")->isVisible());
  QVERIFY(showsStars(box(login, "txtPwd2")));
  QCOMPARE(labelText(login, "Label4"), QStringLiteral("确认密码："));
  fill(login, {{"txtUser", name}, {"txtPwd", password}, {"txtPwd2", again}});
  button(login, "Command1")->click();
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
      Sql::exec(MainDatabase(), QStringLiteral("SELECT 用户名, 密码, 注册时间 FROM t_user"));
  QVERIFY(row.next());
  QCOMPARE(row.value(0).toString(), name);
  QVERIFY(PasswordHash::verify(row.value(1).toString(), password));
  QCOMPARE(DateText::fromColumn(row.value(2)), QDate::currentDate());
  QVERIFY(!row.next());
  // From now on the account is checked like any other.
  const AccountStore accounts(MainDatabase());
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
  QTest::newRow("first account") << "Ann"
                                 << "Secret1" << true << 1;
  QTest::newRow("name in other letter case") << "aNN"
                                             << "Secret1" << true << 1;
  QTest::newRow("same name, own password") << "Ann"
                                           << "Other'1" << true << 2;
  QTest::newRow("quotes in name and password") << "O'Brien"
                                               << "a\"b';--%_" << true << 1;
  QTest::newRow("password in other letter case") << "Ann"
                                                 << "secret1" << false << 2;
  QTest::newRow("wrong password") << "Ann"
                                  << "Secret2" << false << 2;
  QTest::newRow("unknown name") << "Nobody"
                                << "Secret1" << false << 1;
  QTest::newRow("another's password") << "O'Brien"
                                      << "Secret1" << false << 1;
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
  allowSharedNames();
  seed({{"Ann", "Secret1"}, {"ann", "Other'1"}, {"O'Brien", "a\"b';--%_"}});
  seed({{"old", "Plain'Pw"}}, true);
  const QStringList before = storedPasswords();
  QWidget* login = WindowRegistry::show(QStringLiteral("Frmlogin"));
  fill(login, {{"txtUser", name}, {"txtPwd", password}});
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
  QCOMPARE(decoy.section(QLatin1Char('$'), 0, 3),
           hashOf(QStringLiteral("x")).section(QLatin1Char('$'), 0, 3));
  QVERIFY(!PasswordHash::verify(decoy, QString()));
}

void UsersTest::olderPlainPasswordIsHashedOnLogin() {
  seed({{"old", "Plain'Pw"}, {"other", "Plain'Pw"}}, true);
  ServerLog serverLog(database_->location());
  const AccountStore accounts(MainDatabase());
  const QDate today = QDate::currentDate();
  QCOMPARE(accounts.logIn(QStringLiteral("old"), QStringLiteral("plain'pw"), today),
           AccountStore::Login::Refused);
  QCOMPARE(storedPasswords(), (QStringList{"Plain'Pw", "Plain'Pw"}));

  QWidget* login = WindowRegistry::show(QStringLiteral("Frmlogin"));
  fill(login, {{"txtUser", "OLD"}, {"txtPwd", "Plain'Pw"}});
  button(login, "Command1")->click();
  QVERIFY(messages_->log().isEmpty());
  QVERIFY(WindowRegistry::find(QStringLiteral("Frmmain")));
  const QStringList stored = storedPasswords();
  QVERIFY(PasswordHash::isHash(stored.at(0)));
  QVERIFY(PasswordHash::verify(stored.at(0), QStringLiteral("Plain'Pw")));
  QCOMPARE(stored.at(1), QStringLiteral("Plain'Pw"));  // not logged in yet: left as it was
  QCOMPARE(accounts.logIn(QStringLiteral("old"), QStringLiteral("Plain'Pw"), today),
           AccountStore::Login::Accepted);

  // What a server logging every statement kept: the upgrade, but never the password.
  if (!TestDatabase::usingPostgres()) return;
  const std::optional<QString> logged = serverLog.written();
  if (!logged) QSKIP("the PostgreSQL server's log is not readable here");
  QVERIFY2(logged->contains(QLatin1String("UPDATE t_user")), qPrintable(*logged));
  // Quoted in a statement or as a bound value; no hash holds a quote.
  QVERIFY(!logged->contains(
      QRegularExpression(QStringLiteral("plain'"), QRegularExpression::CaseInsensitiveOption)));
}

void UsersTest::loginCancelEmptiesBothBoxes() {
  QWidget* login = WindowRegistry::show(QStringLiteral("Frmlogin"));
  fill(login, {{"txtUser", "Ann"}, {"txtPwd", "Secret1"}});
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
  QCOMPARE(box(window, "txtTime")->text(), DateText::shortDate(QDate::currentDate()));
  QVERIFY(!box(window, "txtTime")->isEnabled());
  // Typing starts in the name and Tab goes down the boxes before the buttons, so a typed
  // password never lands on a button.
  QCOMPARE(focusName(window), QStringLiteral("txtUser"));
  QCOMPARE(tabOrder(box(window, "txtUser"), 5),
           (QStringList{"txtUser", "txtPwd", "txtPwd2", "Command1", "Command2"}));
  QVERIFY(isCentred(window));
}

void UsersTest::addUserChecksInOrder_data() {
  QTest::addColumn<QString>("user");
  QTest::addColumn<QString>("pwd");
  QTest::addColumn<QString>("pwd2");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("focus");
  QTest::addColumn<bool>("passwordsEmptied");
  QTest::newRow("all empty") << ""
                             << ""
                             << ""
                             << "请输入用户名！"
                             << "txtUser" << false;
  QTest::newRow("no password") << "Ann"
                               << ""
                               << "x"
                               << "请输入密码！"
                               << "txtPwd" << false;
  QTest::newRow("no second password") << "Ann"
                                      << "x"
                                      << ""
                                      << "请再次输入密码！"
                                      << "txtPwd2" << false;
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
  QCOMPARE(messages_->texts(), QStringList{message});
  QCOMPARE(messages_->last().title, QStringLiteral("注意"));
  QCOMPARE(messages_->last().icon, Messages::Icon::Information);
  QCOMPARE(messages_->last().buttons, Messages::Buttons::Ok);
  QCOMPARE(focusName(window), focus);
  QCOMPARE(box(window, "txtUser")->text(), user);
  QCOMPARE(box(window, "txtPwd")->text(), passwordsEmptied ? QString() : pwd);
  QCOMPARE(box(window, "txtPwd2")->text(), passwordsEmptied ? QString() : pwd2);
  QCOMPARE(WindowRegistry::find(QStringLiteral("Frmadduser")), window);
  QCOMPARE(database_->count(QStringLiteral("t_user")), 0);
}

void UsersTest::addUserStoresAHashAndStaysOpen() {
  seed({{"Ann", "first"}});
  QWidget* window = WindowRegistry::show(QStringLiteral("Frmadduser"));
  const QString password = QStringLiteral("p'w\"d;-- ");
  fill(window, {{"txtUser", "O'Brien"}, {"txtPwd", password}, {"txtPwd2", password}});
  button(window, "Command1")->click();
  QCOMPARE(messages_->texts(), QStringList{QStringLiteral("添加完毕")});
  QCOMPARE(messages_->last().title, QStringLiteral("提示"));
  QCOMPARE(messages_->last().icon, Messages::Icon::None);
  QCOMPARE(WindowRegistry::find(QStringLiteral("Frmadduser")), window);
  QCOMPARE(box(window, "txtUser")->text(), QStringLiteral("O'Brien"));
  QCOMPARE(box(window, "txtPwd")->text(), password);
  QCOMPARE(box(window, "txtPwd2")->text(), password);
  // 注册 again, or the name in other letter case, is refused in words: a name is one account.
  button(window, "Command1")->click();
  QCOMPARE(messages_->texts().last(), QStringLiteral("用户名“O'Brien”已经存在，请换一个用户名！"));
  QCOMPARE(messages_->last().title, QStringLiteral("注意"));
  QCOMPARE(focusName(window), QStringLiteral("txtUser"));
  box(window, "txtUser")->setText(QStringLiteral("o'brien"));
  button(window, "Command1")->click();
  QCOMPARE(messages_->texts().last(), QStringLiteral("用户名“o'brien”已经存在，请换一个用户名！"));
  // Blanks are a name and a password too.
  fill(window, {{"txtUser", " "}, {"txtPwd", " "}, {"txtPwd2", " "}});
  button(window, "Command1")->click();
  QCOMPARE(messages_->texts().size(), 4);
  QCOMPARE(database_->count(QStringLiteral("t_user")), 3);
  QCOMPARE(database_->count(QStringLiteral("t_user where 用户名 = 'O''Brien'")), 1);
  QSqlQuery dates =
      Sql::exec(MainDatabase(), QStringLiteral("SELECT 注册时间 FROM t_user ORDER BY 注册时间"));
  QVERIFY(dates.next());
  QCOMPARE(DateText::fromColumn(dates.value(0)), QDate(2006, 12, 8));
  QVERIFY(dates.next());
  QCOMPARE(DateText::fromColumn(dates.value(0)), QDate::currentDate());
  QVERIFY(allHashed());
  QVERIFY(!storedPasswords().contains(password));
  // Each account logs in with its own password.
  const AccountStore accounts(MainDatabase());
  const QDate today = QDate::currentDate();
  QCOMPARE(accounts.logIn(QStringLiteral("o'brien"), password, today),
           AccountStore::Login::Accepted);
  QCOMPARE(accounts.logIn(QStringLiteral("ann"), QStringLiteral("first"), today),
           AccountStore::Login::Accepted);
  QCOMPARE(accounts.logIn(QStringLiteral(" "), QStringLiteral(" "), today),
           AccountStore::Login::Accepted);
}

void UsersTest::addUserCancelKeepsTheDate() {
  QWidget* window = WindowRegistry::show(QStringLiteral("Frmadduser"));
  fill(window, {{"txtUser", "Ann"}, {"txtPwd", "a"}, {"txtPwd2", "b"}});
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
  QTest::addColumn<bool>("newDiffer");
  QTest::newRow("new differ in letter case") << "Ann"
                                             << "Secret1"
                                             << "New"
                                             << "new" << true;
  QTest::newRow("new differ, account not looked at") << "Nobody"
                                                     << "x"
                                                     << "a"
                                                     << "b" << true;
  QTest::newRow("wrong password") << "Ann"
                                  << "Secret2"
                                  << "New"
                                  << "New" << false;
  QTest::newRow("password in other letter case") << "Ann"
                                                 << "SECRET1"
                                                 << "New"
                                                 << "New" << false;
  QTest::newRow("unknown name") << "Nobody"
                                << "Secret1"
                                << "New"
                                << "New" << false;
  QTest::newRow("statement text") << "' or ''='"
                                  << "' or ''='"
                                  << "New"
                                  << "New" << false;
}

void UsersTest::changePasswordRefusals() {
  QFETCH(QString, user);
  QFETCH(QString, oldPwd);
  QFETCH(QString, newPwd);
  QFETCH(QString, again);
  QFETCH(bool, newDiffer);
  seed({{"Ann", "Secret1"}});
  const QStringList before = storedPasswords();
  QWidget* window = WindowRegistry::show(QStringLiteral("Frmcheckpwd"));
  fill(window, {{"txtChUser", user},
                {"txtOldPwd", oldPwd},
                {"txtNewPwd", newPwd},
                {"txtNewPwdagain", again}});
  button(window, "cmdChPwdOk")->click();
  QCOMPARE(messages_->log().size(), 1);
  QCOMPARE(messages_->last().title, QStringLiteral("Velmora管理"));
  QCOMPARE(messages_->last().buttons, Messages::Buttons::Ok);
  if (newDiffer) {
    QCOMPARE(messages_->last().text, QStringLiteral("两次输入的密码不同！请重新输入"));
    QCOMPARE(messages_->last().icon, Messages::Icon::Information);
    QCOMPARE(focusName(window), QStringLiteral("txtNewPwd"));
    QCOMPARE(box(window, "txtChUser")->text(), user);
    QCOMPARE(box(window, "txtOldPwd")->text(), oldPwd);
  } else {
    QCOMPARE(messages_->last().text, QStringLiteral("老用户名或密码错误！"));
    QCOMPARE(messages_->last().icon, Messages::Icon::Warning);
    QCOMPARE(focusName(window), QStringLiteral("txtChUser"));
    QVERIFY(box(window, "txtChUser")->text().isEmpty());
    QVERIFY(box(window, "txtOldPwd")->text().isEmpty());
  }
  QCOMPARE(box(window, "txtNewPwd")->text(), newPwd);
  QCOMPARE(box(window, "txtNewPwdagain")->text(), again);
  QCOMPARE(WindowRegistry::find(QStringLiteral("Frmcheckpwd")), window);
  QCOMPARE(storedPasswords(), before);
}

void UsersTest::changePasswordChangesOnlyTheOldestMatch() {
  allowSharedNames();
  seed({{"Ann", "Secret1"}, {"Bob", "Secret1"}, {"ann", "Secret1"}, {"Ann", "Other"}});
  const QStringList before = storedPasswords();
  QWidget* window = WindowRegistry::show(QStringLiteral("Frmcheckpwd"));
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
  QVERIFY(!WindowRegistry::find(QStringLiteral("Frmcheckpwd")));
  settle();
  QVERIFY(watched.isNull());

  const QStringList after = storedPasswords();
  QCOMPARE(after.size(), 4);
  QVERIFY(PasswordHash::verify(after.at(0), newPassword));
  QCOMPARE(after.mid(1), before.mid(1));
  QVERIFY(allHashed());
}

void UsersTest::changePasswordToEmptyAndFromOlderPlainPassword() {
  seed({{"Ann", "Secret1"}});
  seed({{"old", "Plain'Pw"}}, true);
  for (const char* name : {"Ann", "old"}) {
    QWidget* window = WindowRegistry::show(QStringLiteral("Frmcheckpwd"));
    const bool older = QLatin1String(name) == QLatin1String("old");
    fill(window, {{"txtChUser", name},
                  {"txtOldPwd", older ? "Plain'Pw" : "Secret1"},
                  {"txtNewPwd", older ? "fresh" : ""},
                  {"txtNewPwdagain", older ? "fresh" : ""}});
    button(window, "cmdChPwdOk")->click();
    QCOMPARE(messages_->last().text, QStringLiteral("修改密码成功！"));
    settle();
  }
  const QStringList stored = storedPasswords();
  QVERIFY(allHashed());
  QVERIFY(PasswordHash::verify(stored.at(0), QString()));
  QVERIFY(PasswordHash::verify(stored.at(1), QStringLiteral("fresh")));
}

void UsersTest::changePasswordCancelWritesNothing() {
  seed({{"Ann", "Secret1"}});
  const QStringList before = storedPasswords();
  QWidget* window = WindowRegistry::show(QStringLiteral("Frmcheckpwd"));
  fill(window, {{"txtChUser", "Ann"},
                {"txtOldPwd", "Secret1"},
                {"txtNewPwd", "n"},
                {"txtNewPwdagain", "n"}});
  button(window, "cmdChPwdCancel")->click();
  QVERIFY(!WindowRegistry::find(QStringLiteral("Frmcheckpwd")));
  QVERIFY(messages_->log().isEmpty());
  QCOMPARE(storedPasswords(), before);
}

// ---- wiring and velmora-cli

// The log window: the newest line first, and each filter narrowing the lines.
void UsersTest::logWindowListsNewestFirstAndFilters() {
  const AuditLog log(database_->db());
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
  QCOMPARE(records(), (QStringList{"3", "2", "1"}));

  auto* account = child<QLineEdit>(window, QStringLiteral("txtAccount"));
  QTest::keyClicks(account, QStringLiteral("AMY"));
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdFind")), Qt::LeftButton);
  QCOMPARE(records(), (QStringList{"3", "1"}));

  // Every kind of line can be chosen, those of exports, backups and logins included.
  auto* kinds = child<QComboBox>(window, QStringLiteral("cboAction"));
  for (const QString& kind : AuditLog::actions())
    QVERIFY2(kinds->findText(kind) > 0, qPrintable(kind));
  kinds->setCurrentText(AuditLog::kPersonAdded);
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdFind")), Qt::LeftButton);
  QCOMPARE(records(), QStringList{"1"});

  auto* from = child<OptionalDateEdit>(window, QStringLiteral("dtFrom"));
  from->setOptionalDate(QDate::currentDate().addDays(1));
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdFind")), Qt::LeftButton);
  QCOMPARE(records(), QStringList{});

  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdClear")), Qt::LeftButton);
  QCOMPARE(records(), (QStringList{"3", "2", "1"}));
}

void UsersTest::menuItemsOpenTheAccountWindows() {
  auto* main = qobject_cast<Frmmain*>(WindowRegistry::show(QStringLiteral("Frmmain")));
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
  QTest::newRow("added") << QStringList{"O'Brien"} << QByteArray("pa'ss wörd\n") << 0
                         << "added user O'Brien";
  QTest::newRow("no line end") << QStringList{"O'Brien"} << QByteArray("pa'ss wörd") << 0
                               << "added user O'Brien";
  QTest::newRow("Windows line end")
      << QStringList{"O'Brien"} << QByteArray("pa'ss wörd\r\n") << 0 << "added user O'Brien";
  QTest::newRow("second line") << QStringList{"O'Brien"} << QByteArray("pa'ss wörd\nignored\n") << 1
                               << "error: the input holds more than one line";
  QTest::newRow("empty second line") << QStringList{"O'Brien"} << QByteArray("pa'ss wörd\n\n") << 1
                                     << "error: the input holds more than one line";
  QTest::newRow("Latin-1 byte") << QStringList{"O'Brien"} << QByteArray("pa'ss w\xf6rd\n") << 1
                                << "error: the password is not valid UTF-8 text";
  QTest::newRow("cut UTF-8 sequence") << QStringList{"O'Brien"} << QByteArray("pa'ss w\xc3") << 1
                                      << "error: the password is not valid UTF-8 text";
  QTest::newRow("no password") << QStringList{"Ann"} << QByteArray() << 1
                               << "error: no password given";
  QTest::newRow("empty password") << QStringList{"Ann"} << QByteArray("\n") << 1
                                  << "error: no password given";
  QTest::newRow("no name") << QStringList{} << QByteArray("pw\n") << 2
                           << "usage: velmora-cli adduser NAME";
}

void UsersTest::cliAddsAnAccount() {
  QFETCH(QStringList, args);
  QFETCH(QByteArray, input);
  QFETCH(int, exitCode);
  QFETCH(QString, output);
  const CliResult result =
      runCli(QStringList{QStringLiteral("--database"), database_->location().display(),
                         QStringLiteral("adduser")} +
                 args,
             input);
  QCOMPARE(result.exitCode, exitCode);
  const QString printed = (exitCode == 0 ? result.out : result.err).trimmed();
  QVERIFY2(printed.startsWith(output), qPrintable(printed));
  QCOMPARE(printed.count(QLatin1Char('\n')), 0);
  QVERIFY(!result.out.contains(QStringLiteral("pa'ss")) &&
          !result.err.contains(QStringLiteral("pa'ss")));
  if (exitCode != 0) {
    QCOMPARE(database_->count(QStringLiteral("t_user")), 0);
    return;
  }
  QCOMPARE(database_->count(QStringLiteral("t_user")), 1);
  QVERIFY(allHashed());
  QCOMPARE(
      AccountStore(MainDatabase())
          .logIn(QStringLiteral("o'brien"), QStringLiteral("pa'ss wörd"), QDate::currentDate()),
      AccountStore::Login::Accepted);
}

QTEST_MAIN(UsersTest)
#include "tst_users.moc"

// The engine itself refuses a second account of a name, letter case aside, as the store does.
void UsersTest::aNameIsOneAccountOnEveryEngine() {
  const AccountStore accounts(MainDatabase());
  QVERIFY(accounts.add(QStringLiteral("Ann"), QStringLiteral("Secret1"), QDate(2007, 1, 1)));
  QVERIFY(!accounts.add(QStringLiteral("ANN"), QStringLiteral("Secret2"), QDate(2007, 1, 1)));
  QVERIFY(accounts.add(QStringLiteral("Bob"), QStringLiteral("Secret2"), QDate(2007, 1, 1)));
  QVERIFY_THROWS_EXCEPTION(DatabaseError, seed({{"ann", "Secret3"}}));
  QCOMPARE(database_->count(QStringLiteral("t_user")), 2);
  QVERIFY(Schema::check(MainDatabase()).isEmpty());
}
